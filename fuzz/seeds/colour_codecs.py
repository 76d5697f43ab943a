#!/usr/bin/env python3
"""Pages of the colours and codecs a scan holds, for the read_page seeds.

DeviceCMYK as Flate samples and as a JPEG with an inverting /Decode, an Indexed space over CMYK,
16-bit RGB samples, JPEG 2000 pages (one without /ColorSpace), JBIG2 pages (one MMR generic region) with the page
information in /JBIG2Globals and a comment there, and codecs behind other filters:
[/FlateDecode /DCTDecode], [/ASCIIHexDecode /JPXDecode] and [/ASCII85Decode /FlateDecode
/JBIG2Decode] with Flate globals.

    colour_codecs.py FOLDER [CMYK.jpg RGB.jpg IMAGE.jp2 G4-STRIP]

The codec files come from the tools (ImageMagick, opj_compress, libtiff's Group 4 strip of a
bilevel picture of 16 x 12); a missing or empty one leaves out its pages. Every run writes the
same bytes.
"""
import base64
import binascii
import os
import struct
import sys
import zlib


def pdf(image_entries, image_data, width, height, extra=()):
    """One page drawing one image (object 4); extra objects from 6 on."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 4 0 R >> >>"
        b" /Contents 5 0 R >>" % (width, height),
        stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d " % (width, height) + image_entries, image_data),
        stream(b"", b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (width, height)),
    ] + list(extra)
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    table = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, table)
    return bytes(out)


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def segment(number, kind, page, data):
    return struct.pack(">IBBBI", number, kind, 0, page, len(data)) + data


def page_information(number, width, height):
    return segment(number, 48, 1, struct.pack(">IIIIBH", width, height, 0, 0, 0, 0))


def mmr_region(number, width, height, mmr):
    return segment(number, 39, 1, struct.pack(">IIIIBB", width, height, 0, 0, 0, 1) + mmr)


def read(path):
    if not path or not os.path.isfile(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def main():
    folder = sys.argv[1]
    cmyk_jpeg, rgb_jpeg, jpx, mmr = (read(p) for p in (sys.argv[2:6] + [""] * 4)[:4])
    files = {}
    cmyk = bytes((x * 17 + y * 5 + k * 60) % 256 for y in range(12) for x in range(16) for k in range(4))
    files["cmyk-flate.pdf"] = pdf(b"/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /FlateDecode",
                                  zlib.compress(cmyk, 9), 16, 12)
    files["cmyk-inverted-none.pdf"] = pdf(b"/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0]",
                                          cmyk, 16, 12)
    lookup = binascii.hexlify(bytes(range(0, 256, 16))).upper()
    files["indexed-cmyk.pdf"] = pdf(b"/ColorSpace [/Indexed /DeviceCMYK 3 <" + lookup + b">] /BitsPerComponent 2"
                                    b" /Filter /FlateDecode", zlib.compress(bytes(range(48)), 9), 16, 12)
    rgb16 = b"".join(struct.pack(">H", (x * 4099 + y * 257 + k * 12345) % 65536)
                     for y in range(12) for x in range(16) for k in range(3))
    files["rgb16.pdf"] = pdf(b"/ColorSpace /DeviceRGB /BitsPerComponent 16", rgb16, 16, 12)
    if cmyk_jpeg:
        files["cmyk-jpeg.pdf"] = pdf(b"/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0]"
                                     b" /Filter /DCTDecode", cmyk_jpeg, 16, 12)
    if rgb_jpeg:
        files["flate-dct.pdf"] = pdf(b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
                                     zlib.compress(rgb_jpeg, 9), 16, 12)
    if jpx:
        files["jpx.pdf"] = pdf(b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode", jpx, 16, 12)
        files["asciihex-jpx.pdf"] = pdf(b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/ASCIIHexDecode /JPXDecode]",
                                        binascii.hexlify(jpx) + b">", 16, 12)
        # JPEG 2000 may leave the colour space and bit depth to the codestream.
        files["jpx-own-colour.pdf"] = pdf(b"/Filter /JPXDecode", jpx, 16, 12)
    if mmr:
        globals_stream = stream(b"", page_information(0, 16, 12))
        page = mmr_region(1, 16, 12, mmr) + segment(2, 49, 1, b"")
        files["jbig2-globals.pdf"] = pdf(b"/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"
                                         b" /DecodeParms << /JBIG2Globals 6 0 R >>", page, 16, 12, [globals_stream])
        comment = segment(0, 62, 0, struct.pack(">I", 0x20000000) + b"Title\0seed\0\0")
        whole = page_information(1, 16, 12) + mmr_region(2, 16, 12, mmr) + segment(3, 49, 1, b"")
        files["jbig2-comment-globals.pdf"] = pdf(b"/ImageMask true /Decode [1 0] /Filter /JBIG2Decode"
                                                 b" /DecodeParms << /JBIG2Globals 6 0 R >>", whole, 16, 12,
                                                 [stream(b"", comment)])
        flate_globals = stream(b"/Filter /FlateDecode", zlib.compress(page_information(0, 16, 12), 9))
        files["a85-flate-jbig2.pdf"] = pdf(b"/ColorSpace /DeviceGray /BitsPerComponent 1"
                                           b" /Filter [/ASCII85Decode /FlateDecode /JBIG2Decode]"
                                           b" /DecodeParms [null null << /JBIG2Globals 6 0 R >>]",
                                           base64.a85encode(zlib.compress(page, 9), wrapcol=64) + b"~>", 16, 12,
                                           [flate_globals])
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
