# Norvo: one command to run, one to test, on a fresh Debian 12 machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DCADRIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
TEST_ENV += ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
BUILD_DIR ?= build
endif

.PHONY: deps configure build run test bench install clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

# Automoc of this CMake misses Q_OBJECT headers added to an existing target in an incremental build;
# dropping its time stamps makes it rescan (cheap: unchanged moc files are kept).
build: configure
	@find $(BUILD_DIR) -path '*_autogen/timestamp' -delete
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/cadrix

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
