#!/usr/bin/env bash
# How the cross suite ends when it cannot test an architecture: the cross
# compiler, qemu, cmake and apt-get are stand-ins in a folder that is the
# whole PATH, so a missing tool is one left out, and apt-get cannot
# download. Each case must end in a note, a skip and a summary line that
# says skipped; apt must not run the machine's hooks after an update.
# Usage: check_cross_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The conversion modules of an installed libc6:s390x would spare the suite
# its download, and the case that needs apt would not reach it.
if [ -e /usr/lib/s390x-linux-gnu/gconv ]; then
    echo "libc6:s390x is installed here; apt's part cannot be tested"
    exit 77
fi

# A hook of the machine's own after an update, which the suite must clear.
printf 'APT::Update::Post-Invoke-Success { "touch %s/machine-hook-ran"; };\n' "$work" >"$work/machine.conf"

# The stand-in apt-get records the configuration that apt would run with,
# then fails as it does without a network.
stand_in_apt_get() {
    cat <<SCRIPT
#!/bin/bash
options=()
while [ \$# -gt 0 ]; do
    case \$1 in
        -c | -o) options+=("\$1" "\$2"); shift 2 ;;
        -*) options+=("\$1"); shift ;;
        *) shift ;;
    esac
done
apt-config "\${options[@]}" dump >>"$work/apt-configuration"
echo "E: Failed to fetch: Temporary failure resolving"
exit 100
SCRIPT
}

# name | stand-ins present | the note that must be printed
cases=(
    "no cross compiler|qemu-s390x cmake apt-get|note: s390x-linux-gnu-g++ is not installed (Debian: g++-s390x-linux-gnu); s390x not tested"
    "no qemu|s390x-linux-gnu-g++ cmake apt-get|note: qemu-s390x is not installed (Debian: qemu-user); s390x not tested"
    "apt cannot download|s390x-linux-gnu-g++ qemu-s390x cmake apt-get|note: no character-set conversion modules for s390x"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name present note <<<"$entry"
    bin=$work/bin
    rm -rf "$bin" "$work"/build-cross-* "$work/apt-configuration" && mkdir -p "$bin"
    for tool in bash dirname mkdir id rm cat sed tail tee env dpkg dpkg-deb find sort touch apt-config; do
        ln -s "$(command -v $tool)" "$bin/$tool"
    done
    for tool in $present; do
        if [ "$tool" = apt-get ]; then stand_in_apt_get; else printf '#!/bin/bash\nexit 0\n'; fi >"$bin/$tool"
        chmod +x "$bin/$tool"
    done
    output=$(PATH=$bin APT_CONFIG=$work/machine.conf "$bin/bash" "$source_dir/tools/check_cross.sh" \
        "$work/build-cross" 1 s390x 2>&1)
    code=$?
    if [ $code -ne 0 ]; then
        echo "FAILED: $name: the suite ends with $code, not 0"
        failures=$((failures + 1))
    fi
    for line in "$note" "cross: s390x skipped" "note: no architecture could be tested"; do
        if ! grep -qF -- "$line" <<<"$output"; then
            echo "FAILED: $name: no line '$line'"
            failures=$((failures + 1))
        fi
    done
    mkdir -p "$work/logs"
    printf '%s\n' "$output" >"$work/logs/cross.log"
    echo $code >"$work/logs/cross.status"
    summary=$(bash "$source_dir/tools/check_summary.sh" "$work/logs" cross | tail -1 | sed -E 's/ +/ /g; s/^ //')
    if [ "$summary" != "cross: skipped (s390x skipped)" ]; then
        echo "FAILED: $name: the summary says '$summary'"
        failures=$((failures + 1))
    fi
    if [ $failures -gt 0 ]; then
        echo "The suite printed:"$'\n'"$output"
    fi
done

# apt ran, and without the machine's hook.
if [ ! -s "$work/apt-configuration" ]; then
    echo "FAILED: apt cannot download: apt-get was not called"
    failures=$((failures + 1))
elif grep -q machine-hook-ran "$work/apt-configuration"; then
    echo "FAILED: apt cannot download: apt would run the machine's hook after an update:"
    grep machine-hook-ran "$work/apt-configuration"
    failures=$((failures + 1))
fi
[ $failures -eq 0 ]
