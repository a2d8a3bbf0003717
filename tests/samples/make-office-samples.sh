#!/usr/bin/env bash
# Regenerates the OLE2 document samples in tests/samples/office/ with LibreOffice
# (libreoffice-writer-nogui, -calc-nogui, -impress-nogui). The samples are
# committed: installing LibreOffice takes minutes, and building and testing need
# none of it. LibreOffice leaves free sectors inside its documents, so their
# length is not the count of used allocation entries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/office
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
export HOME=$work/home
python3 - <<'PY'
import random
r = random.Random(17)
with open("letter.txt", "w") as f:
    for i in range(300):
        f.write("Paragraph %d: %s\n" % (i, " ".join("w%d" % r.randint(0, 9999) for _ in range(30))))
with open("table.csv", "w") as f:
    for i in range(400):
        f.write(",".join(str(r.randint(0, 99999)) for _ in range(12)) + "\n")
PY
cat > slides.fodp <<'X'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="one"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Carving sample, slide one</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="two"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Slide two with more text</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body></office:document>
X
soffice --headless --convert-to doc --outdir lo letter.txt >/dev/null 2>&1
soffice --headless --convert-to xls --outdir lo table.csv >/dev/null 2>&1
soffice --headless --convert-to ppt --outdir lo slides.fodp >/dev/null 2>&1
cp lo/letter.doc lo/table.xls lo/slides.ppt "$out"/
