# The two set-up commands: `make run` and `make test`. Both install what is missing first.

# What building and running vgaspin need (assimp, meshoptimizer, FreeType, fontconfig and DejaVu
# for vgaspin-res, giflib and FFmpeg's libraries for recording, Dear ImGui for the window's inspector).
RUN_PACKAGES := cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libassimp-dev libmeshoptimizer-dev \
                libsixel-dev libgif-dev libavcodec-dev libavformat-dev libavutil-dev libimgui-dev \
                libfreetype-dev libfontconfig-dev fonts-dejavu-core \
                libepoxy-dev
# What only the tests, the benchmarks and the package need besides: GoogleTest and Google
# Benchmark, an X server and a key sender for the window tests, ImageMagick and netpbm as
# independent PCX readers, dpkg-dev for the package's dependencies and man to check its page,
# tmux and xterm for the terminal display's tests.
TEST_PACKAGES := libgtest-dev libbenchmark-dev xvfb xauth xdotool libgl1-mesa-dri imagemagick netpbm dpkg-dev man-db \
                 tmux xterm
# clang and its libFuzzer runtime build and run the fuzz targets.
TEST_PACKAGES += clang-14 libclang-rt-14-dev
# A font for the title the user guide makes with ImageMagick (its commands run in the tests).
TEST_PACKAGES += fonts-dejavu-core
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
PACKAGE := build/package
PORTABLE := build/portable
AARCH64 := build/aarch64
# The 64-bit ARM build: Debian's cross compiler, arm64 libraries beside the native ones, qemu-user.
AARCH64_PACKAGES := g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgtest-dev:arm64 \
                    libassimp-dev:arm64 libmeshoptimizer-dev:arm64 libsixel-dev:arm64 libfreetype-dev:arm64 \
                    libfontconfig-dev:arm64

# The browser build (emscripten) and its tests (Chromium through playwright-core from npm;
# npm comes with Debian's Node, or with another Node already there); Firefox ESR through
# puppeteer-core; the page's own npm packages (web/package.json) are installed by make web.
WEB_PACKAGES := emscripten chromium firefox-esr python3
WEB := build/web
WEB_CMAKE := build/web-cmake
WEB_PORT ?= 8000
# Debian's emscripten finds its own acorn only on this path, whichever Node runs it.
EMENV := NODE_PATH=/usr/share/nodejs

.PHONY: all deps deps-run deps-test build run test test-release test-sanitize test-package \
        test-fuzz fuzz test-portable deps-aarch64 test-aarch64 test-web bench install package clean \
        assets web deps-web web-serve

all: build

# Installs the missing ones of $(1), saying what they are for ($(2)).
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing what $(2) needs:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

# For people who install by hand: the apt-get line, nothing run.
deps:
	@echo "sudo apt-get install --no-install-recommends $(RUN_PACKAGES)    # to build and run"
	@echo "sudo apt-get install --no-install-recommends $(TEST_PACKAGES)    # for the tests too"
	@echo "sudo apt-get install --no-install-recommends $(WEB_PACKAGES) npm    # the browser build and its tests"

deps-run:
	$(call install_missing,$(RUN_PACKAGES),building and running vgaspin)

deps-test: deps-run
	$(call install_missing,$(TEST_PACKAGES),the tests)

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGASPIN_TESTS=OFF

build: deps-run $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	$(RELEASE)/vgaspin --demo

test: test-release test-sanitize test-fuzz test-package test-portable test-web

test-release: deps-test $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) -DVGASPIN_TESTS=ON >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_SANITIZE=ON

test-sanitize: deps-test $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS) -LE window

# The fuzz targets: clang's libFuzzer with ASan and UBSan, in a build folder of their own. `make
# fuzz` runs each for FUZZ_SECONDS in parallel; `make test` for 20 s each. Any finding fails.
$(FUZZ)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_FUZZ=ON

fuzz: deps-test $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS)
	tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=20

# The suite once more with the extended precision computed in integers, as on processors without
# the x87.
$(PORTABLE)/build.ninja:
	cmake -S . -B $(PORTABLE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGASPIN_PORTABLE_EXTENDED=ON \
	  -DVGASPIN_WINDOW=OFF

test-portable: deps-test $(PORTABLE)/build.ninja
	cmake --build $(PORTABLE) -j $(JOBS)
	cd $(PORTABLE) && ctest --output-on-failure -j $(JOBS)

deps-aarch64: deps-test
	@dpkg --print-foreign-architectures | grep -qx arm64 || $(SUDO) dpkg --add-architecture arm64
	$(call install_missing,$(AARCH64_PACKAGES),the 64-bit ARM build)

$(AARCH64)/build.ninja:
	cmake -S . -B $(AARCH64) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVGASPIN_WINDOW=OFF -DVGASPIN_RECORDING=OFF

# The suite under emulation, then the bundled demo on both processors: the same captures and trace.
# Left out there: the loader's death tests (a process forked under qemu-user hangs), the tests of
# signals sent to a running process (qemu-user takes them itself: the program never sees them),
# the terminal display's (a real-time display in a pty or tmux, timed, which emulation cannot
# keep) and the ten-million-frame drift run (minutes under emulation; its arithmetic is checked
# by the differential test and the whole run below).
AARCH64_FORKED := RefusedObjectFile.EndsWithItsReason|EndsWithMessageOne|EndsWithMessageTwo|^Signals\.|^ClosedConsole\.
AARCH64_REAL_TIME := ^Terminal(Sixel|Kitty|Restore|Time|Cost|Tmux)\.|^RotationDrift\.StaysARotationForTenMillionFrames
test-aarch64: build deps-aarch64 $(AARCH64)/build.ninja
	cmake --build $(AARCH64) -j $(JOBS)
	cd $(AARCH64) && ctest --output-on-failure -j $(JOBS) -E '$(AARCH64_FORKED)|$(AARCH64_REAL_TIME)'
	tests/aarch64/same_run.sh $(RELEASE)/vgaspin $(AARCH64)/vgaspin $(AARCH64)/same-run

# The Debian package: vgaspin_<version>_<arch>.deb, built for /usr.
$(PACKAGE)/build.ninja:
	cmake -S . -B $(PACKAGE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVGASPIN_TESTS=OFF -DVGASPIN_SOURCE_DEMO=OFF

package: deps-run $(PACKAGE)/build.ninja
	$(call install_missing,dpkg-dev,the package)
	cmake --build $(PACKAGE) -j $(JOBS)
	cd $(PACKAGE) && cpack -G DEB
	@ls $(PACKAGE)/*.deb

test-package: deps-test package
	bash tests/package/package_test.sh $$(ls $(PACKAGE)/vgaspin_*.deb | head -1)

deps-web: deps-run
	$(call install_missing,$(WEB_PACKAGES) $(shell command -v npm >/dev/null || echo npm),the browser build)

# WEB_SOURCE_URL: where the page links the source (default: an archive of the commit beside it).
web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund

web: deps-web web/node_modules/.package-lock.json
	$(EMENV) emcmake cmake -S . -B $(WEB_CMAKE) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVGASPIN_WEB_OUT=$(abspath $(WEB)) -DVGASPIN_SOURCE_URL="$(WEB_SOURCE_URL)" >/dev/null
	$(EMENV) cmake --build $(WEB_CMAKE) -j $(JOBS)

web-serve: web
	@echo "vgaspin in the browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	cd $(WEB) && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	cd tests/web && npm ci --no-audit --no-fund

# The browser tests compare the page's runs with the native build's.
test-web: build web
	@$(MAKE) --no-print-directory tests/web/node_modules/.package-lock.json || \
	  { echo "test-web: playwright-core could not be installed from npm"; exit 1; }
	# The CRT look's test holds the page's picture against the processor's rendering.
	cmake -S . -B $(RELEASE) -DVGASPIN_TESTS=ON >/dev/null && cmake --build $(RELEASE) --target look_render
	cd tests/web && VGASPIN_WEB_DIR=$(abspath $(WEB)) VGASPIN_NATIVE=$(abspath $(RELEASE))/vgaspin node --test

# The benchmarks of this build, whose whole runs are timed beside the portable build's, then the
# portable build's own frame rows from the same sources, then the displays' figures in real time
# (DISPLAYS_BASE=BUILD_DIR measures another build beside this one, interleaved).
bench: deps-test $(PORTABLE)/build.ninja
	cmake -S . -B $(PORTABLE) -DVGASPIN_BENCH=ON
	cmake --build $(PORTABLE) -j $(JOBS)
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGASPIN_BENCH=ON \
	  -DVGASPIN_BENCH_PORTABLE=$(abspath $(PORTABLE))/vgaspin
	cmake --build $(RELEASE) -j $(JOBS)
	$(RELEASE)/bench/vgaspin_bench
	$(PORTABLE)/bench/vgaspin_bench --benchmark_filter='^(Frame|Transform|Light|SelectSort)/'
	# The CRT look's costs, through OpenGL on an X server of its own (Mesa's llvmpipe under Xvfb).
	xvfb-run -a -s "-screen 0 1280x1024x24" $(RELEASE)/bench/vgaspin_look_bench --benchmark_repetitions=5 \
	  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
	bench/displays.sh $(RELEASE) $(DISPLAYS_BASE)

assets: build
	cmake --build $(RELEASE) --target assets

install: build
	cmake --install $(RELEASE)

clean:
	rm -rf build
