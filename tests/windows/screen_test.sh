#!/usr/bin/env bash
# kolla.exe under wine in a tmux pane of 80 x 25: the console shows the
# banner, the differing pairs of the example and the end message, and the
# run ends with 0; Ctrl+C ends a long run and gives the cursor back. What
# wine draws on the pane is not cell for cell the console's own screen (it
# blanks the terminal at its start), so only the rows' text is checked here;
# console_cells_test.sh compares the console's cells themselves.
# Usage: screen_test.sh KOLLA_EXE EXAMPLES_DIR WINE
set -uo pipefail
windows=$1 examples=$2 wine=$3
command -v tmux >/dev/null || { echo "no tmux"; exit 77; }
work=$(mktemp -d)
# The server's socket lies in the work folder, so it goes with it.
socket="$work/tmux-socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$examples/alt.txt" "$examples/neu.txt" "$work/"

# The wrapper records the exit code, then marks the pane's title: once the
# title shows, every byte of the run has reached the pane.
cat >"$work/run.sh" <<SCRIPT
cd "$work"
"$wine" "$windows" alt.txt neu.txt
echo \$? >"$work/exit-code"
printf '\033]2;kolla-done\007'
exec sleep 600
SCRIPT
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    -e "WINEPREFIX=$WINEPREFIX" -e "WINEDEBUG=-all" "bash $work/run.sh" \; set -g status off
for _ in $(seq 1 300); do
    [ "$(tmux -S "$socket" display -p '#{pane_title}')" = kolla-done ] && break
    sleep 0.1
done
screen=$(tmux -S "$socket" capture-pane -p)
failures=0
expected_rows=(
    "Kollatier 98! Jana Beispiel jana.beispiel@example.org"
    "Kollatiert zwei ASCII Dateien Zeile für Zeile auf"
    " 5  ALT.TXT: Milch, 2 Liter"
    " 5  NEU.TXT: Milch, 3 Liter"
    " 6  ALT.TXT: Käse: Gouda"
    " 6  NEU.TXT: Käse: Emmentaler"
    " 9  ALT.TXT: Müsli"
    " 9  NEU.TXT: Tee"
    " 11  ALT.TXT: Bitte bis Samstag erledigen."
    " 11  NEU.TXT: Bitte bis Freitag erledigen."
    "Ende des Kollatiers!"
)
previous=0
for row in "${expected_rows[@]}"; do
    # Each row in full and below the one before.
    found=$(grep -n -x -F -- "$row" <<<"$screen" | head -1 | cut -d: -f1)
    if [ -z "$found" ] || [ "$found" -le "$previous" ]; then
        echo "FAILED: row not shown in its place: '$row'"
        failures=$((failures + 1))
    else
        previous=$found
    fi
done
if [ "$(cat "$work/exit-code" 2>/dev/null)" != 0 ]; then
    echo "FAILED: exit code $(cat "$work/exit-code" 2>/dev/null)"
    failures=$((failures + 1))
fi
if [ $failures -gt 0 ]; then
    echo "The screen:"
    echo "$screen"
fi
tmux -S "$socket" kill-server 2>/dev/null

# Ctrl+C during a long run: the run ends with STATUS_CONTROL_C_EXIT, whose
# low byte 3Ah (58) is what wine hands to Linux, and the cursor shows again.
/usr/bin/python3 - "$work" <<'PY'
import sys
for name, letter in (("a.txt", b"a"), ("b.txt", b"b")):
    with open(f"{sys.argv[1]}/{name}", "wb") as out:
        out.write(b"".join(letter + b"%07d\r\n" % line for line in range(300000)))
PY
sed -i 's/alt.txt neu.txt/a.txt b.txt/' "$work/run.sh"
rm -f "$work/exit-code"
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    -e "WINEPREFIX=$WINEPREFIX" -e "WINEDEBUG=-all" "bash $work/run.sh" \; set -g status off
for _ in $(seq 1 300); do
    tmux -S "$socket" capture-pane -p | grep -q 'B.TXT: b' && break
    sleep 0.1
done
tmux -S "$socket" send-keys C-c
for _ in $(seq 1 300); do
    [ "$(tmux -S "$socket" display -p '#{pane_title}')" = kolla-done ] && break
    sleep 0.1
done
if [ "$(cat "$work/exit-code" 2>/dev/null)" != 58 ]; then
    echo "FAILED: Ctrl+C: exit code $(cat "$work/exit-code" 2>/dev/null), not 58"
    failures=$((failures + 1))
fi
if [ "$(tmux -S "$socket" display -p '#{cursor_flag}')" != 1 ]; then
    echo "FAILED: Ctrl+C: the cursor stays hidden"
    failures=$((failures + 1))
fi
[ $failures -eq 0 ]
