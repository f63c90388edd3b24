# Convenience front end to CMake. `make example` builds if needed and runs
# kolla on the example pair; `make check` builds and runs the whole suite,
# once as the normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer.

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build build-sanitize example check check-normal check-sanitize check-fuzz clean

all: build

build:
	cmake -S . -B $(BUILD) -DKOLLA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DKOLLA_WERROR=ON -DKOLLA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

example: build
	cd examples && ../$(BUILD)/src/kolla alt.txt neu.txt

check-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

check-sanitize: build-sanitize
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# A bounded run of every fuzz target, 20 seconds each at once; longer runs:
# tests/fuzz/run --seconds N.
check-fuzz:
	tests/fuzz/run --seconds 20

check: check-normal check-sanitize check-fuzz

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz
