# The two set-up commands: `make run` and `make test`. Both install what is missing first.
PACKAGES := cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libgtest-dev \
            libbenchmark-dev xvfb xauth xdotool imagemagick netpbm x11-apps
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize

# The browser build (emscripten) and its tests (Chromium through playwright-core from npm).
WEB_PACKAGES := emscripten chromium python3
WEB := build/web
WEB_CMAKE := build/web-cmake
WEB_PORT ?= 8000
# Debian's emscripten finds its own acorn only on this path, whichever Node runs it.
EMENV := NODE_PATH=/usr/share/nodejs

.PHONY: all deps build run test test-release test-sanitize test-web bench install clean assets \
        web web-deps web-serve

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

test: test-release test-sanitize test-web

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGASPIN_SANITIZE=ON

test-sanitize: deps $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS) -LE window

web-deps:
	@missing=$$(for p in $(WEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q '^install ok installed' || echo $$p; done); \
	command -v npm >/dev/null || missing="$$missing npm"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# WEB_SOURCE_URL: where the page links the source (default: an archive of the commit beside it).
web: deps web-deps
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
	cd tests/web && VGASPIN_WEB_DIR=$(abspath $(WEB)) VGASPIN_NATIVE=$(abspath $(RELEASE))/vgaspin node --test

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
