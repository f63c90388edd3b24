# Convenience front end to CMake. `make example` builds if needed and runs
# kolla on the example pair; `make check` builds and runs the whole suite,
# once as the normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer. `make windows` cross-builds kolla.exe with
# mingw-w64; `make check-windows` runs its tests under wine.

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build build-sanitize windows windows-zip example check check-normal check-sanitize check-fuzz check-windows clean

all: build

build:
	cmake -S . -B $(BUILD) -DKOLLA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DKOLLA_WERROR=ON -DKOLLA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# The Linux build's program is named for the tests that compare the two.
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKOLLA_WERROR=ON \
		-DKOLLA_LINUX_BINARY=$(abspath $(BUILD))/src/kolla $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# kolla-VERSION-win64.zip in the Windows build tree.
windows-zip: windows
	cd $(WINDOWS_BUILD) && cpack -G ZIP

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

# Under wine, in a prefix of the build tree's own.
check-windows: build windows
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

check: check-normal check-sanitize check-fuzz check-windows

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD) build-fuzz
