#!/usr/bin/env bash
# The suite on other architectures: for each one, cross-builds the program
# and its tests with Debian's cross compiler and runs the unit tests and the
# end-to-end tests that suit an emulator under qemu-user. An architecture
# whose compiler or qemu is missing is skipped with a note. The last line
# says how each ended: "cross: i386 passed 700, arm64 ...".
#
# Usage: tools/check_cross.sh BUILD_PREFIX JOBS ARCH...
#   ARCH is a Debian architecture: i386, armhf, arm64 or s390x; the build
#   tree of each is BUILD_PREFIX-ARCH.
# Exits 0 when every architecture passed or was skipped, 1 otherwise.
set -u
prefix=$1 jobs=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
failed=0
results=()
skipped=0

# The target's C library has no character-set conversion modules below the
# cross root: they come from the architecture's libc6 package, unpacked in
# the build tree by tools/target_packages.sh (which leaves the machine's
# package lists and caches as they are). A multiarch installation of it or
# the host's own 32-bit libraries serve as well.
conversion_modules() {
    local arch=$1 multiarch=$2 tree=$3 packages=$3/target-packages
    for found in "/usr/lib/$multiarch/gconv" "$packages/libc6/usr/lib/$multiarch/gconv"; do
        [ -f "$found/gconv-modules" ] || [ -d "$found/gconv-modules.d" ] && { echo "$found"; return 0; }
    done
    if [ "$arch" = i386 ] && [ -d /usr/lib32/gconv ]; then
        echo /usr/lib32/gconv
        return 0
    fi
    bash "$source_dir/tools/target_packages.sh" "$arch" "$packages" libc6 2>"$tree/target-packages.log" || return 1
    [ -d "$packages/libc6/usr/lib/$multiarch/gconv" ] && echo "$packages/libc6/usr/lib/$multiarch/gconv"
}

for arch in "$@"; do
    case $arch in
        i386) toolchain=linux-i686 triplet=i686-linux-gnu qemu=qemu-i386 multiarch=i386-linux-gnu ;;
        armhf) toolchain=linux-armhf triplet=arm-linux-gnueabihf qemu=qemu-arm multiarch=arm-linux-gnueabihf ;;
        arm64) toolchain=linux-aarch64 triplet=aarch64-linux-gnu qemu=qemu-aarch64 multiarch=aarch64-linux-gnu ;;
        s390x) toolchain=linux-s390x triplet=s390x-linux-gnu qemu=qemu-s390x multiarch=s390x-linux-gnu ;;
        *) echo "cross: no toolchain file for $arch"; exit 2 ;;
    esac
    tree=$prefix-$arch
    if ! command -v "$triplet-g++" >/dev/null; then
        echo "note: $triplet-g++ is not installed (Debian: g++-$triplet); $arch not tested"
        results+=("$arch skipped")
        skipped=$((skipped + 1))
        continue
    fi
    if ! command -v "$qemu" >/dev/null; then
        echo "note: $qemu is not installed (Debian: qemu-user); $arch not tested"
        results+=("$arch skipped")
        skipped=$((skipped + 1))
        continue
    fi
    echo "cross $arch: building in $tree"
    mkdir -p "$tree"
    if ! cmake -S "$source_dir" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/$toolchain.cmake" \
        -DKOLLA_WERROR=ON >"$tree/configure.log" 2>&1; then
        cat "$tree/configure.log"
        results+=("$arch FAILED (configure)")
        failed=1
        continue
    fi
    if ! cmake --build "$tree" -j "$jobs"; then
        results+=("$arch FAILED (build)")
        failed=1
        continue
    fi
    if ! modules=$(conversion_modules "$arch" "$multiarch" "$tree"); then
        echo "note: no character-set conversion modules for $arch (its libc6 package could not be fetched;" \
            "see $tree/target-packages.log); $arch not tested, as its glyphs would all show as '?'"
        results+=("$arch skipped")
        skipped=$((skipped + 1))
        continue
    fi
    environment=("GCONV_PATH=$modules")
    # Compiled locales are kept in the byte order of the machine that made
    # them: a big-endian program does not take the host's C.UTF-8.
    if [ "$arch" = s390x ]; then
        mkdir -p "$tree/locales"
        if ! localedef --big-endian -c -i C -f UTF-8 "$tree/locales/C.UTF-8" >/dev/null 2>&1 &&
            [ ! -d "$tree/locales/C.UTF-8" ]; then
            echo "note: localedef cannot make a big-endian C.UTF-8 (Debian: locales); $arch not tested"
            results+=("$arch skipped")
            skipped=$((skipped + 1))
            continue
        fi
        environment+=("LOCPATH=$tree/locales")
    fi
    # Files beyond 4 GiB matter most to a 32-bit build; a 64-bit one reads
    # them as the native build does, which runs this long test already.
    case $arch in
        i386 | armhf) ;;
        *) environment+=(KOLLA_SKIP_LOAD=1) ;;
    esac
    log=$tree/cross-test.log
    env "${environment[@]}" ctest --test-dir "$tree" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    count=$(sed -nE 's/^[0-9]+% tests passed, [0-9]+ tests failed out of ([0-9]+)$/\1/p' "$log" | tail -1)
    failures=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of [0-9]+$/\1/p' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        results+=("$arch passed ${count:-0}")
    else
        results+=("$arch FAILED ${failures:-?} of ${count:-?}")
        failed=1
    fi
done

line=$(printf '%s, ' "${results[@]}")
echo "cross: ${line%, }"
if [ "$skipped" -eq $# ]; then
    echo "note: no architecture could be tested"
fi
exit $failed
