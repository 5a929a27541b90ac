#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws every picture the program shows: toolbar and button glyphs, the logo,
# the program icon and the splash picture. Re-run it after changing a drawing;
# the build compiles in the files it leaves here, it never runs this script.
#
# Needs ImageMagick 6 (/usr/bin/convert; /usr/local/bin/convert may be
# something else) and the Liberation fonts.
set -euo pipefail
cd "$(dirname "$0")"

CONVERT=/usr/bin/convert
FONTS=/usr/share/fonts/truetype/liberation
SANS_BOLD=$FONTS/LiberationSans-Bold.ttf
SANS=$FONTS/LiberationSans-Regular.ttf
SANS_ITALIC=$FONTS/LiberationSans-Italic.ttf

for f in "$SANS_BOLD" "$SANS" "$SANS_ITALIC"; do
  [[ -f $f ]] || { echo "missing font $f (install fonts-liberation)" >&2; exit 1; }
done
[[ -x $CONVERT ]] || { echo "missing $CONVERT (install imagemagick)" >&2; exit 1; }

# Palette shared by every glyph.
INK='#263241'      # outlines
PAPER='#ffffff'
PAPER_SHADE='#dce4ee'
BLUE='#3b78d0'
BLUE_LIGHT='#a9c9f2'
BLUE_DARK='#1f4f96'
AMBER='#f2b441'
AMBER_DARK='#d28a1c'
GREEN='#3c9b48'
GREEN_DARK='#24692d'
RED='#d2463c'
RED_DARK='#8f2620'
WOOD='#a8683a'
GREY='#8d99a6'

# Metadata (dates, software name) is left out so a re-run gives the same bytes.
PNG_OPTS=(-strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt)

# glyph NAME SIZE MVG: the drawing is written on a 128 x 128 board; it is
# rendered four times larger than SIZE and averaged down, which smooths edges.
glyph() {
  local name=$1 size=$2 mvg=$3
  local big=$((size * 4))
  local scale
  scale=$(awk -v b="$big" 'BEGIN { printf "%.6f", b / 128 }')
  "$CONVERT" -size "${big}x${big}" xc:none \
    -draw "scale $scale,$scale $mvg" \
    -filter Box -resize "${size}x${size}" \
    "${PNG_OPTS[@]}" "PNG32:$name"
}

# --- drawings (128 x 128 board) ----------------------------------------------

# A folder, its front flap tipped open.
FOLDER="
  stroke '$INK' stroke-width 6 stroke-linejoin round
  fill '$AMBER_DARK'
  path 'M 12,28 L 48,28 L 58,40 L 112,40 L 112,104 L 12,104 Z'
  fill '$PAPER' stroke-width 4
  path 'M 24,52 L 24,34 L 98,34 L 98,52'
  stroke-width 6 fill '$AMBER'
  path 'M 12,104 L 30,58 L 124,58 L 106,104 Z'
"

# A disk: body, shutter, label with lines.
DISK="
  stroke '$INK' stroke-width 6 stroke-linejoin round
  fill '$BLUE'
  path 'M 14,14 L 100,14 L 114,28 L 114,114 L 14,114 Z'
  fill '$PAPER_SHADE'
  rectangle 36,14 88,46
  fill '$INK' stroke none
  rectangle 68,20 80,40
  stroke '$INK' stroke-width 6 fill '$PAPER'
  rectangle 28,64 100,114
  stroke '$GREY' stroke-width 5
  line 40,80 88,80
  line 40,96 88,96
"

# A sheet with its corner folded and a few text lines.
sheet() {  # x offset
  local x=$1
  echo "
  stroke '$INK' stroke-width 6 stroke-linejoin round fill '$PAPER'
  path 'M $((x + 0)),10 L $((x + 50)),10 L $((x + 72)),32 L $((x + 72)),118 L $((x + 0)),118 Z'
  fill '$PAPER_SHADE'
  path 'M $((x + 50)),10 L $((x + 50)),32 L $((x + 72)),32 Z'
  stroke '$BLUE' stroke-width 6 stroke-linecap round
  line $((x + 14)),50 $((x + 58)),50
  line $((x + 14)),68 $((x + 58)),68
  line $((x + 14)),86 $((x + 58)),86
  line $((x + 14)),104 $((x + 44)),104
  "
}

# A sheet on the right and a green arrow coming into it from the left.
IMPORT="
  $(sheet 50)
  stroke '$GREEN_DARK' stroke-width 6 stroke-linejoin round fill '$GREEN'
  path 'M 6,60 L 46,60 L 46,42 L 80,76 L 46,110 L 46,92 L 6,92 Z'
"

# A magnifier: lens with a highlight, ring and handle.
MAGNIFIER="
  stroke '$INK' stroke-width 20 stroke-linecap round
  line 76,76 114,114
  stroke '$WOOD' stroke-width 10
  line 80,80 112,112
  stroke '$INK' stroke-width 8 fill '$BLUE_LIGHT'
  circle 52,52 52,12
  stroke none fill '$PAPER'
  path 'M 30,46 A 24,24 0 0,1 50,28 L 50,36 A 16,16 0 0,0 38,48 Z'
"

# The magnifier with a small green plus: a new search.
NEWSEARCH="
  translate 6,8 scale 0.9,0.9
  $MAGNIFIER
  scale 1.111111,1.111111 translate -6,-8
  stroke '$GREEN_DARK' stroke-width 6 fill '$GREEN'
  path 'M 84,4 L 104,4 L 104,24 L 124,24 L 124,44 L 104,44 L 104,64 L 84,64 L 84,44 L 64,44 L 64,24 L 84,24 Z'
"

# A curved arrow turning back to the left: a top stroke, a half turn on the
# right and a bottom stroke. ImageMagick closes a stroked open path, so the
# turn is sampled into a polyline.
UNDO_LINE="48,40 $(awk 'BEGIN {
  for (i = 0; i <= 24; i++) {
    a = -1.5707963 + 3.1415926 * i / 24
    printf "%.2f,%.2f ", 80 + 32 * cos(a), 72 + 32 * sin(a)
  }
}') 36,104"
UNDO="
  fill none stroke '$INK' stroke-width 26 stroke-linecap round stroke-linejoin round
  polyline $UNDO_LINE
  stroke '$BLUE' stroke-width 14
  polyline $UNDO_LINE
  stroke '$INK' stroke-width 6 stroke-linejoin round fill '$BLUE'
  path 'M 58,8 L 10,40 L 58,72 Z'
"

# An i in a circle.
ABOUT="
  stroke '$BLUE_DARK' stroke-width 6 fill '$BLUE'
  circle 64,64 64,6
  stroke none fill '$PAPER'
  circle 64,36 64,25
  roundrectangle 54,52 74,102 6,6
  rectangle 46,52 74,60
  rectangle 46,94 82,102
"

# A door left ajar and an arrow leaving through it.
EXIT="
  stroke '$INK' stroke-width 6 stroke-linejoin round fill '$PAPER_SHADE'
  rectangle 14,10 74,118
  fill '$WOOD'
  path 'M 14,10 L 50,22 L 50,124 L 14,118 Z'
  fill '$AMBER' stroke none
  circle 42,70 42,64
  stroke '$RED_DARK' stroke-width 6 stroke-linejoin round fill '$RED'
  path 'M 58,52 L 90,52 L 90,34 L 124,64 L 90,94 L 90,76 L 58,76 Z'
"

# A check mark.
CHECK="
  fill none stroke '$GREEN_DARK' stroke-width 30 stroke-linecap round stroke-linejoin round
  polyline 18,66 50,98 110,28
  stroke '$GREEN' stroke-width 18
  polyline 18,66 50,98 110,28
"

# A red disc with a white cross.
CANCEL="
  stroke '$RED_DARK' stroke-width 6 fill '$RED'
  circle 64,64 64,6
  stroke '$PAPER' stroke-width 16 stroke-linecap round
  line 42,42 86,86
  line 86,42 42,86
"

# A small cross on a rounded tile, clear on black and on a light hover.
CLOSE="
  stroke '$INK' stroke-width 8 fill '$GREY'
  roundrectangle 6,6 122,122 24,24
  stroke '$PAPER' stroke-width 22 stroke-linecap round
  line 38,38 90,90
  line 90,38 38,90
"

# The program icon: a sheet holding a table of strings and a pencil.
ICON="
  stroke '$INK' stroke-width 5 stroke-linejoin round fill '$PAPER'
  path 'M 14,6 L 82,6 L 108,32 L 108,122 L 14,122 Z'
  fill '$PAPER_SHADE'
  path 'M 82,6 L 82,32 L 108,32 Z'
  stroke none fill '$BLUE'
  rectangle 22,38 100,52
  fill '$BLUE_LIGHT'
  rectangle 22,52 40,110
  stroke '$GREY' stroke-width 2.5
  line 22,66 100,66
  line 22,80 100,80
  line 22,94 100,94
  line 40,38 40,110
  line 58,38 58,110
  stroke '$INK' stroke-width 3 fill none
  rectangle 22,38 100,110
  stroke '$INK' stroke-width 5 stroke-linejoin round fill '$AMBER'
  path 'M 70,116 L 110,60 L 124,70 L 84,126 L 66,128 Z'
  fill '$RED'
  path 'M 104,68 L 110,60 L 124,70 L 118,78 Z'
  fill '$INK'
  path 'M 66,128 L 68,120 L 74,124 Z'
"

# --- toolbar and window glyphs -------------------------------------------------

glyph open.png 32 "$FOLDER"
glyph save.png 32 "$DISK"
glyph import.png 32 "$IMPORT"
glyph search.png 32 "$MAGNIFIER"
glyph undo.png 32 "$UNDO"
glyph about.png 32 "$ABOUT"
glyph exit.png 32 "$EXIT"
glyph validate.png 32 "$CHECK"
glyph close16.png 16 "$CLOSE"
glyph icon.png 64 "$ICON"

glyph btn_search.png 24 "$MAGNIFIER"
glyph btn_newsearch.png 24 "$NEWSEARCH"
glyph btn_exit.png 24 "$EXIT"
glyph btn_import.png 24 "$IMPORT"
glyph btn_cancel.png 24 "$CANCEL"

# --- logo: 217 x 78 GIF ----------------------------------------------------------

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

glyph "$TMP/logo-icon.png" 56 "$ICON"
"$CONVERT" -size 78x217 gradient:'#ffffff'-'#d6e2f1' -rotate -90 \
  "$TMP/logo-icon.png" -geometry +8+11 -composite \
  -fill "$BLUE_DARK" -stroke "$BLUE_DARK" -strokewidth 0.5 \
  -font "$SANS_BOLD" -pointsize 21 -annotate +70+38 'DarvelEditor' \
  -stroke none -fill "$AMBER_DARK" -draw 'rectangle 70,45 208,47' \
  -fill "$INK" -font "$SANS_ITALIC" -pointsize 12 -annotate +70+63 'def file editor  v2.1' \
  +dither -colors 128 -strip "GIF:logo.gif"

# --- splash: 531 x 378 baseline JPEG --------------------------------------------------
# A dark blue board with a faint table of strings behind the name, an amber
# rule and a flat 8-pixel frame (whole 8 x 8 blocks, so it decodes to one
# colour at the corners).

SPLASH_W=531
SPLASH_H=378
FRAME='#14233a'

# The faint table: header band, first column, row lines and a few rows.
TABLE_TOP=190
ROW_H=22
TABLE_ROWS=5
TABLE_BOTTOM=$((TABLE_TOP + ROW_H * (TABLE_ROWS + 1)))
ROWS=""
for ((r = 1; r <= TABLE_ROWS; r++)); do
  y=$((TABLE_TOP + ROW_H * r))
  ROWS+=" line 40,$y 491,$y"
done
TABLE="
  fill '#ffffff14' stroke none
  rectangle 40,$TABLE_TOP 491,$((TABLE_TOP + ROW_H))
  fill '#ffffff0a'
  rectangle 40,$((TABLE_TOP + ROW_H)) 100,$TABLE_BOTTOM
  fill none stroke '#ffffff26' stroke-width 1
  rectangle 40,$TABLE_TOP 491,$TABLE_BOTTOM
  line 100,$TABLE_TOP 100,$TABLE_BOTTOM
  line 172,$TABLE_TOP 172,$TABLE_BOTTOM
  line 244,$TABLE_TOP 244,$TABLE_BOTTOM
  $ROWS
"
# Cell texts: number, id, position, text.
CELLS=(
  'StringNo' 'StringID' 'StringPos' 'String Text'
  '1' '1001' '48' 'Welcome aboard'
  '2' '1002' '63' 'Open the gate'
  '3' '1010' '77' 'The road is closed'
  '4' '2001' '96' 'Press any key...'
  '5' '9999' '113' 'EndOfFile!'
)
COLUMN_X=(46 106 178 250)
CELL_ARGS=()
for ((i = 0; i < ${#CELLS[@]}; i++)); do
  r=$((i / 4)) c=$((i % 4))
  CELL_ARGS+=(-annotate "+${COLUMN_X[$c]}+$((TABLE_TOP + ROW_H * r + 16))" "${CELLS[$i]}")
done

glyph "$TMP/splash-icon.png" 120 "$ICON"
"$CONVERT" -size "${SPLASH_H}x${SPLASH_W}" gradient:'#2a5a96'-'#0c1a30' -rotate -90 \
  \( -size "${SPLASH_W}x${SPLASH_H}" radial-gradient:'#ffffff38'-'#ffffff00' \) -compose over -composite \
  -draw "$TABLE" \
  -fill '#ffffff55' -font "$SANS" -pointsize 12 "${CELL_ARGS[@]}" \
  "$TMP/splash-icon.png" -geometry +44+48 -composite \
  -fill white -font "$SANS_BOLD" -pointsize 50 -annotate +180+108 'DarvelEditor' \
  -fill "$AMBER" -draw 'rectangle 182,124 490,128' \
  -fill '#c9d8ec' -font "$SANS" -pointsize 19 -annotate +182+158 'def file editor' \
  -fill "$AMBER" -font "$SANS_BOLD" -pointsize 28 -annotate +420+160 'v2.1' \
  -fill '#9fb3cf' -font "$SANS_ITALIC" -pointsize 13 \
  -annotate +40+354 'open  -  edit  -  search  -  import  -  save as' \
  -fill none -stroke "$FRAME" -strokewidth 8 -draw "rectangle 4,4 $((SPLASH_W - 5)),$((SPLASH_H - 5))" \
  -stroke "$AMBER" -strokewidth 1 -draw "rectangle 9,9 $((SPLASH_W - 10)),$((SPLASH_H - 10))" \
  -strip -interlace none -sampling-factor 1x1 -quality 92 "JPEG:splash.jpg"

echo "pictures written to $(pwd)"
