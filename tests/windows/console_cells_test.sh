#!/usr/bin/env bash
# The cells kolla.exe leaves on wine's console against those the Linux build
# leaves on a terminal, for each case below: the rows' characters, the
# cursor's place and visibility, the exit code and the line on standard
# error. The Linux build runs in a tmux pane of 80 x 25 that tmux reads back;
# kolla.exe runs under console_cells.exe, which sets its console to 80 x 25,
# starts kolla.exe on it and reads the cells back with ReadConsoleOutputW.
# Wine gives a console to a program started on a terminal, so that one runs
# in a tmux pane too; what wine draws on the pane is not looked at. Where
# standard error is the screen's terminal or console, the line for the error
# is among the cells.
# Usage: console_cells_test.sh LINUX_KOLLA KOLLA_EXE CONSOLE_CELLS_EXE EXAMPLES_DIR WINE
set -uo pipefail
linux=$1 windows=$2 reader=$3 examples=$4 wine=$5
command -v tmux >/dev/null || { echo "no tmux"; exit 77; }
python=/usr/bin/python3
[ -x $python ] || { echo "no $python"; exit 77; }
columns=80 rows=25
work=$(mktemp -d)
# The server's socket lies in the work folder, so it goes with it.
socket="$work/tmux-socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0

# Runs the script $1 in a fresh pane and waits until it has set the pane's
# title, which it does last.
run_in_pane() {
    tmux -S "$socket" -f /dev/null new-session -d -x $columns -y $rows \
        -e "WINEPREFIX=$WINEPREFIX" -e "WINEDEBUG=-all" -e "LC_ALL=C.UTF-8" "bash $1" \; set -g status off
    for _ in $(seq 1 600); do
        [ "$(tmux -S "$socket" display -p '#{pane_title}')" = kolla-done ] && return 0
        sleep 0.1
    done
    echo "the pane did not finish: $1"
    return 1
}

# The fixtures beside the example pair, in the current directory.
make_files() {
    $python - <<'PY'
def lines(name, items):
    with open(name, "wb") as out:
        out.write(b"".join(item + b"\r\n" for item in items))
# A text that does not fit behind its name starts on a row of its own; one
# longer than a row wraps.
lines("wrap-a.txt", [b"a" * 70, b"c" * 200, b"gleich"])
lines("wrap-b.txt", [b"b" * 70, b"d" * 130, b"gleich"])
# Forty differing pairs scroll the banner off the screen.
lines("many-a.txt", [b"alt %d" % number for number in range(40)])
lines("many-b.txt", [b"neu %d" % number for number in range(40)])
PY
}

# name | arguments | standard error: a file, or the screen's terminal or console
cases=(
    "example pair|alt.txt neu.txt|file"
    "a text that wraps|wrap-a.txt wrap-b.txt|file"
    "a screen that scrolls|many-a.txt many-b.txt|file"
    "the fatal message|COM1: neu.txt|file"
    "the error line below the banner|alt.txt fehlt.txt|screen"
    "the error line after the fatal message|COM1: neu.txt|screen"
)
number=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name arguments errors <<<"$entry"
    number=$((number + 1))
    case_dir=$work/$number
    for host in linux windows; do
        mkdir -p "$case_dir/$host"
        (cd "$case_dir/$host" && cp "$examples/alt.txt" "$examples/neu.txt" . && make_files)
        if [ $host = linux ] && [ "$errors" = file ]; then
            program="\"$linux\" $arguments 2>\"$case_dir/linux.err\""
        elif [ $host = linux ]; then
            program="\"$linux\" $arguments"
        else
            on_console=$([ "$errors" = screen ] && echo --error-on-console)
            program="\"$wine\" \"$reader\" $on_console \"$case_dir/windows.cells\" $columns $rows \"$windows\" $arguments"
        fi
        cat >"$case_dir/$host.sh" <<SCRIPT
cd "$case_dir/$host"
$program
echo \$? >"$case_dir/$host.exit"
printf '\033]2;kolla-done\007'
exec sleep 600
SCRIPT
        run_in_pane "$case_dir/$host.sh" || { failures=$((failures + 1)); continue 2; }
        if [ $host = linux ]; then
            {
                tmux -S "$socket" capture-pane -p
                tmux -S "$socket" display -p 'cursor #{cursor_x} #{cursor_y} #{?cursor_flag,visible,hidden}'
                echo "exit $(cat "$case_dir/linux.exit")"
                grep -s '^kolla:' "$case_dir/linux.err"
            } | sed 's/ *$//' >"$case_dir/linux.screen"
        else
            if [ "$(cat "$case_dir/windows.exit")" != 0 ] || [ ! -f "$case_dir/windows.cells" ]; then
                echo "FAILED: $name: console_cells.exe could not read the console"
                failures=$((failures + 1))
                tmux -S "$socket" kill-server 2>/dev/null
                continue 2
            fi
            {
                cat "$case_dir/windows.cells"
                grep -s '^kolla:' "$case_dir/windows.cells.err" | tr -d '\r'
            } | sed 's/ *$//' >"$case_dir/windows.screen"
        fi
        tmux -S "$socket" kill-server 2>/dev/null
    done
    if ! cmp -s "$case_dir/linux.screen" "$case_dir/windows.screen"; then
        echo "FAILED: $name: the console differs from the terminal (- Linux, + Windows):"
        diff -u "$case_dir/linux.screen" "$case_dir/windows.screen" | tail -n +3
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ]
