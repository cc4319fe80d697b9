# The two set-up commands: `make run` and `make test`. Both install what is missing first.
PACKAGES := cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libgtest-dev \
            libbenchmark-dev xvfb xauth xdotool imagemagick netpbm x11-apps
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
PORTABLE := build/portable
AARCH64 := build/aarch64
# The 64-bit ARM build: Debian's cross compiler, arm64 libraries beside the native ones, qemu-user.
AARCH64_PACKAGES := g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgtest-dev:arm64

.PHONY: all deps build run test test-release test-sanitize test-portable bench install clean assets \
        deps-aarch64 test-aarch64

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	cd assets && ../$(RELEASE)/vgaspin

test: test-release test-sanitize test-portable

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_SANITIZE=ON

test-sanitize: deps $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS) -LE window

# The suite once more with the extended precision computed in integers, as on processors without
# the x87.
$(PORTABLE)/build.ninja:
	cmake -S . -B $(PORTABLE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGASPIN_PORTABLE_EXTENDED=ON \
	  -DVGASPIN_WINDOW=OFF

test-portable: deps $(PORTABLE)/build.ninja
	cmake --build $(PORTABLE) -j $(JOBS)
	cd $(PORTABLE) && ctest --output-on-failure -j $(JOBS)

deps-aarch64: deps
	@dpkg --print-foreign-architectures | grep -qx arm64 || $(SUDO) dpkg --add-architecture arm64; \
	missing=$$(for p in $(AARCH64_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(AARCH64)/build.ninja:
	cmake -S . -B $(AARCH64) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVGASPIN_WINDOW=OFF

# The suite under emulation, then the bundled demo on both processors: the same captures and trace.
# The loader's death tests are left out: a process forked under qemu-user hangs.
AARCH64_NO_FORK := RefusedObjectFile.EndsWithItsReason|EndsWithMessageOne|EndsWithMessageTwo
test-aarch64: build deps-aarch64 $(AARCH64)/build.ninja
	cmake --build $(AARCH64) -j $(JOBS)
	cd $(AARCH64) && ctest --output-on-failure -j $(JOBS) -E '$(AARCH64_NO_FORK)'

	tests/aarch64/same_run.sh $(RELEASE)/vgaspin $(AARCH64)/vgaspin $(AARCH64)/same-run

bench: deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGASPIN_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)
	$(RELEASE)/bench/vgaspin_bench

assets: build
	cmake --build $(RELEASE) --target assets

install: build
	cmake --install $(RELEASE)

clean:
	rm -rf build
