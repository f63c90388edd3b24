#!/usr/bin/env bash
# Fetches Debian packages of another architecture and unpacks each into a
# folder of its own, its files and its control data (DEBIAN/) as
# dpkg-deb --raw-extract gives them. The cross suite takes the conversion
# modules of libc6 from there; a cross build's package takes its
# dependencies from the symbols files of libc6, libstdc++6 and libgcc-s1.
#
# apt works in a state folder below DIR, so the machine's package lists,
# caches and architectures stay as they are, and none of its hooks after an
# update runs (they are about its own lists: AppStream's or PackageKit's
# caches). A package already unpacked is not fetched again.
#
# Usage: tools/target_packages.sh ARCH DIR PACKAGE...
#   unpacks PACKAGE:ARCH into DIR/PACKAGE; apt's logs are in DIR/apt.
# Exits 0 when every package is unpacked, 1 when one cannot be fetched.
set -u
arch=$1 dir=$2
shift 2
# apt takes a relative folder as one below its root, /.
mkdir -p "$dir" && dir=$(cd "$dir" && pwd) || exit 1
apt=$dir/apt
wanted=()
for package in "$@"; do
    [ -f "$dir/$package/DEBIAN/control" ] || wanted+=("$package")
done
[ ${#wanted[@]} -eq 0 ] && exit 0
if ! command -v apt-get >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "apt-get or dpkg-deb is missing: cannot fetch ${wanted[*]} for $arch" >&2
    exit 1
fi
mkdir -p "$apt/state/lists/partial" "$apt/cache/archives/partial" "$apt/packages"
printf '#clear APT::Update::%s;\n' Pre-Invoke Post-Invoke Post-Invoke-Success >"$apt/apt.conf"
options=(-q -c "$apt/apt.conf" -o "Dir::State=$apt/state" -o "Dir::Cache=$apt/cache" -o Dir::State::status=/var/lib/dpkg/status
    -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch" -o Debug::NoLocking=1)
[ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
update() {
    apt-get "${options[@]}" update >"$apt/update.log" 2>&1 || {
        echo "apt-get update for $arch failed; see $apt/update.log" >&2
        exit 1
    }
    touch "$apt/updated"
}
download() {
    (cd "$apt/packages" && apt-get "${options[@]}" download "${wanted[@]/%/:$arch}") >"$apt/download.log" 2>&1
}
# Lists of an earlier run may name versions the archive has dropped since.
if [ -f "$apt/updated" ]; then
    download || { update && download; }
else
    update && download
fi || {
    echo "cannot download ${wanted[*]} for $arch; see $apt/download.log" >&2
    exit 1
}
for package in "${wanted[@]}"; do
    deb=$(find "$apt/packages" -maxdepth 1 -name "${package}_*_$arch.deb" | sort | tail -1)
    [ -n "$deb" ] || { echo "apt left no $package for $arch in $apt/packages" >&2; exit 1; }
    rm -rf "${dir:?}/$package"
    dpkg-deb --raw-extract "$deb" "$dir/$package" || exit 1
done
