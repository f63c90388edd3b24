# Convenience front end to CMake. `make example` builds the program alone
# (CMake and a C++ compiler are all it needs) and runs it on the example
# pair; `make check` builds and runs the whole suite, once as the normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer,
# checks the formatting and clang-tidy's findings, runs the Windows build's
# tests under wine and those of builds for other architectures under qemu,
# and finds /tmp and HOME as it found them. `make windows` cross-builds
# kolla.exe with mingw-w64. `make install`
# builds the program without the test suite and installs it under
# $(DESTDIR)$(PREFIX); `make deb` packages the same build, `make deb
# ARCH=armhf` (i386, arm64, s390x) a cross build. debian/ is the source
# package that dpkg-buildpackage builds.

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
EXAMPLE_BUILD ?= build-example
WINDOWS_BUILD ?= build-windows
# The suite's own temporary folder, every suite's TMPDIR in `make check`.
CHECK_TMPDIR ?= build-check-tmp
# The cross suite's build trees are CROSS_BUILD-ARCH, one for each of the
# Debian architectures named (i386, armhf, arm64, s390x).
CROSS_BUILD ?= build-cross
CROSS_ARCHITECTURES ?= i386 armhf arm64 s390x
JOBS ?= $(shell nproc)
# Where `make install` puts the program, as GNU makefiles name it; DESTDIR
# stages the whole tree under another root, as packagers do.
PREFIX ?= /usr/local
DESTDIR ?=
# DESTDIR as an absolute path, for commands that run elsewhere.
destination = $(if $(DESTDIR),$(abspath $(DESTDIR)))
CMAKE_FLAGS ?=
CLANG_FORMAT ?= clang-format-16
RUN_CLANG_TIDY ?= run-clang-tidy-16
# The files clang-tidy checks, as a regular expression over their paths.
TIDY_FILES ?= /(src|tests|bench)/

.PHONY: all build build-sanitize build-example windows windows-zip example install uninstall deb check \
	check-normal check-sanitize check-fuzz check-format check-tidy check-windows check-cross check-leftovers clean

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

# kolla-VERSION-win64.zip in the Windows build tree, from kolla.exe alone.
windows-zip:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKOLLA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target kolla
	cd $(WINDOWS_BUILD) && cpack -G ZIP

# The program without the test suite, so without GoogleTest.
build-example:
	cmake -S . -B $(EXAMPLE_BUILD) -DKOLLA_TESTS=OFF -DKOLLA_REPRODUCIBLE=ON $(CMAKE_FLAGS)
	cmake --build $(EXAMPLE_BUILD) -j $(JOBS) --target kolla

example: build-example
	cd examples && ../$(EXAMPLE_BUILD)/src/kolla alt.txt neu.txt

# The program, the manual page, and under share/doc/kolla the README with
# its picture, the licence, the copyright and the changelog.
install: build-example
	cmake --build $(EXAMPLE_BUILD) -j $(JOBS)
	DESTDIR='$(DESTDIR)' cmake --install $(EXAMPLE_BUILD) --prefix '$(PREFIX)' --strip
	DESTDIR='$(DESTDIR)' cmake --install $(EXAMPLE_BUILD) --prefix '$(PREFIX)' --component user_documentation

# Removes what `make install` with the same PREFIX and DESTDIR installed:
# the files that an install into an empty directory gives, then the
# package's own documentation folders. Other files stay.
uninstall: build-example
	cmake --build $(EXAMPLE_BUILD) -j $(JOBS)
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR=$$stage cmake --install $(EXAMPLE_BUILD) --prefix '$(PREFIX)' >/dev/null && \
	DESTDIR=$$stage cmake --install $(EXAMPLE_BUILD) --prefix '$(PREFIX)' --component user_documentation >/dev/null && \
	cd "$$stage" && find . -type f | sed 's|^\./||' | while IFS= read -r file; do \
		if [ -e "$(destination)/$$file" ] || [ -L "$(destination)/$$file" ]; then \
			echo "rm $(destination)/$$file"; rm -f "$(destination)/$$file" || exit 1; \
		fi; \
	done && \
	for folder in share/doc/kolla/docs share/doc/kolla; do \
		if [ -d '$(destination)$(PREFIX)/'$$folder ]; then rmdir '$(destination)$(PREFIX)/'$$folder || exit 1; fi; \
	done

# The Debian package the tests check, kolla_VERSION_ARCH.deb in the build
# tree of the program. With ARCH (i386, armhf, arm64, s390x) it is the
# package of a cross build in EXAMPLE_BUILD-ARCH, whose dependencies come
# from that architecture's libc6, libstdc++6 and libgcc-s1, fetched with apt
# into the build tree.
ARCH ?=
# The packages' files carry the time of the changelog's newest entry, not
# that of the build, so that two builds give the same bytes.
SOURCE_DATE_EPOCH ?= $(shell date -d "$$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -1)" +%s)
toolchain_i386 = linux-i686
toolchain_armhf = linux-armhf
toolchain_arm64 = linux-aarch64
toolchain_s390x = linux-s390x
ifeq ($(ARCH),)
deb: build-example
	cmake --build $(EXAMPLE_BUILD) -j $(JOBS)
	SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cpack -G DEB --config $(EXAMPLE_BUILD)/CPackConfig.cmake -B $(abspath $(EXAMPLE_BUILD))
else
deb:
	@[ -n '$(toolchain_$(ARCH))' ] || { echo "ARCH=$(ARCH): no toolchain file; i386, armhf, arm64 or s390x"; exit 2; }
	cmake -S . -B $(EXAMPLE_BUILD)-$(ARCH) -DCMAKE_TOOLCHAIN_FILE=cmake/$(toolchain_$(ARCH)).cmake -DKOLLA_TESTS=OFF \
		-DKOLLA_REPRODUCIBLE=ON $(CMAKE_FLAGS)
	cmake --build $(EXAMPLE_BUILD)-$(ARCH) -j $(JOBS)
	SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cpack -G DEB --config $(EXAMPLE_BUILD)-$(ARCH)/CPackConfig.cmake -B $(abspath $(EXAMPLE_BUILD))-$(ARCH)
endif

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

# The unit tests and most end-to-end tests of builds for other architectures
# (32 bits, an unsigned char, big-endian), under qemu-user; an architecture
# without its cross compiler or qemu is skipped with a note.
check-cross:
	@tools/check_cross.sh $(abspath $(CROSS_BUILD)) $(JOBS) $(CROSS_ARCHITECTURES)

# Any formatting difference fails. Without clang-format 16 it says so and
# skips, as .ci/run installs it.
check-format:
	@if command -v $(CLANG_FORMAT) >/dev/null; then \
		find src tests bench -name '*.cpp' -o -name '*.h' | sort | xargs $(CLANG_FORMAT) --dry-run --Werror; \
	else \
		echo "note: $(CLANG_FORMAT) is not installed (Debian: clang-format-16); formatting not checked"; \
	fi

# Every finding of the checks in .clang-tidy fails, on the compile commands
# of the normal build, one file per job.
check-tidy: build
	@if command -v $(RUN_CLANG_TIDY) >/dev/null; then \
		$(RUN_CLANG_TIDY) -p $(BUILD) -quiet -j $(JOBS) '$(TIDY_FILES)' >$(BUILD)/clang-tidy.log 2>&1 \
			|| { grep -E -A3 'warning:|error:' $(BUILD)/clang-tidy.log; echo "clang-tidy found problems; see $(BUILD)/clang-tidy.log"; exit 1; }; \
		echo "clang-tidy: no findings"; \
	else \
		echo "note: $(RUN_CLANG_TIDY) is not installed (Debian: clang-tidy-16); static checks not run"; \
	fi

# What the suites left in /tmp and HOME, against the listing that `make
# check` records before its first suite (LEFTOVERS_LIST), and in the
# suite's own temporary folder (tools/leftovers.sh).
check-leftovers:
	@tools/leftovers.sh compare '$(LEFTOVERS_LIST)' '$(abspath $(CHECK_TMPDIR))' '$(CURDIR)'

# Every suite runs, also after one has failed; the last lines say how each
# ended and what it ran (tools/check_summary.sh). Each gets TMPDIR and
# TMUX_TMPDIR inside the worktree, and the last one finds /tmp and HOME as
# the first found them.
CHECK_SUITES = format normal sanitize fuzz tidy windows cross leftovers
check:
	@rm -rf '$(CHECK_TMPDIR)' && mkdir -p '$(CHECK_TMPDIR)' && logs=$$(mktemp -d) && \
	tools/leftovers.sh record "$$logs/leftovers.list" && \
	for suite in $(CHECK_SUITES); do \
		{ TMPDIR='$(abspath $(CHECK_TMPDIR))' TMUX_TMPDIR='$(abspath $(CHECK_TMPDIR))' $(MAKE) --no-print-directory check-$$suite \
			LEFTOVERS_LIST="$$logs/leftovers.list" 2>&1; echo $$? >"$$logs/$$suite.status"; } | tee "$$logs/$$suite.log"; \
	done; \
	tools/check_summary.sh "$$logs" $(CHECK_SUITES); status=$$?; rm -rf "$$logs"; exit $$status

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(EXAMPLE_BUILD) $(EXAMPLE_BUILD)-* $(WINDOWS_BUILD) $(CROSS_BUILD)-* build-fuzz \
		$(CHECK_TMPDIR)
