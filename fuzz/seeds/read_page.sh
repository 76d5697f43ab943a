#!/usr/bin/env bash
# Seeds for fuzz_read_page: the files open_document.sh makes (the driver's own, img2pdf,
# tiff2pdf, Ghostscript, mutool, qpdf and RC4 versions), and ImageMagick files of every
# compression it writes, pages that draw forms and inline images in several orders (content
# stored plain and through ASCII85 over Flate), and colour_codecs.py's pages of CMYK, 16-bit,
# JPEG 2000, JBIG2 with globals and codecs behind other filters. Missing tools only mean fewer
# seeds.
#   read_page.sh FOLDER [BIN]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/open_document.sh" "$@"
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
if command -v convert >/dev/null 2>&1; then
  # ImageMagick's PDF writer dates its files: the dates and its random document ID are fixed.
  fix() { perl -0pi -e 's{/(CreationDate|ModDate) \(D:[^)]*\)}{"/$1 (D:" . ("0" x (length($&) - length($1) - 6)) . ")"}ge;
                        s{<x:CreateDate>[^<]*<}{"<x:CreateDate>" . ("0" x (length($&) - 15)) . "<"}ge' "$1"; }
  convert -size 12x9 gradient:red-blue rgb.ppm 2>/dev/null
  for compression in None RLE LZW Zip JPEG Group4; do
    convert rgb.ppm -compress "$compression" "$out/im-$compression.pdf" 2>/dev/null && fix "$out/im-$compression.pdf"
  done
  convert rgb.ppm -colors 4 -type Palette -compress Zip "$out/im-palette.pdf" 2>/dev/null && fix "$out/im-palette.pdf"
fi
# Forms (nested, with resources of their own or not) and inline images drawn among image
# XObjects in several orders; the offsets of the cross-reference table computed as written.
/usr/bin/python3 - "$out" <<'PYTHON' || true
import base64, sys, zlib
out = sys.argv[1]
def chained(text):
    return b'/Filter [/ASCII85Decode /FlateDecode] ', base64.a85encode(zlib.compress(text)) + b'~>'
def write(name, contents, packed):
    gray = bytes((x * 37 + y * 11) % 256 for y in range(4) for x in range(6))
    inline = b'BI /W 6 /H 4 /BPC 8 /CS /G ID\n' + gray + b'\nEI'
    objects = {
        1: b'<< /Type /Catalog /Pages 2 0 R >>',
        2: b'<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>',
        3: b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 /Contents [4 0 R 8 0 R] '
           b'/Resources << /XObject << /Im0 5 0 R /Fm0 6 0 R >> >> >>',
        9: b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 10 0 R '
           b'/Resources << /XObject << /Im0 5 0 R /Fm0 6 0 R >> >> >>',
    }
    streams = {
        4: contents[0],
        5: (b'/Type /XObject /Subtype /Image /Width 6 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray ', gray),
        6: (b'/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [0 1 -1 0 1 0] '
            b'/Resources << /XObject << /Inner 7 0 R /Im0 5 0 R >> >> ', b'q /Inner Do Q ' + inline + b' /Im0 Do'),
        7: (b'/Type /XObject /Subtype /Form /BBox [0 0 1 1] ', b'q 0.5 0 0 0.5 0 0 cm ' + inline + b' Q'),
        8: contents[1],
        10: contents[2],
    }
    for number in list(streams):
        entries, data = streams[number]
        if packed and number in (4, 6, 8, 10):
            more, data = chained(data)
            entries += more
        objects[number] = b'<< ' + entries + b'/Length %d >>\nstream\n' % len(data) + data + b'\nendstream'
    body, offsets = bytearray(b'%PDF-1.4\n'), {}
    for number in sorted(objects):
        offsets[number] = len(body)
        body += b'%d 0 obj\n' % number + objects[number] + b'\nendobj\n'
    xref = len(body)
    body += b'xref\n0 %d\n0000000000 65535 f \n' % (max(objects) + 1)
    for number in range(1, max(objects) + 1):
        body += b'%010d 00000 n \n' % offsets[number] if number in offsets else b'0000000000 65535 f \n'
    body += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (max(objects) + 1, xref)
    open(out + '/' + name, 'wb').write(body)
gray = bytes((x * 37 + y * 11) % 256 for y in range(4) for x in range(6))
inline = b'BI /W 6 /H 4 /BPC 8 /CS /G ID\n' + gray + b'\nEI'
orders = {
    'form-inline-image': (b'q 100 0 0 50 0 0 cm /Fm0 Do Q', b'q 50 0 0 50 100 0 cm ' + inline + b' /Im0 Do Q',
                          b'q 0 100 -200 0 200 0 cm ' + inline + b' Q'),
    'inline-image-form': (b'q 1 0 0 1 10 10 cm 60 0 0 40 0 0 cm ' + inline + b' Q q',
                          b' 100 0 0 50 0 0 cm /Im0 Do /Fm0 Do Q', b'q -100 0 0 -50 100 50 cm /Fm0 Do /Im0 Do Q'),
    'image-form-form': (b'q 200 0 0 100 0 0 cm /Im0 Do', b' /Fm0 Do /Fm0 Do Q', b'BT ET'),
}
for name, contents in orders.items():
    write('drawn-' + name + '.pdf', [(b'', text) for text in contents], False)
    write('drawn-' + name + '-chained.pdf', [(b'', text) for text in contents], True)
PYTHON
# CMYK, 16-bit, JPEG 2000 and JBIG2 pages and wrapped codecs, over codec files the tools make.
have() { command -v "$1" >/dev/null 2>&1; }
codecs=()
if have convert; then
  convert -size 16x12 gradient:red-blue -colorspace CMYK -quality 80 cmyk.jpg 2>/dev/null
  convert -size 16x12 gradient:red-blue -quality 80 rgb.jpg 2>/dev/null
  have opj_compress && convert -size 16x12 gradient:red-blue rgb16x12.ppm 2>/dev/null &&
    opj_compress -i rgb16x12.ppm -o rgb.jp2 -n 2 >/dev/null 2>&1
  # libtiff's Group 4 coding of a bilevel picture in one strip: the data of a JBIG2 MMR region.
  if have tiffcp && have tiffinfo &&
      convert -size 16x12 pattern:checkerboard -monochrome -compress Group4 g4.tif 2>/dev/null &&
      tiffcp -c g4 -r 1000 g4.tif strip.tif 2>/dev/null; then
    read -r offset count < <(tiffinfo -s strip.tif 2>/dev/null | sed -n 's/^ *0: \[ *\([0-9]*\), *\([0-9]*\)\]/\1 \2/p')
    [[ -n "${count:-}" ]] && tail -c +"$((offset + 1))" strip.tif | head -c "$count" > g4.strip
  fi
  codecs=(cmyk.jpg rgb.jpg rgb.jp2 g4.strip)
fi
/usr/bin/python3 "$here/colour_codecs.py" "$out" "${codecs[@]}" || true
exit 0
