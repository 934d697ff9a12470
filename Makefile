# Norvo: one command to run, one to test, on a fresh Debian 12 machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DCADRIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
TEST_ENV += ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else ifeq ($(WERROR),1)
# The CI build (.ci/run): any compiler warning fails it. A plain `make test` only prints warnings.
BUILD_DIR ?= build-werror
CMAKE_FLAGS += -DCADRIX_WERROR=ON
else
BUILD_DIR ?= build
endif

.PHONY: deps configure build run standin test bench install clean

deps:
	@scripts/install-deps.sh

# The set-up runs again only when its script changed; CMake runs again by itself (from Ninja)
# when a CMakeLists.txt changed.
$(BUILD_DIR)/.deps-installed: scripts/install-deps.sh
	@scripts/install-deps.sh
	@mkdir -p $(BUILD_DIR) && touch $@

$(BUILD_DIR)/build.ninja: $(BUILD_DIR)/.deps-installed
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

configure: $(BUILD_DIR)/build.ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The application alone: no tests, no benchmarks.
run: configure
	@cmake --build $(BUILD_DIR) --target cadrix -j $(JOBS)
	$(BUILD_DIR)/cadrix

# The stand-in backend on 127.0.0.1 (built from the tests' support code), so that a `make run` can
# try the application without the network: it prints the settings to start the application with.
# Every model answer waits STANDIN_LATENCY_MS milliseconds.
STANDIN_PORT ?= 54321
STANDIN_LATENCY_MS ?= 0
standin: configure
	@cmake --build $(BUILD_DIR) --target cadrix-standin-backend -j $(JOBS)
	$(BUILD_DIR)/tools/standin-backend/cadrix-standin-backend --port $(STANDIN_PORT) --latency-ms $(STANDIN_LATENCY_MS)

test: build
	@rt=$$(mktemp -d); chmod 700 $$rt; \
	cd $(BUILD_DIR) && env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$$rt $(TEST_ENV) \
	  ctest --output-on-failure -j $(JOBS) --timeout 300; rc=$$?; rm -rf $$rt; exit $$rc

bench: build
	@cmake --build $(BUILD_DIR) --target cadrix-bench -j $(JOBS)
	@$(BUILD_DIR)/bench/cadrix-bench all

install: build
	@cmake --install $(BUILD_DIR)

clean:
	rm -rf build build-sanitize
