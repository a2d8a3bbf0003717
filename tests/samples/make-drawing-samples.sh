#!/usr/bin/env bash
# Regenerates the committed samples of tests/samples/drawing/ that need a tool
# the test machines do not install: an SVG picture saved by Inkscape (its root
# start tag is "<svg" followed by a line break) and a PDF exported from it by
# LibreOffice Draw (libreoffice-draw-nogui). Every other sample of the movie,
# archive and document carving tests is made at test time by
# tests/fixtures/make-carving-formats.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/drawing
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cat > "$work/in.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect x="10" y="10" width="100" height="60" fill="teal"/><circle cx="60" cy="40" r="20" fill="orange"/><text x="12" y="76" font-size="9">carving</text></svg>
SVG
HOME=$work inkscape --export-plain-svg --export-filename="$out/inkscape.svg" "$work/in.svg"
HOME=$work soffice --headless --convert-to pdf --outdir "$work" "$work/in.svg"
cp "$work/in.pdf" "$out/libreoffice.pdf"
