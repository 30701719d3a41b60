#!/usr/bin/env bash
# Regenerates the setup program's artwork in the folder this script lives in:
#   logo.jpg     300x103  product wordmark, version badge and subtitle
#   kurulum.jpg  111x34   the word "Kurulum"
#   zemrid.ico   16, 24, 32, 48 and 256 px application icon
#
# Needs only Debian packages:
#   apt-get install imagemagick fonts-dejavu-core fonts-dejavu-extra
# fonts-dejavu-extra is required: the Serif Bold Italic and Sans ExtraLight
# faces used here are not in fonts-dejavu-core.
#
# Fonts are given by file path, not family name, so fontconfig cannot swap
# them. Metadata is stripped and JPEG settings are fixed so that reruns with
# the same ImageMagick and FreeType give identical files.
set -euo pipefail

out=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fontdir=/usr/share/fonts/truetype/dejavu

font_sans=$fontdir/DejaVuSans.ttf                 # fonts-dejavu-core
font_sans_bold=$fontdir/DejaVuSans-Bold.ttf       # fonts-dejavu-core
font_light=$fontdir/DejaVuSans-ExtraLight.ttf     # fonts-dejavu-extra
font_script=$fontdir/DejaVuSerif-BoldItalic.ttf   # fonts-dejavu-extra

missing=0
for f in "$font_sans" "$font_sans_bold" "$font_light" "$font_script"; do
    if [[ ! -r $f ]]; then
        echo "make-art.sh: font file missing: $f" >&2
        missing=1
    fi
done
if (( missing )); then
    echo "make-art.sh: install the fonts with:" >&2
    echo "    apt-get install fonts-dejavu-core fonts-dejavu-extra" >&2
    exit 1
fi
if ! command -v convert >/dev/null || ! command -v identify >/dev/null; then
    echo "make-art.sh: ImageMagick missing; install it with: apt-get install imagemagick" >&2
    exit 1
fi

# One thread: keeps resampling results independent of the core count.
export MAGICK_THREAD_LIMIT=1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Colours shared by all pieces; the blue matches the setup window's labels.
blue='#1E5AA8'
deep_blue='#0B3F8F'
silver='#B4BFCC'
badge_grey='#8A9099'

# JPEG settings: 4:4:4 keeps thin coloured text crisp.
jpeg_opts=(-strip -colorspace sRGB -type TrueColor -sampling-factor 1x1
           -quality 92 -define jpeg:dct-method=int -define jpeg:optimize-coding=true)

size_of() { identify -format '%w %h\n' "$1"; }

# ---------------------------------------------------------------- logo.jpg
# Wordmark: glyph coverage used as the alpha of a silver-to-blue gradient.
convert -background none -fill black -font "$font_script" -pointsize 49 \
        label:'Zemrid-1' -trim +repage "$tmp/word-mask.png"
read -r ww wh < <(size_of "$tmp/word-mask.png")
# Two stops so the lower half is solid blue and the top stays readable.
top_h=$((wh * 11 / 20))
convert -size "${ww}x${top_h}" "gradient:${silver}-${blue}" \
        -size "${ww}x$((wh - top_h))" "gradient:${blue}-${deep_blue}" -append \
        \( "$tmp/word-mask.png" -alpha extract \) -alpha off \
        -compose CopyOpacity -composite "$tmp/word.png"
# Soft drop shadow: gives the pale silver tops an edge against white.
convert "$tmp/word-mask.png" -channel A -evaluate multiply 0.22 +channel \
        -background none -bordercolor none -border 3 -blur 0x1.2 "$tmp/shadow.png"

# Subtitle in the plain face used for the setup window's labels.
convert -background none -fill "$blue" -font "$font_sans" -pointsize 15 \
        label:'Kuran araştırma sistemi' -trim +repage "$tmp/sub.png"
read -r _ sh < <(size_of "$tmp/sub.png")

# Version badge: rounded grey tag with white text.
bw=34 bh=17
# The shape is drawn 4x larger and box-averaged down for exact coverage edges.
convert -size "$((bw * 4))x$((bh * 4))" xc:none -fill "$badge_grey" \
        -draw "roundrectangle 0,0 $((bw * 4 - 1)),$((bh * 4 - 1)) 16,16" -scale 25% \
        -fill white -font "$font_sans_bold" -pointsize 10 \
        -gravity center -annotate +0+0 'v2.0' "$tmp/badge.png"

# Layout: badge, gap, wordmark on one row; subtitle under the wordmark.
W=300 H=103
gap_row=11
block_h=$((wh + gap_row + sh))
wy=$(((H - block_h) / 2))
wx=$((W - 6 - ww))
sx=$((wx + 2))           # under the foot of the slanted Z
sy=$((wy + wh + gap_row))
bx=4
by=$((wy + wh - bh))

convert -size "${W}x${H}" xc:white \
        "$tmp/shadow.png" -geometry "+$((wx - 3 + 1))+$((wy - 3 + 2))" -composite \
        "$tmp/word.png" -geometry "+${wx}+${wy}" -composite \
        "$tmp/badge.png" -geometry "+${bx}+${by}" -composite \
        "$tmp/sub.png" -geometry "+${sx}+${sy}" -composite \
        "${jpeg_opts[@]}" "$out/logo.jpg"

# ------------------------------------------------------------- kurulum.jpg
# Trimmed glyph box centred, so the margins are even whatever the font's
# ascent and descent are.
convert -background white -fill black -font "$font_light" -pointsize 27 \
        label:'Kurulum' -trim +repage "$tmp/kurulum.png"
convert -size 111x34 xc:white "$tmp/kurulum.png" -gravity center -composite \
        "${jpeg_opts[@]}" "$out/kurulum.jpg"

# -------------------------------------------------------------- zemrid.ico
# A slanted "Z" on a blue rounded square. Each size has its own hand-tuned
# geometry (in output pixels, edges on whole pixels where it matters) so the
# small sizes stay sharp instead of being shrunk from the large one.
# Shapes are drawn 8x larger and box-averaged down: exact coverage
# anti-aliasing without ImageMagick's polygon fringe.
ss=8
icon_top='#3773C4'
icon_bottom='#0B3F8F'
icon_edge='#093172'
z_top='#FFFFFF'
z_bottom='#D3DCE8'
icon() {
    local size=$1 radius=$2 x0=$3 y0=$4 x1=$5 y1=$6 bar=$7 diag=$8 shear=$9 drop=${10}
    local big=$((size * ss)) r=$((radius * ss)) e=$ss zpoly
    # Z outline: top bar, diagonal, bottom bar; the shear slants it like the
    # wordmark, keeping the bars' horizontal edges on the pixel grid.
    zpoly=$(awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" -v t="$bar" \
                -v d="$diag" -v s="$shear" -v k="$ss" 'BEGIN {
        n = split(x0" "y0" "x1" "y0" "x1" "y0+t" "x0+d" "y1-t" "x1" "y1-t" " \
                  x1" "y1" "x0" "y1" "x0" "y1-t" "x1-d" "y0+t" "x0" "y0+t, v, " ")
        for (i = 1; i < n; i += 2) {
            x = v[i] + s * (0.5 - (v[i+1] - y0) / (y1 - y0))
            printf "%s%.3f,%.3f", (i > 1 ? " " : ""), x * k - 0.5, v[i+1] * k - 0.5
        }
    }')
    # Layers, bottom up: dark 1 px rim (keeps the shape on dark taskbars),
    # gradient face, optional soft shadow of the Z, the Z itself.
    convert -size "${big}x${big}" xc:black -fill white -draw "polygon $zpoly" \
            "$tmp/zmask.png"
    convert -size "${big}x${big}" \
            \( xc:black -fill white -draw "roundrectangle 0,0 $((big - 1)),$((big - 1)) $r,$r" \
               -background "$icon_edge" -alpha shape \) \
            \( "gradient:${icon_top}-${icon_bottom}" \
               \( xc:black -fill white \
                  -draw "roundrectangle $e,$e $((big - 1 - e)),$((big - 1 - e)) $((r - e)),$((r - e))" \) \
               -alpha off -compose CopyOpacity -composite \) \
            -compose Over -composite "$tmp/icon-face.png"
    if [[ $drop != 0 ]]; then
        # The Z mask moved down and blurred, dark blue at 45 %.
        convert "$tmp/icon-face.png" \
                \( "$tmp/zmask.png" -background "$icon_edge" -alpha shape \
                   -channel A -evaluate multiply 0.45 +channel \
                   -roll "+0+$((drop * ss))" -blur "0x$((drop * ss))" \) \
                -compose Over -composite "$tmp/icon-face.png"
    fi
    convert "$tmp/icon-face.png" \
            \( -size "${big}x${big}" "gradient:${z_top}-${z_bottom}" \
               "$tmp/zmask.png" -alpha off -compose CopyOpacity -composite \) \
            -compose Over -composite -scale "${size}x${size}" "$tmp/icon-$size.png"
}
#    size radius  x0  y0   x1   y1  bar diag shear drop
icon   16   3     3.5  3  12.5  13   2   2.8  1.5   0
icon   24   4     5    4  19    20   3   4    2     0
icon   32   6     7    6  25    26   4   5.2  3     0
icon   48   9    10    9  38    39   6   8    4     1
icon  256  48    58   48 198   208  30  40   22     4
# PNG chunks with dates would make every run differ.
convert "$tmp"/icon-{16,24,32,48,256}.png -strip -depth 8 \
        -define png:exclude-chunks=date,time "$out/zemrid.ico"
