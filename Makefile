# The two set-up commands: `make run` and `make test`. Both install what is missing first.

# What building and running vgaspin need (assimp and meshoptimizer for vgaspin-res).
RUN_PACKAGES := cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libassimp-dev libmeshoptimizer-dev \
                libsixel-dev
# What only the tests, the benchmarks and the package need besides: GoogleTest and Google
# Benchmark, an X server and a key sender for the window tests, ImageMagick and netpbm as
# independent PCX readers, dpkg-dev for the package's dependencies and man to check its page,
# tmux and xterm for the terminal display's tests.
TEST_PACKAGES := libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick netpbm dpkg-dev man-db \
                 tmux xterm
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
PACKAGE := build/package

.PHONY: all deps deps-run deps-test build run test test-release test-sanitize test-package \
        bench install package clean assets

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

test: test-release test-sanitize test-package

test-release: deps-test $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) -DVGASPIN_TESTS=ON >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_SANITIZE=ON

test-sanitize: deps-test $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS) -LE window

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

bench: deps-test
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGASPIN_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)
	$(RELEASE)/bench/vgaspin_bench

assets: build
	cmake --build $(RELEASE) --target assets

install: build
	cmake --install $(RELEASE)

clean:
	rm -rf build
