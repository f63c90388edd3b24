#!/usr/bin/env bash
# Whether the test suite left /tmp and HOME as it found them. `record` lists
# both before the first suite runs; `compare` fails, naming each, on what
# has come since and is of the suite's tools (below), and on anything left
# in the suite's own temporary folder, which `make check` gives every suite
# as TMPDIR.
#
#   tools/leftovers.sh record LIST
#   tools/leftovers.sh compare LIST SUITE_TMPDIR
#
# Other processes come and go in /tmp and HOME while the suite runs (a
# compiler's files, another job's folders, another checkout's tests named
# as ours), and what they leave is no fault of this run; so there only the
# names that the suite's tools give their own files count: tmux's socket
# folder when it is empty (one in use is someone's live server), wine's
# server folders, prefix and menu entries, lintian's cache. Whatever
# honours TMPDIR, the tests' own folders and reports among it, goes into
# the suite's own folder instead, which nobody else writes to; there every
# entry counts.
#
# LEFTOVERS_TMP and LEFTOVERS_HOME name other folders than /tmp and HOME
# (for the script's own test).
set -u
tmp=${LEFTOVERS_TMP:-/tmp}
home=${LEFTOVERS_HOME:-$HOME}

# Every entry of /tmp two levels deep and of HOME three levels deep, each
# under a prefix that says which.
listing() {
    find "$tmp" -mindepth 1 -maxdepth 2 2>/dev/null | sed "s|^$tmp/|tmp |"
    find "$home" -mindepth 1 -maxdepth 3 2>/dev/null | sed "s|^$home/|home |"
}

# An entry of the suite's tools, by the last part of its path.
tools_tmp='^(tmux-[0-9]+|\.?wine-.*|\.wine|mldbm-.*|lintian.*)$'
tools_home='(^|/)(\.?wine[^/]*|\.lintian[^/]*|kolla[^/]*|ausgabe\.txt|applications|menus|mime|desktop-directories)$'


case ${1:-} in
    record)
        [ $# -eq 2 ] || { echo "usage: $0 record LIST" >&2; exit 2; }
        listing | LC_ALL=C sort >"$2"
        ;;
    compare)
        [ $# -eq 3 ] || { echo "usage: $0 compare LIST SUITE_TMPDIR" >&2; exit 2; }
        list=$2 suite_tmp=$3
        if [ ! -f "$list" ]; then
            echo "note: no listing from the start of make check; /tmp and HOME not compared"
            exit 0
        fi
        left=()
        while IFS= read -r entry; do
            where=${entry%% *} path=${entry#* }
            if [ "$where" = tmp ]; then
                name=${path##*/}
                grep -Eiq "$tools_tmp" <<<"$name" || continue
                # The suite's tmux servers have their sockets elsewhere: a
                # socket folder that is in use is someone else's.
                [[ $path == tmux-*/* ]] && continue
                [[ $path == tmux-* && $path != */* ]] && [ -n "$(ls -A "$tmp/$path" 2>/dev/null)" ] && continue
                left+=("$tmp/$path")
            else
                grep -Eiq "$tools_home" <<<"$path" || continue
                left+=("$home/$path")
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
        echo "usage: $0 record LIST | compare LIST SUITE_TMPDIR" >&2
        exit 2
        ;;
esac
