# Thin wrappers around CMake. `make run` and `make test` install what is missing first.
BUILD ?= build
BUILD_RELEASE ?= build-release
SAMPLE := tests/data/20221213-010900.rtcm
FILE ?= $(SAMPLE)
ifeq ($(FILE),$(SAMPLE))
ARGS ?= -rtcm-start "2022-12-13 01:09:00"
endif
JOBS ?= 2
# Tests: many wait on sockets, subprocesses and a browser, so more run at once than compile.
TEST_JOBS ?= 4
FUZZ_SECONDS ?= 60
# make install: under $(DESTDIR)$(PREFIX), as cmake --install does.
PREFIX ?= /usr/local

BUILD_WINDOWS ?= build-mingw

.PHONY: all deps build release run test install deb bench bench-startup fuzz clean deps-windows windows test-windows

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

release: deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DRTCMSCOPE_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j$(JOBS) --target rtcmscope

run: release
	$(BUILD_RELEASE)/rtcmscope -rtcmfile "$(FILE)" $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(TEST_JOBS)

# The binary, its manual page and its bash completion, from the release build.
install: release
	cmake --build $(BUILD_RELEASE) -j$(JOBS) --target rtcmscope_doc_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_RELEASE) --prefix "$(PREFIX)"

# A Debian package of the same files under /usr, in $(BUILD_RELEASE).
deb: release
	cmake --build $(BUILD_RELEASE) -j$(JOBS) --target rtcmscope_doc_files
	cd $(BUILD_RELEASE) && cpack -G DEB

deps-windows:
	@scripts/install-deps --windows

# Windows: rtcmscope.exe and the test suite cross-built with mingw-w64, tests run under Wine.
windows: deps-windows
	cmake -S . -B $(BUILD_WINDOWS) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(BUILD_WINDOWS) -j$(JOBS)

test-windows: windows
	scripts/run-windows-tests $(BUILD_WINDOWS)

bench:
	bench/e2e

bench-startup:
	bench/startup

fuzz: deps
	scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_RELEASE) build-*
