# The two set-up commands: `make run` and `make test`. Both install what is missing first.
PACKAGES := cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libgtest-dev \
            libgif-dev libavcodec-dev libavformat-dev libavutil-dev \
            libbenchmark-dev xvfb xauth xdotool imagemagick netpbm x11-apps
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize

.PHONY: all deps build run test test-release test-sanitize bench install clean assets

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

test: test-release test-sanitize

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_SANITIZE=ON

test-sanitize: deps $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS) -LE window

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
