#!/usr/bin/env bash
# Whether the test suite left /tmp and HOME as it found them. `record` lists
# both before the first suite runs; `compare` fails, naming each, on what
# has come since and is of the suite's tools (below), and on anything left
# in the suite's own temporary folder, which `make check` gives every suite
# as TMPDIR and TMUX_TMPDIR.
#
#   tools/leftovers.sh record LIST
#   tools/leftovers.sh compare LIST SUITE_TMPDIR TREE
#
# Other processes come and go in /tmp and HOME while the suite runs (a
# compiler's files, another job's lintian cache or tmux folder, another
# checkout's tests named as ours), and what they leave is no fault of this
# run. So what the suite's tools put into TMPDIR and TMUX_TMPDIR (tmux's
# socket folder, lintian's cache, wine's server folder, the tests' own
# folders and reports) goes into the suite's own folder, which nobody else
# writes to: there every entry counts. In /tmp only what can be told to be
# ours counts: a wine server folder, which wine names by the device and
# inode of its prefix, of a prefix in TREE or of ~/.wine. In HOME, where
# other jobs rarely write, every new entry named as wine's, lintian's or
# the program's files, or as the desktop's menus that wine fills.
#
set -u
tmp=${LEFTOVERS_TMP:-/tmp}
home=${LEFTOVERS_HOME:-$HOME}

# Every entry of /tmp two levels deep and of HOME three levels deep, each
# under a prefix that says which.
listing() {
    find "$tmp" -mindepth 1 -maxdepth 2 2>/dev/null | sed "s|^$tmp/|tmp |"
    find "$home" -mindepth 1 -maxdepth 3 2>/dev/null | sed "s|^$home/|home |"
}

# An entry of the suite's tools in HOME, by its path.
tools_home='(^|/)(\.?wine[^/]*|\.lintian[^/]*|kolla[^/]*|ausgabe\.txt|applications|menus|mime|desktop-directories)$'

# The server folders' names of wine's prefixes in TREE and of ~/.wine:
# server-DEVICE-INODE in hexadecimal.
wine_servers() {
    local prefix
    { find "$1" -mindepth 2 -maxdepth 2 -name wine-prefix -type d 2>/dev/null; echo "$home/.wine"; } |
        while IFS= read -r prefix; do
            [ -d "$prefix" ] && stat -c '%d %i' "$prefix"
        done | while read -r device inode; do printf 'server-%x-%x\n' "$device" "$inode"; done
}

case ${1:-} in
    record)
        [ $# -eq 2 ] || { echo "usage: $0 record LIST" >&2; exit 2; }
        listing | LC_ALL=C sort >"$2"
        ;;
    compare)
        [ $# -eq 4 ] || { echo "usage: $0 compare LIST SUITE_TMPDIR TREE" >&2; exit 2; }
        list=$2 suite_tmp=$3 tree=$4
        if [ ! -f "$list" ]; then
            echo "note: no listing from the start of make check; /tmp and HOME not compared"
            exit 0
        fi
        servers=$(wine_servers "$tree")
        left=()
        while IFS= read -r entry; do
            where=${entry%% *} path=${entry#* }
            if [ "$where" = tmp ]; then
                [[ $path =~ ^\.?wine-[^/]+/(server-[0-9a-f]+-[0-9a-f]+)$ ]] || continue
                grep -qxF "${BASH_REMATCH[1]}" <<<"$servers" && left+=("$tmp/$path")
            else
                grep -Eiq "$tools_home" <<<"$path" && left+=("$home/$path")
            fi
        done < <(listing | LC_ALL=C sort | LC_ALL=C comm -13 "$list" -)
        while IFS= read -r path; do
            left+=("$path")
        done < <(find "$suite_tmp" -mindepth 1 -maxdepth 1 2>/dev/null | LC_ALL=C sort)
        if [ ${#left[@]} -gt 0 ]; then
            echo "the suite left these behind:"
            printf '  %s\n' "${left[@]}"
            echo "leftovers: ${#left[@]} entries left in /tmp, HOME or the suite's temporary folder"
            exit 1
        fi
        echo "leftovers: /tmp and HOME as found, the suite's temporary folder empty"
        ;;
    *)
        echo "usage: $0 record LIST | compare LIST SUITE_TMPDIR TREE" >&2
        exit 2
        ;;
esac
