# Thin wrappers around CMake. `make run` and `make test` install what is missing first.
BUILD ?= build
BUILD_RELEASE ?= build-release
SAMPLE := tests/data/20221213-010900.rtcm
FILE ?= $(SAMPLE)
ifeq ($(FILE),$(SAMPLE))
ARGS ?= -rtcm-start "2022-12-13 01:09:00"
endif
JOBS ?= 2
FUZZ_SECONDS ?= 60

.PHONY: all deps build release run test bench fuzz clean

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
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: deps
	bench/e2e

fuzz: deps
	scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_RELEASE) build-*
