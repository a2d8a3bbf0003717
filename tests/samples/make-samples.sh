#!/usr/bin/env bash
# Regenerates the carving sample corpus in tests/samples/carving/ with Debian's
# own tools, and its manifest. The samples are committed, so that building and
# testing need none of these tools; run this again only to change the corpus.
#   pictures: imagemagick, libjpeg-turbo-progs; JPEG thumbnails: libimage-exiftool-perl;
#   EMF: pstoedit (with libemf1 and ghostscript), inkscape, libreoffice-draw-nogui
# Manifest columns (tab-separated): file, raw type id, folder the carved file lands in, carved size.
# The carved size is the sample's own size: every sample ends where its format's
# structure says it ends, so the carved file must equal the whole sample.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/carving
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

im=/usr/bin/convert

# JPEG: JFIF baseline, progressive, Exif with an embedded thumbnail (the
# thumbnail is a complete JPEG of its own inside the APP1 segment).
$im -seed 7 -size 320x240 plasma:fractal -quality 90 "$out/plain.jpg"
$im -size 256x192 gradient:navy-orange -swirl 120 -interlace JPEG -quality 85 "$out/progressive.jpg"
$im -seed 11 -size 400x300 plasma:red-blue -quality 88 exif.jpg
$im exif.jpg -thumbnail 160x120 -quality 70 thumb.jpg
exiftool -q -overwrite_original -Make=Varnis -Model=Sample "-ThumbnailImage<=thumb.jpg" exif.jpg
cp exif.jpg "$out/exif-thumbnail.jpg"
# A restart-marker JPEG: FF D0..D7 inside the scan data must not end the file.
$im -seed 5 -size 200x150 plasma:green-yellow ppm:restart.ppm
cjpeg -quality 80 -restart 1 -outfile "$out/restart.jpg" restart.ppm

# PNG: truecolour and palette.
$im -seed 3 -size 96x72 plasma:fractal -define png:exclude-chunk=date,time "$out/plasma.png"
$im -size 128x128 gradient:white-purple -colors 16 -define png:exclude-chunk=date,time PNG8:"$out/palette.png"

# GIF: static with a 256-entry global colour table, animated with several frames.
$im -seed 9 -size 160x120 plasma:fractal -colors 256 "$out/static.gif"
for i in 0 1 2 3 4 5; do
  $im -size 96x96 xc:white -fill "hsl($((i * 60)),80%,50%)" -draw "circle 48,48 48,$((10 + i * 6))" "f$i.gif"
done
$im -delay 10 -loop 0 f0.gif f1.gif f2.gif f3.gif f4.gif f5.gif "$out/animated.gif"

# EMF: PostScript drawings converted by pstoedit's metafile driver.
cat > shapes.ps <<'PS'
%!PS
/Helvetica findfont 18 scalefont setfont
0 1 59 {
  /i exch def
  i 7 mul 360 mod 360 div 0.8 0.9 sethsbcolor
  newpath 300 400 moveto
  i 6 mul cos 250 mul 300 add i 6 mul sin 250 mul 400 add lineto
  i 6 mul 3 add cos 250 mul 300 add i 6 mul 3 add sin 250 mul 400 add lineto
  closepath fill
} for
0 setgray 40 60 moveto (Varnis carving sample) show
showpage
PS
pstoedit -q -f emf shapes.ps "$out/shapes.emf" 2>/dev/null
cat > lines.ps <<'PS'
%!PS
1 setlinewidth
0 1 39 { /i exch def i 40 div 0 1 i 40 div sub setrgbcolor
  newpath 20 i 15 mul 20 add moveto 580 i 15 mul 20 add lineto stroke } for
showpage
PS
pstoedit -q -f "emf:-OO" lines.ps "$out/lines.emf" 2>/dev/null
# The same vector drawing exported by Inkscape and by LibreOffice Draw (which adds EMF+ comment records).
cat > drawing.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">
<rect x="10" y="10" width="120" height="80" fill="#3366cc"/>
<circle cx="200" cy="100" r="60" fill="none" stroke="#cc3333" stroke-width="6"/>
<path d="M 10 190 C 80 120 160 220 290 150" stroke="green" stroke-width="4" fill="none"/>
<text x="20" y="140" font-size="20">Varnis</text>
</svg>
SVG
inkscape drawing.svg --export-type=emf --export-filename="$out/inkscape.emf" >/dev/null 2>&1
mkdir -p lo-home
HOME=$work/lo-home soffice --headless --convert-to emf --outdir lo drawing.svg >/dev/null 2>&1
cp lo/drawing.emf "$out/libreoffice.emf"

{
  printf '# file\ttype\tfolder\tsize\n'
  for f in plain.jpg progressive.jpg exif-thumbnail.jpg restart.jpg; do printf '%s\t0\tJPG Files\t%s\n' "$f" "$(stat -c %s "$out/$f")"; done
  for f in plasma.png palette.png; do printf '%s\t3\tPNG Files\t%s\n' "$f" "$(stat -c %s "$out/$f")"; done
  for f in static.gif animated.gif; do printf '%s\t1\tGIF Files\t%s\n' "$f" "$(stat -c %s "$out/$f")"; done
  for f in shapes.emf lines.emf inkscape.emf libreoffice.emf; do printf '%s\t21\tEMF Files\t%s\n' "$f" "$(stat -c %s "$out/$f")"; done
} > "$out/manifest.txt"
