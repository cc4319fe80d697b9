# The two set-up commands: `make run` and `make test`. Both install what is missing first.
PACKAGES := cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libgtest-dev \
            libbenchmark-dev xvfb xauth xdotool imagemagick netpbm x11-apps \
            clang-14 libclang-rt-14-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test test-release test-sanitize test-fuzz fuzz bench install clean assets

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

test: test-release test-sanitize test-fuzz

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_SANITIZE=ON

test-sanitize: deps $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS) -LE window

# The fuzz targets: clang's libFuzzer with ASan and UBSan, in a build folder of their own. `make
# fuzz` runs each for FUZZ_SECONDS in parallel; `make test` for 20 s each. Any finding fails.
$(FUZZ)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_FUZZ=ON

fuzz: deps $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS)
	tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=20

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
