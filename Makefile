# Convenience front end to CMake. `make example` builds if needed and runs
# kolla on the example pair; `make check` builds and runs the whole suite.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build example check clean

all: build

build:
	cmake -S . -B $(BUILD) -DKOLLA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

example: build
	cd examples && ../$(BUILD)/src/kolla alt.txt neu.txt

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
