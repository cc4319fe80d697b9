# The two set-up commands: `make run` and `make test`. Both install what is missing first.

# What building and running vgaspin need (assimp, meshoptimizer, FreeType, fontconfig and DejaVu
# for vgaspin-res, giflib and FFmpeg's libraries for recording, Dear ImGui for the window's inspector,
# libdeflate for kitty's pictures).
RUN_PACKAGES := cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libassimp-dev libmeshoptimizer-dev \
                libsixel-dev libgif-dev libavcodec-dev libavformat-dev libavutil-dev libimgui-dev \
                libfreetype-dev libfontconfig-dev fonts-dejavu-core \
                libepoxy-dev libdeflate-dev
# What only the tests, the benchmarks and the package need besides: GoogleTest and Google
# Benchmark, an X server and a key sender for the window tests, ImageMagick and netpbm as
# independent PCX readers, dpkg-dev for the package's dependencies, lintian and man to check it and its
# pages, tmux and xterm for the terminal display's tests.
TEST_PACKAGES := libgtest-dev libbenchmark-dev xvfb xauth xdotool libgl1-mesa-dri imagemagick netpbm dpkg-dev man-db \
                 tmux xterm lintian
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
PACKAGE_ARM64 := build/package-arm64
PORTABLE := build/portable
AARCH64 := build/aarch64
S390X := build/s390x
S390X_SYSROOT := build/s390x-sysroot
# The 64-bit ARM build: Debian's cross compiler, arm64 libraries beside the native ones, qemu-user.
AARCH64_PACKAGES := g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgtest-dev:arm64 \
                    libassimp-dev:arm64 libmeshoptimizer-dev:arm64 libsixel-dev:arm64 libfreetype-dev:arm64 \
                    libfontconfig-dev:arm64 libdeflate-dev:arm64
# The 64-bit IBM Z build, big-endian: Debian's cross compiler and qemu-user. Its libraries are the
# s390x packages fetched and unpacked into $(S390X_SYSROOT), not installed: installed beside the
# native ones they would have to be of the very same version, which they are not where the
# security archive updates the native ones only.
S390X_PACKAGES := g++-s390x-linux-gnu qemu-user
S390X_LIBRARIES := libpng-dev libpng16-16 zlib1g zlib1g-dev libdeflate-dev libdeflate0 libgtest-dev
# What a cross build runs under emulation: the suites whose results can differ between processors
# (the VGA model, the arithmetic, the loaders, the pipeline), not those of the host (window,
# terminal, recording, package, docs). Left out of them: the loader's death tests (a process forked
# under qemu-user hangs) and the ten-million-frame drift run (minutes under emulation; its
# arithmetic is checked by the differential test and the same-run comparison).
CROSS_SUITES := vgaspin platform_tests palette_tests math3d_tests modex_tests model_tests engine_tests pcx_tests \
                loader_e2e_tests
# On ARM also the converter and the generator of the bundled files, whose output must not
# depend on the processor either (their libraries are installed for arm64).
AARCH64_SUITES := res_tests vgaspin-make-assets
# Left out of them on ARM: the converter's tests that import a model, since the import runs in a
# forked child and a process forked under qemu-user 7.2 never runs (the parent gives up after its
# time limit); the picture, title and check tests stay, and the x86 runs cover the import.
AARCH64_LEFT_OUT := MeshConversion\.|ImportIsolation\.|ToolOutput\.AFifo|Check\.AConvertedModel|ToolError\.SaysWhy|Weld\.NumbersAndPlaces
CROSS_LEFT_OUT := _NOT_BUILT$$|^Docs\.|RefusedObjectFile.EndsWithItsReason|EndsWithMessageOne|EndsWithMessageTwo|^RotationDrift\.StaysARotationForTenMillionFrames

# The browser build (emscripten) and its tests (Chromium through playwright-core from npm;
# npm comes with Debian's Node, or with another Node already there); Firefox ESR through
# puppeteer-core; the page's own npm packages (web/package.json) are installed by make web.
WEB_PACKAGES := emscripten chromium firefox-esr python3
WEB := build/web
WEB_CMAKE := build/web-cmake
WEB_PORT ?= 8000
# Debian's emscripten finds its own acorn only on this path, whichever Node runs it.
EMENV := NODE_PATH=/usr/share/nodejs

.PHONY: all deps deps-run deps-test build run test check test-release test-sanitize test-package \
        test-fuzz fuzz test-portable deps-aarch64 test-aarch64 deps-s390x test-s390x test-web bench install \
        package package-arm64 test-package-arm64 clean assets web deps-web web-serve

all: build

# apt-get waits up to ten minutes for the package lock that another install (often the
# machine's own updates) holds, instead of failing at once.
APT_GET := apt-get -o DPkg::Lock::Timeout=600

# Installs the missing ones of $(1), saying what they are for ($(2): "Installing for the tests: ...").
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing for $(2):" $$missing; \
	  echo "(if another install holds the package lock, this waits for it, up to ten minutes)"; \
	  $(SUDO) $(APT_GET) update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive $(APT_GET) install -y -qq --no-install-recommends $$missing; \
	fi
endef

# For people who install by hand: the apt-get line, nothing run.
deps:
	@echo "sudo $(APT_GET) install --no-install-recommends $(RUN_PACKAGES)    # to build and run"
	@echo "sudo $(APT_GET) install --no-install-recommends $(TEST_PACKAGES)    # for the tests too"
	@echo "sudo $(APT_GET) install --no-install-recommends $(WEB_PACKAGES) npm    # the browser build and its tests"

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

# For everyday edits: the release build's tests without those on an X server (the window's and
# xterm's), a minute or two. `make test` runs everything.
check: deps-test $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) -DVGASPIN_TESTS=ON >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS) -LE window

test-release: deps-test $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) -DVGASPIN_TESTS=ON >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

# The sanitizers watch the core, its tools and their tests; the window (whose tests need an X
# server and are left out here) is not built.
$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_SANITIZE=ON \
	  -DVGASPIN_WINDOW=OFF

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
# the x87: the core, its tools and their tests; the window, recorder and sixel modules (whose
# arithmetic is the host's, not the model's) are not built.
$(PORTABLE)/build.ninja:
	cmake -S . -B $(PORTABLE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGASPIN_PORTABLE_EXTENDED=ON \
	  -DVGASPIN_WINDOW=OFF -DVGASPIN_RECORDING=OFF -DVGASPIN_SIXEL=OFF

test-portable: deps-test $(PORTABLE)/build.ninja
	cmake --build $(PORTABLE) -j $(JOBS)
	cd $(PORTABLE) && ctest --output-on-failure -j $(JOBS)

deps-aarch64: deps-test
	@dpkg --print-foreign-architectures | grep -qx arm64 || $(SUDO) dpkg --add-architecture arm64
	$(call install_missing,$(AARCH64_PACKAGES),the 64-bit ARM build)

$(AARCH64)/build.ninja:
	cmake -S . -B $(AARCH64) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVGASPIN_WINDOW=OFF -DVGASPIN_RECORDING=OFF \
	  -DVGASPIN_SIXEL=OFF

# The suites that can differ between processors under emulation, then the bundled demo on both
# processors: the same captures, trace, output and status.
test-aarch64: build deps-aarch64 $(AARCH64)/build.ninja
	cmake --build $(AARCH64) -j $(JOBS) --target $(CROSS_SUITES) $(AARCH64_SUITES)
	cd $(AARCH64) && ctest --output-on-failure -j $(JOBS) -E '$(CROSS_LEFT_OUT)|$(AARCH64_LEFT_OUT)'
	tests/cross/same_run.sh $(RELEASE)/vgaspin $(AARCH64)/vgaspin $(AARCH64)/same-run aarch64 \
	  qemu-aarch64 -L /usr/aarch64-linux-gnu
	$(MAKE) --no-print-directory test-package-arm64

deps-s390x: deps-test
	$(call install_missing,$(S390X_PACKAGES),the 64-bit IBM Z build)
	@[ -f $(S390X_SYSROOT)/.unpacked ] || { \
	  dpkg --print-foreign-architectures | grep -qx s390x || \
	    { $(SUDO) dpkg --add-architecture s390x && $(SUDO) $(APT_GET) update -qq; }; \
	  echo "Fetching the s390x libraries into $(S390X_SYSROOT): $(S390X_LIBRARIES)"; \
	  rm -rf $(S390X_SYSROOT) && mkdir -p $(S390X_SYSROOT)/debs && \
	  (cd $(S390X_SYSROOT)/debs && apt-get download -q $(addsuffix :s390x,$(S390X_LIBRARIES))) && \
	  for deb in $(S390X_SYSROOT)/debs/*.deb; do dpkg-deb -x $$deb $(S390X_SYSROOT) || exit 1; done && \
	  touch $(S390X_SYSROOT)/.unpacked; }

# The program and the suites that can differ between processors: no window, recorder, sixel or
# tools, whose libraries are not fetched.
$(S390X)/build.ninja:
	cmake -S . -B $(S390X) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake -DVGASPIN_WINDOW=OFF -DVGASPIN_RECORDING=OFF \
	  -DVGASPIN_SIXEL=OFF -DVGASPIN_TOOLS=OFF

# Big-endian: nothing the program reads or writes may depend on byte order.
test-s390x: build deps-s390x $(S390X)/build.ninja
	cmake --build $(S390X) -j $(JOBS) --target $(CROSS_SUITES)
	cd $(S390X) && ctest --output-on-failure -j $(JOBS) -E '$(CROSS_LEFT_OUT)'
	tests/cross/same_run.sh $(RELEASE)/vgaspin $(S390X)/vgaspin $(S390X)/same-run s390x \
	  qemu-s390x -L /usr/s390x-linux-gnu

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
	bash tests/package/package_test.sh $$(ls $(PACKAGE)/vgaspin_*_amd64.deb | head -1)

# The 64-bit ARM package, from the cross compiler `make test-aarch64` uses: the program, its data,
# vgaspin-res and the sixel drawing; no window or recorder (their arm64 libraries are not
# installed beside the native ones).
$(PACKAGE_ARM64)/build.ninja:
	cmake -S . -B $(PACKAGE_ARM64) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVGASPIN_TESTS=OFF -DVGASPIN_SOURCE_DEMO=OFF \
	  -DVGASPIN_WINDOW=OFF -DVGASPIN_RECORDING=OFF

package-arm64: deps-aarch64 $(PACKAGE_ARM64)/build.ninja
	$(call install_missing,dpkg-dev,the package)
	cmake --build $(PACKAGE_ARM64) -j $(JOBS)
	cd $(PACKAGE_ARM64) && cpack -G DEB
	@ls $(PACKAGE_ARM64)/*.deb

# The ARM package installed and run under emulation beside the x86-64 one.
test-package-arm64: deps-test package package-arm64
	bash tests/package/package_test.sh $$(ls $(PACKAGE)/vgaspin_*_amd64.deb | head -1) \
	  $$(ls $(PACKAGE_ARM64)/vgaspin_*_arm64.deb | head -1) qemu-aarch64 -L /usr/aarch64-linux-gnu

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
	bash bench/record_pace.sh $(RELEASE)/vgaspin

assets: build
	cmake --build $(RELEASE) --target assets

install: build
	cmake --install $(RELEASE)

clean:
	rm -rf build
