#!/usr/bin/env bash
# Renders the terminal screen of the quick start's run into a PNG picture:
#
#   cd examples && ../build-example/src/kolla alt.txt neu.txt
#
# The run is real: a shell in a private tmux server of 80x25 cells runs the
# built binary on a copy of examples/, and the picture is drawn from what the
# pane shows afterwards, cell for cell, with the cursor where the shell left
# it.
#
# Usage: tools/screenshot.sh [BUILD_DIR [OUTPUT_PNG]]
#   BUILD_DIR   the CMake build directory holding src/kolla (default:
#               build-example, which `make example` builds)
#   OUTPUT_PNG  the picture to write (default: docs/example-screen.png)
# The screen text and the run's AUSGABE.TXT (as UTF-8, line ends shown as
# <CR><LF>) are printed as well, so that a change of the picture can be
# reviewed as text.
#
# Needs: tmux, bash, ImageMagick (convert or magick), the DejaVu Sans Mono
# font (Debian: tmux imagemagick fonts-dejavu-core).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-example}
output=${2:-$repo/docs/example-screen.png}
case $build in /*) ;; *) build=$repo/$build ;; esac
case $output in /*) ;; *) output=$PWD/$output ;; esac

columns=80
rows=25
font=${KOLLA_SCREENSHOT_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
pointsize=18
padding=14
background='#000000'
foreground='#c0c0c0'   # light grey on black, the colours of attribute 7
command_line='cd examples && ../build-example/src/kolla alt.txt neu.txt'

die() { echo "screenshot: $*" >&2; exit 1; }

[ -x "$build/src/kolla" ] || die "no program at $build/src/kolla; build first (make build-example)"
command -v tmux >/dev/null || die "tmux is missing"
[ -r "$font" ] || die "font $font is missing (Debian: fonts-dejavu-core)"
if command -v magick >/dev/null; then
    convert=(magick)
elif command -v convert >/dev/null; then
    convert=(convert)
else
    die "ImageMagick is missing (Debian: imagemagick)"
fi

work=$(mktemp -d)
socket="kolla-screenshot-$$"
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    rm -rf "$work"
}
trap cleanup EXIT

# A stand-in for the checked-out tree: the examples and the built program at
# the paths the quick start uses. The run writes its AUSGABE.TXT here.
mkdir -p "$work/kolla/examples" "$work/kolla/build-example/src"
cp "$repo/examples/alt.txt" "$repo/examples/neu.txt" "$work/kolla/examples/"
ln -s "$build/src/kolla" "$work/kolla/build-example/src/kolla"

# A plain shell: no user configuration, a "$ " prompt, a UTF-8 locale so that
# the code page 437 glyphs show. Every prompt sets the pane title to a new
# marker, so the script can tell when a command has finished.
cat >"$work/shellrc" <<'EOF'
PS1='$ '
prompts=0
PROMPT_COMMAND='prompts=$((prompts + 1)); printf "\033]2;prompt-%d\033\\" "$prompts"'
EOF

tmux_() { tmux -L "$socket" "$@"; }
tmux_ -f /dev/null new-session -d -x "$columns" -y "$rows" -c "$work/kolla" \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work" TERM=screen LC_ALL=C.UTF-8 \
    bash --noprofile --rcfile "$work/shellrc" -i
tmux_ set-option -g status off
tmux_ resize-window -x "$columns" -y "$rows" 2>/dev/null || true

wait_for_title() {
    local tries=0
    until [ "$(tmux_ display-message -p '#{pane_title}')" = "$1" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || die "the shell did not reach '$1' (title: $(tmux_ display-message -p '#{pane_title}'))"
        sleep 0.05
    done
}

wait_for_title prompt-1
size=$(tmux_ display-message -p '#{pane_width}x#{pane_height}')
[ "$size" = "${columns}x${rows}" ] || die "the pane is $size, not ${columns}x${rows}"
tmux_ clear-history
tmux_ send-keys -l "$command_line"
tmux_ send-keys Enter
wait_for_title prompt-2

screen=$work/screen.txt
tmux_ capture-pane -p -N >"$screen"
read -r cursor_x cursor_y < <(tmux_ display-message -p '#{cursor_x} #{cursor_y}')
[ -f "$work/kolla/examples/AUSGABE.TXT" ] || die "the run wrote no AUSGABE.TXT"

# Only the rows down to the cursor (the new prompt) are drawn.
mapfile -t lines <"$screen"
shown=$((cursor_y + 1))
[ "${#lines[@]}" -ge "$shown" ] || die "the capture has ${#lines[@]} rows, the cursor is on row $shown"

# Cell size: the advance of the font's glyphs as ImageMagick draws them
# (the difference of two widths cancels the label's own margin), and the
# height of one line.
cell_width_of() {
    "${convert[@]}" -font "$font" -pointsize "$pointsize" "label:$1" -format '%w' info:
}
narrow=$(cell_width_of "$(printf 'M%.0s' $(seq 40))")
wide=$(cell_width_of "$(printf 'M%.0s' $(seq 80))")
cell_width=$(((wide - narrow) / 40))
cell_height=$("${convert[@]}" -font "$font" -pointsize "$pointsize" label:M -format '%h' info:)
if [ "$cell_width" -le 0 ] || [ "$cell_height" -le 0 ]; then
    die "cannot measure the font"
fi

width=$((2 * padding + columns * cell_width))
height=$((2 * padding + shown * cell_height))
arguments=(-size "${width}x${height}" "xc:$background"
    -font "$font" -pointsize "$pointsize" -fill "$foreground" -gravity NorthWest)
for ((row = 0; row < shown; row++)); do
    text=${lines[row]}
    [ -n "${text// /}" ] || continue
    # ImageMagick drops the blanks at the start of a text, so the text starts
    # at its first other character's cell.
    stripped=${text#"${text%%[! ]*}"}
    indent=$((${#text} - ${#stripped}))
    # It reads % and \ in a text as escapes, and @ at its start as a file
    # name.
    text=${stripped//\\/\\\\}
    text=${text//%/%%}
    [ "${text:0:1}" != @ ] || text="\\$text"
    arguments+=(-annotate "+$((padding + indent * cell_width))+$((padding + row * cell_height))" "$text")
done
# The cursor: a block in the text colour at the shell's cursor.
x0=$((padding + cursor_x * cell_width))
y0=$((padding + cursor_y * cell_height))
arguments+=(-draw "rectangle $x0,$y0 $((x0 + cell_width - 1)),$((y0 + cell_height - 1))")
# No time stamps, so an unchanged screen gives an unchanged file.
arguments+=(-depth 8 -strip -define "png:exclude-chunks=date,time" "png:$output")

mkdir -p "$(dirname "$output")"
"${convert[@]}" "${arguments[@]}"
echo "screenshot: wrote $output (${width}x${height})"
echo "--- screen"
head -n "$shown" "$screen" | sed 's/ *$//'
echo "--- AUSGABE.TXT"
iconv -f CP437 -t UTF-8 "$work/kolla/examples/AUSGABE.TXT" | sed 's/\r$/<CR><LF>/'
