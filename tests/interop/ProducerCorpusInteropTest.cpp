// Files of every producer Debian packages that writes PDF, made at test time from seeded
// pictures, read through the driver and extracted by zampdf. For each file: every drawn image,
// in order, as `pdfimages -list` lists it (page, size, colour, bits, encoding, x-ppi and y-ppi
// within 1 dpi), in the image mode and, the first of each page, in the first-image mode; each
// extracted file decodes to the pixels of `pdfimages -png`, or where pdfimages converts colour
// (CMYK, 16-bit) to the samples qpdf decodes, and JPEG and JPEG 2000 files are the codec's bytes
// qpdf gives with the other filters removed. The colour spaces the driver refuses are refused
// with the code and the words zampdf.h documents.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ExtractedPixels.h"
#include "InteropSupport.h"
#include "zampdf.h"

namespace interop {
namespace {

// cairo: RGB pictures painted into a PDF surface, scaled unevenly and turned.
const char* const kCairoScript = R"(
import sys
import cairo
def picture(width, height, salt):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    data, stride = surface.get_data(), surface.get_stride()
    for y in range(height):
        for x in range(width):
            at = y * stride + 4 * x
            data[at:at + 4] = bytes(((x * 3 + salt) % 256, (y * 5) % 256, (x ^ y) % 256, 255))
    surface.mark_dirty()
    return surface
pdf = cairo.PDFSurface(sys.argv[1], 400, 300)
c = cairo.Context(pdf)
for (dx, dy, sx, sy, angle, width, height, salt) in ((20, 20, 2, 2, 0, 80, 60, 1), (250, 150, 0.5, 1.5, 0, 64, 48, 7)):
    c.save(); c.translate(dx, dy); c.scale(sx, sy); c.set_source_surface(picture(width, height, salt), 0, 0)
    c.paint(); c.restore()
c.show_page()
c.save(); c.translate(300, 50); c.rotate(1.5707963267948966); c.set_source_surface(picture(100, 50, 3), 0, 0)
c.paint(); c.restore()
c.show_page()
pdf.finish()
)";

// pikepdf: pages of several images (a JPEG, an inline image and a Flate image), a form in a
// form with a /Matrix on a page of /Rotate 90, two pages of one resource dictionary of which the
// first draws one image, a JPEG turned by its cm, 16-bit RGB and gray, CMYK as a JPEG without an
// Adobe marker, as Flate and as ICCBased /N 4, a JPEG behind Flate, Lab and Separation images,
// which the driver refuses, and image masks stored and behind Flate with /Decode [1 0].
const char* const kPikepdfScript = R"(
import io, sys, zlib
import pikepdf
from pikepdf import Name, Dictionary, Array
from PIL import Image
out, profile = sys.argv[1:3]
def pattern(mode, width, height, salt):
    picture = Image.new('RGB', (width, height))
    picture.putdata([((x * 7 + salt) % 256, (y * 11 + salt) % 256, ((x + y) * 3) % 256)
                     for y in range(height) for x in range(width)])
    return picture.convert(mode) if mode != 'RGB' else picture
def jpeg(picture):
    data = io.BytesIO()
    picture.save(data, 'JPEG', quality=90)
    return data.getvalue()
def without_adobe_marker(data):
    kept, at = bytearray(data[:2]), 2
    while at < len(data):
        marker = data[at + 1]
        if marker == 0xDA:
            kept += data[at:]
            break
        length = (data[at + 2] << 8) | data[at + 3]
        if marker != 0xEE:
            kept += data[at:at + 2 + length]
        at += 2 + length
    return bytes(kept)
def deep(width, height, components):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            for k in range(components):
                value = (x * 1031 + y * 613 + k * 20011) % 65536
                data += bytes((value >> 8, value & 255))
    return bytes(data)
pdf = pikepdf.new()
def image(data, width, height, space, bits=8, filters=None):
    entries = dict(Type=Name.XObject, Subtype=Name.Image, Width=width, Height=height, ColorSpace=space,
                   BitsPerComponent=bits)
    if filters is not None:
        entries['Filter'] = filters
    return pdf.make_stream(data, **entries)
def page(content, resources, rotate=None):
    entries = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 400, 300]), Resources=resources,
                         Contents=pdf.make_stream(content))
    if rotate is not None:
        entries.Rotate = rotate
    pdf.pages.append(pikepdf.Page(entries))
rgb, gray, cmyk = pattern('RGB', 60, 40, 1), pattern('L', 50, 30, 2), pattern('CMYK', 40, 30, 3)
photo = image(jpeg(rgb), 60, 40, Name.DeviceRGB, filters=Name.DCTDecode)
flate = image(zlib.compress(gray.tobytes()), 50, 30, Name.DeviceGray, filters=Name.FlateDecode)
inline = b'BI /W 8 /H 4 /BPC 8 /CS /G ID ' + bytes(range(0, 256, 8)) + b' EI'
page(b'q 120 0 0 80 10 10 cm /A Do Q q 16 0 0 8 200 200 cm ' + inline + b' Q q 50 0 0 30 300 10 cm /B Do Q',
     Dictionary(XObject=Dictionary(A=photo, B=flate)))
inner = pdf.make_stream(b'q 60 0 0 40 0 0 cm /I Do Q', Type=Name.XObject, Subtype=Name.Form,
                        BBox=Array([0, 0, 100, 100]), Resources=Dictionary(XObject=Dictionary(I=photo)))
outer = pdf.make_stream(b'q 2 0 0 2 0 0 cm /F Do Q', Type=Name.XObject, Subtype=Name.Form,
                        BBox=Array([0, 0, 200, 200]), Resources=Dictionary(XObject=Dictionary(F=inner)),
                        Matrix=Array([1, 0, 0, 1, 20, 20]))
page(b'/X Do', Dictionary(XObject=Dictionary(X=outer)), rotate=90)
shared = pdf.make_indirect(Dictionary(XObject=Dictionary(A=photo, B=flate)))
page(b'q 100 0 0 60 0 0 cm /B Do Q', shared)
page(b'q 72 0 0 48 0 0 cm /A Do Q q 50 0 0 30 100 100 cm /B Do Q', shared)
page(b'q -120 0 0 -80 200 200 cm /A Do Q', Dictionary(XObject=Dictionary(A=photo)))
rgb16 = image(zlib.compress(deep(20, 10, 3)), 20, 10, Name.DeviceRGB, bits=16, filters=Name.FlateDecode)
gray16 = image(zlib.compress(deep(20, 10, 1)), 20, 10, Name.DeviceGray, bits=16, filters=Name.FlateDecode)
page(b'q 40 0 0 20 0 0 cm /A Do Q q 40 0 0 20 100 0 cm /B Do Q', Dictionary(XObject=Dictionary(A=rgb16, B=gray16)))
icc = pdf.make_stream(open(profile, 'rb').read(), N=4, Alternate=Name.DeviceCMYK)
page(b'q 40 0 0 30 0 0 cm /A Do Q q 40 0 0 30 50 0 cm /B Do Q q 40 0 0 30 100 0 cm /C Do Q',
     Dictionary(XObject=Dictionary(
         A=image(without_adobe_marker(jpeg(cmyk)), 40, 30, Name.DeviceCMYK, filters=Name.DCTDecode),
         B=image(zlib.compress(cmyk.tobytes()), 40, 30, Name.DeviceCMYK, filters=Name.FlateDecode),
         C=image(zlib.compress(cmyk.tobytes()), 40, 30, Array([Name.ICCBased, icc]), filters=Name.FlateDecode))))
wrapped = image(zlib.compress(jpeg(rgb)), 60, 40, Name.DeviceRGB, filters=Array([Name.FlateDecode, Name.DCTDecode]))
page(b'q 60 0 0 40 0 0 cm /A Do Q', Dictionary(XObject=Dictionary(A=wrapped)))
lab = image(bytes(180), 6, 10, Array([Name.Lab, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]))]))
tint = pdf.make_stream(b'{0 0 0}', FunctionType=4, Domain=Array([0, 1]), Range=Array([0, 1] * 4))
separation = image(bytes(60), 6, 10, Array([Name.Separation, Name.Spot, Name.DeviceCMYK, tint]))
page(b'q 6 0 0 10 0 0 cm /A Do Q', Dictionary(XObject=Dictionary(A=lab)))
page(b'q 6 0 0 10 0 0 cm /A Do Q', Dictionary(XObject=Dictionary(A=separation)))
bits = bytes((x * 29 + y * 7) % 256 for y in range(10) for x in range(3))
stored = image(bits, 24, 10, None, bits=1)
stored.ImageMask = True
flate = image(zlib.compress(bits), 24, 10, None, bits=1, filters=Name.FlateDecode)
flate.ImageMask = True
flate.Decode = Array([1, 0])
page(b'0 0 1 rg q 48 0 0 20 0 0 cm /A Do Q q 24 0 0 10 100 0 cm /B Do Q', Dictionary(XObject=Dictionary(A=stored, B=flate)))
# What the masks paint, black in a PBM: where the stored one's samples are 0, the other's 1.
open(out + '-mask.pbm', 'wb').write(b'P4 24 10\n' + bytes(255 - b for b in bits))
pdf.save(out, compress_streams=False)
)";

// pikepdf: gray of 1, 2 and 4 bits and of /Decode [1 0]; a stencil mask, an Indexed image of 4
// bits over RGB with 5 entries and one over CMYK; an image with a soft mask; a form drawn twice
// (the second time turned) with the page's resources, its cm in the page's first content stream
// and its Do in the second; inline images of abbreviated keys: RGB behind /Fl with /L, and a
// mask of /IM without /BPC.
const char* const kPikepdfKindsScript = R"(
import sys, zlib
import pikepdf
from pikepdf import Name, Dictionary, Array
out = sys.argv[1]
pdf = pikepdf.new()
def image(data, width, height, space, bits=8, filters=None, **extra):
    entries = dict(Type=Name.XObject, Subtype=Name.Image, Width=width, Height=height, BitsPerComponent=bits)
    if space is not None:
        entries['ColorSpace'] = space
    if filters is not None:
        entries['Filter'] = filters
    entries.update(extra)
    return pdf.make_stream(data, **entries)
def page(contents, resources):
    pdf.pages.append(pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 400, 300]), Resources=resources,
        Contents=contents if isinstance(contents, Array) else pdf.make_stream(contents))))
def rows(width, height, bits, salt):
    return bytes((x * 37 + y * 11 + salt) % 256 for y in range(height) for x in range((width * bits + 7) // 8))
page(b'q 33 0 0 20 0 0 cm /A Do Q q 17 0 0 10 50 0 cm /B Do Q q 15 0 0 9 100 0 cm /C Do Q q 20 0 0 10 150 0 cm /D Do Q',
     Dictionary(XObject=Dictionary(A=image(rows(33, 20, 1, 1), 33, 20, Name.DeviceGray, bits=1),
                                   B=image(rows(17, 10, 2, 2), 17, 10, Name.DeviceGray, bits=2),
                                   C=image(zlib.compress(rows(15, 9, 4, 3)), 15, 9, Name.DeviceGray, bits=4,
                                           filters=Name.FlateDecode),
                                   D=image(rows(20, 10, 8, 4), 20, 10, Name.DeviceGray, Decode=Array([1, 0])))))
mask = image(rows(40, 20, 1, 5), 40, 20, None, bits=1, ImageMask=True)
del mask['/BitsPerComponent']
open(out + '-stencil.pbm', 'wb').write(b'P4 40 20\n' + bytes(255 - b for b in rows(40, 20, 1, 5)))
palette = image(bytes((x * 3 + y) % 5 * 16 + (x + y) % 5 for y in range(8) for x in range(8)), 16, 8,
                Array([Name.Indexed, Name.DeviceRGB, 4, pikepdf.String(bytes(range(0, 225, 15)))]), bits=4)
inks = image(bytes((x * y) % 3 for y in range(8) for x in range(8)), 8, 8,
             Array([Name.Indexed, Name.DeviceCMYK, 2, pikepdf.String(bytes(range(0, 240, 20)))]))
page(b'0 0 1 rg q 40 0 0 20 0 0 cm /A Do Q q 16 0 0 8 50 0 cm /B Do Q q 8 0 0 8 100 0 cm /C Do Q',
     Dictionary(XObject=Dictionary(A=mask, B=palette, C=inks)))
soft = image(zlib.compress(bytes((x * 8 + k * 50) % 256 for y in range(20) for x in range(30) for k in range(3))), 30, 20,
             Name.DeviceRGB, filters=Name.FlateDecode,
             SMask=image(zlib.compress(bytes((x * 8) % 256 for y in range(20) for x in range(30))), 30, 20,
                         Name.DeviceGray, filters=Name.FlateDecode))
page(b'q 60 0 0 40 10 10 cm /A Do Q', Dictionary(XObject=Dictionary(A=soft)))
form = pdf.make_stream(b'q 30 0 0 20 0 0 cm /S Do Q', Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 100, 100]))
page(Array([pdf.make_stream(b'q 2 0 0 2 0 0 cm'), pdf.make_stream(b'/F Do Q q 0 1 -1 0 300 100 cm /F Do Q')]),
     Dictionary(XObject=Dictionary(F=form, S=soft)))
samples = zlib.compress(bytes(range(0, 96)))
page(b'q 40 0 0 20 0 0 cm BI /W 8 /H 4 /BPC 8 /CS /RGB /F /Fl /L ' + str(len(samples)).encode() + b' ID ' + samples +
     b'\nEI Q q 16 0 0 8 100 0 cm BI /W 16 /H 8 /IM true ID ' + bytes(16) + b'\nEI Q', Dictionary())
open(out + '-inline-mask.pbm', 'wb').write(b'P4 16 8\n' + bytes([255]) * 16)
pdf.save(out)
)";

// pypdf: img2pdf's pages turned by /Rotate 90 and 270, and one whose content is put behind a
// cm that turns and scales it.
const char* const kPypdfScript = R"(
import sys
from pypdf import PdfReader, PdfWriter, Transformation
reader = PdfReader(sys.argv[1])
writer = PdfWriter()
for page, turn in zip(reader.pages, ('rotate90', 'rotate270', 'cm')):
    if turn == 'rotate90':
        page.rotate(90)
    elif turn == 'rotate270':
        page.rotate(270)
    else:
        page.add_transformation(Transformation().rotate(90).scale(0.5, 0.75).translate(200, 10))
    writer.add_page(page)
writer.write(sys.argv[2])
)";

// reportlab: images drawn inline (ASCII85 over Flate, the filters by their short names) and as
// XObjects on one page, scaled.
const char* const kReportlabScript = R"(
import sys
from reportlab.pdfgen import canvas
folder = sys.argv[1]
c = canvas.Canvas(folder + '/out.pdf', pagesize=(400, 300))
c.drawInlineImage(folder + '/rgb.ppm', 10, 10, width=96, height=64)
c.drawImage(folder + '/gray.png', 150, 10, width=48, height=96)
c.drawInlineImage(folder + '/gray.png', 250, 150, width=24, height=16)
c.showPage()
c.save()
)";

// qpdf's streams of image objects, written to FOLDER/N.codec, the codec's bytes with the filters
// in front of it removed, where the last filter is a compression the host decodes, or to
// FOLDER/N.samples, the samples decoded (qpdf removes Flate, LZW and RunLength, with their
// predictors); FOLDER/N.space holds the colour space's family.
const char* const kStreamScript = R"(
import base64, binascii, sys, zlib
import pikepdf
pdf, folder = sys.argv[1:3]
codecs = ('/DCTDecode', '/JPXDecode', '/JBIG2Decode', '/CCITTFaxDecode')
with pikepdf.open(pdf) as document:
    for number in sys.argv[3:]:
        image = document.get_object(int(number), 0)
        filters = image.get('/Filter', pikepdf.Array())
        filters = [str(name) for name in (filters if isinstance(filters, pikepdf.Array) else [filters])]
        space = image.get('/ColorSpace', pikepdf.Name.DeviceGray)
        family = str(space[0] if isinstance(space, pikepdf.Array) else space)
        if family == '/Indexed':
            base = space[1]
            family += ' ' + str(base[0] if isinstance(base, pikepdf.Array) else base)
        open(folder + '/' + number + '.space', 'w').write(family)
        if filters and filters[-1] in codecs:
            data = image.read_raw_bytes()
            for name in filters[:-1]:
                if name == '/FlateDecode':
                    data = zlib.decompress(data)
                elif name == '/ASCII85Decode':
                    data = base64.a85decode(data.strip(), adobe=data.strip().startswith(b'<~'))
                elif name == '/ASCIIHexDecode':
                    data = binascii.unhexlify(data.strip().rstrip(b'>'))
                else:
                    raise SystemExit('filter ' + name + ' in front of ' + filters[-1])
            open(folder + '/' + number + '.codec', 'wb').write(data)
        else:
            open(folder + '/' + number + '.samples', 'wb').write(image.read_bytes(decode_level=pikepdf.StreamDecodeLevel.specialized))
)";

// Pages of several images for the rewriting producers: an RGB JPEG and a gray Flate image on
// one page, a G4 image turned by its cm on the next, a palette image and a CMYK one on the last.
const char* const kMutoolPages =
    "printf '%%%%MediaBox 0 0 300 200\\n%%%%Image Im0 rgb.jpg\\n%%%%Image Im1 gray.png\\n"
    "q 96 0 0 64 10 10 cm /Im0 Do Q\\nq 48 0 0 32 150 100 cm /Im1 Do Q\\n' > page1.txt && "
    "printf '%%%%MediaBox 0 0 300 200\\n%%%%Image Im0 g4.tif\\nq 0 64 -96 0 200 20 cm /Im0 Do Q\\n' > page2.txt && "
    "printf '%%%%MediaBox 0 0 300 200\\n%%%%Image Im0 palette.png\\n%%%%Image Im1 cmyk.jpg\\n"
    "q 192 0 0 128 0 0 cm /Im0 Do Q\\nq 96 0 0 64 200 100 cm /Im1 Do Q\\n' > page3.txt && "
    "convert rgb.ppm -quality 90 rgb.jpg && convert gray.pgm gray.png && convert bw.pbm -compress Group4 g4.tif && "
    "convert rgb.ppm -colors 16 -type Palette palette.png && convert rgb.ppm -colorspace CMYK cmyk.jpg && "
    "mutool create -o pages.pdf page1.txt page2.txt page3.txt";

struct Producer {
    const char* name;
    // Shell lines run in a folder holding rgb.ppm (96 x 64), gray.pgm (96 x 64), bw.pbm
    // (200 x 100), rgb16.ppm and gray16.pgm (40 x 30, 16-bit), the scripts (make-cairo.py,
    // make-pikepdf.py, make-pypdf.py, make-reportlab.py), PAGES for the pages above and PROFILE
    // for a CMYK ICC profile; they write out.pdf.
    const char* commands;
};

const Producer kProducers[] = {
    {"img2pdf_gray_jpeg", "convert gray.pgm -quality 90 in.jpg && img2pdf in.jpg -o out.pdf"},
    {"img2pdf_rgb_jpeg_150dpi", "convert rgb.ppm -density 150 -units PixelsPerInch -quality 90 in.jpg && "
                                "img2pdf in.jpg -o out.pdf"},
    {"img2pdf_cmyk_jpeg", "convert rgb.ppm -colorspace CMYK -quality 90 in.jpg && img2pdf in.jpg -o out.pdf"},
    {"img2pdf_png_gray_rgb_palette", "convert gray.pgm g.png && convert rgb.ppm c.png && "
                                     "convert rgb.ppm -colors 16 -type Palette p.png && "
                                     "img2pdf g.png c.png p.png -o out.pdf"},
    {"img2pdf_png_16bit", "convert gray16.pgm g.png && convert rgb16.ppm c.png && img2pdf g.png c.png -o out.pdf"},
    {"img2pdf_tiff_g4_300dpi", "convert bw.pbm -density 300 -units PixelsPerInch -compress Group4 in.tif && "
                               "img2pdf in.tif -o out.pdf"},
    {"img2pdf_rotated_and_small", "convert rgb.ppm -quality 90 a.jpg && convert gray.pgm -quality 90 b.jpg && "
                                  "img2pdf --rotation=90 a.jpg -o a.pdf && "
                                  "img2pdf --pagesize A4 --imgsize 2inx1in b.jpg -o b.pdf && "
                                  "qpdf --empty --pages a.pdf b.pdf -- out.pdf"},
    {"img2pdf_jpx", "opj_compress -i rgb.ppm -o in.jp2 >/dev/null && img2pdf in.jp2 -o out.pdf"},
    {"tiff2pdf_fax_g3_204x98", "convert bw.pbm -density 204x98 -units PixelsPerInch -compress Fax in.tif && "
                               "tiff2pdf -o out.pdf in.tif"},
    {"tiff2pdf_g3_2d", "convert bw.pbm -density 200 -units PixelsPerInch in.tif && tiffcp -c g3:2d:fill in.tif g3.tif && "
                       "tiff2pdf -o out.pdf g3.tif"},
    {"tiff2pdf_g4_multipage", "convert bw.pbm -density 300 -units PixelsPerInch -compress Group4 a.tif && "
                              "convert bw.pbm -rotate 90 -density 200 -units PixelsPerInch -compress Group4 b.tif && "
                              "tiffcp a.tif b.tif in.tif && tiff2pdf -o out.pdf in.tif"},
    {"tiff2pdf_lzw_rgb", "convert rgb.ppm -density 100 -units PixelsPerInch -compress LZW in.tif && "
                         "tiff2pdf -o out.pdf in.tif"},
    {"tiff2pdf_flate_gray", "convert gray.pgm -compress Zip in.tif && tiff2pdf -o out.pdf in.tif"},
    // tiff2pdf's copy of a JPEG-compressed TIFF is left out: it writes a damaged file (its
    // image's /Length and the table's offset are wrong; qpdf rebuilds it and finds two SOI
    // markers), which the driver refuses without recovery.
    {"tiff2pdf_recompressed_flate", "convert rgb.ppm -compress LZW in.tif && tiff2pdf -z -o out.pdf in.tif"},
    {"tiff2pdf_recompressed_jpeg", "convert gray.pgm in.tif && tiff2pdf -j -q 90 -o out.pdf in.tif"},
    {"tiff2pdf_cmyk", "convert rgb.ppm -colorspace CMYK -compress Zip in.tif && tiff2pdf -o out.pdf in.tif"},
    {"imagemagick_group4", "convert bw.pbm -compress Group4 out.pdf"},
    {"imagemagick_fax", "convert bw.pbm -compress Fax out.pdf"},
    {"imagemagick_jpeg", "convert rgb.ppm gray.pgm -compress JPEG -quality 90 out.pdf"},
    {"imagemagick_fax_204x98", "convert bw.pbm -density 204x98 -units PixelsPerInch -compress Fax out.pdf"},
    {"imagemagick_lzw", "convert rgb.ppm gray.pgm -compress LZW out.pdf"},
    {"imagemagick_zip", "convert rgb.ppm gray.pgm bw.pbm -compress Zip out.pdf"},
    {"imagemagick_rle", "convert rgb.ppm gray.pgm -compress RLE out.pdf"},
    {"imagemagick_none", "convert rgb.ppm gray.pgm -compress None out.pdf"},
    {"imagemagick_cmyk", "convert rgb.ppm -colorspace CMYK -compress Zip a.pdf && "
                         "convert rgb.ppm -colorspace CMYK -compress JPEG b.pdf && qpdf --empty --pages a.pdf b.pdf -- out.pdf"},
    {"ghostscript_1_4", "PAGES && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 "
                        "-o out.pdf pages.pdf"},
    {"ghostscript_1_5", "PAGES && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.5 "
                        "-o out.pdf pages.pdf"},
    {"ghostscript_1_7", "PAGES && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.7 "
                        "-o out.pdf pages.pdf"},
    {"ghostscript_imagemask", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o out.pdf masks.ps"},
    {"ghostscript_screen_cmyk_gray", "PAGES && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/screen "
                                     "-o a.pdf pages.pdf && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite "
                                     "-sColorConversionStrategy=CMYK -o b.pdf pages.pdf && gs -q -dNOPAUSE -dBATCH "
                                     "-dSAFER -sDEVICE=pdfwrite -sColorConversionStrategy=Gray -o c.pdf pages.pdf && "
                                     "qpdf --empty --pages a.pdf b.pdf c.pdf -- out.pdf"},
    {"mutool_create", "PAGES && cp pages.pdf out.pdf"},
    {"mutool_clean_compressed", "PAGES && mutool clean -gggg -z pages.pdf out.pdf"},
    {"mutool_clean_decompressed", "PAGES && mutool clean -d pages.pdf out.pdf"},
    {"mutool_convert_png", "convert rgb.ppm rgb.png && mutool convert -F pdf -o out.pdf rgb.png"},
    {"mutool_convert_pdf", "PAGES && mutool convert -F pdf -o out.pdf pages.pdf"},
    {"qpdf_object_streams", "PAGES && qpdf --object-streams=generate pages.pdf out.pdf"},
    {"qpdf_qdf", "PAGES && qpdf --qdf pages.pdf out.pdf"},
    {"qpdf_linearized", "PAGES && qpdf --linearize pages.pdf out.pdf"},
    {"qpdf_rotated_flattened_and_merged", "PAGES && qpdf --rotate=+90:1 --rotate=+270:2 pages.pdf a.pdf && "
                                          "qpdf --flatten-rotation a.pdf b.pdf && "
                                          "qpdf --empty --pages a.pdf b.pdf 3,1 -- out.pdf"},
    {"qpdf_rc4_40", "PAGES && qpdf --allow-weak-crypto --encrypt '' owner 40 -- pages.pdf out.pdf"},
    {"qpdf_rc4_128", "PAGES && qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=n -- pages.pdf out.pdf"},
    {"qpdf_aes_128", "PAGES && qpdf --encrypt '' owner 128 --use-aes=y -- pages.pdf out.pdf"},
    {"qpdf_aes_256", "PAGES && qpdf --encrypt '' owner 256 -- pages.pdf out.pdf"},
    {"libreoffice_text_and_logos",
     "convert rgb.ppm logo.png && printf '%s' '<html><body><p>A page of text alone.</p>"
     "<p style=\"page-break-before: always\">Text and the logo.</p><p><img src=\"logo.png\" width=\"96\" height=\"64\"></p>"
     "<p style=\"page-break-before: always\">The logo twice.</p><p><img src=\"logo.png\" width=\"192\" height=\"64\"> "
     "<img src=\"logo.png\" width=\"48\" height=\"32\"></p></body></html>' > doc.html && "
     "HOME=\"$PWD/home\" soffice --headless --convert-to pdf doc.html >/dev/null && mv doc.pdf out.pdf"},
    {"reportlab_inline_and_xobjects", "convert gray.pgm gray.png && /usr/bin/python3 make-reportlab.py ."},
    {"cairo", "/usr/bin/python3 make-cairo.py out.pdf"},
    {"pikepdf", "/usr/bin/python3 make-pikepdf.py out.pdf PROFILE"},
    {"pikepdf_kinds", "/usr/bin/python3 make-pikepdf-kinds.py out.pdf"},
    {"pypdf_rotate_and_cm", "convert rgb.ppm -quality 90 a.jpg && convert gray.pgm b.png && "
                            "convert bw.pbm -compress Group4 c.tif && img2pdf a.jpg b.png c.tif -o in.pdf && "
                            "/usr/bin/python3 make-pypdf.py in.pdf out.pdf"},
};

// A case is shown by its name.
void PrintTo(const Producer& producer, std::ostream* out) { *out << producer.name; }

// Colour spaces the driver refuses, by pdfimages' name of them, and the words of the error text.
const std::map<std::string, std::string> kRefusedColours = {
    {"lab", "colour space /Lab not supported"},
    {"sep", "colour space /Separation not supported"},
    {"devn", "colour space /DeviceN not supported"},
};

// Images zampdf extract refuses, by the colour space's family (and base), and the words it says.
const std::map<std::string, std::string> kExtractRefused = {
    {"/Indexed /DeviceCMYK", "a palette of CMYK colours, which a TIFF file cannot hold"},
};

// Pictures pdfimages does not give, with the reason: producer, image (1 = the file's first drawn
// image) and the picture of the scratch folder its extracted file is compared with instead.
struct Accepted {
    const char* producer;
    int image;
    const char* reference;
    const char* reason;
};
const Accepted kAccepted[] = {
    // pdfimages writes a mask's 1 samples black whatever its /Decode: the mask of /Decode [0 1]
    // (0 paints) comes out as its negative. The picture is what the mask paints.
    {"pikepdf", 17, "out.pdf-mask.pbm", "pdfimages ignores the /Decode of a mask"},
    // Ghostscript's inline mask of 16 x 8 comes out of pdfimages a row down, the first row
    // made up; mutool draws it as the PostScript's imagemask paints it.
    {"ghostscript_imagemask", 2, "small.pbm", "pdfimages misplaces an inline mask's rows"},
    {"pikepdf_kinds", 5, "out.pdf-stencil.pbm", "pdfimages ignores the /Decode of a mask"},
    {"pikepdf_kinds", 12, "out.pdf-inline-mask.pbm", "pdfimages ignores the /Decode of a mask"},
    // The first inline image's ASCII85 data holds the letters EI: pdfimages ends the image
    // there ("Unknown compression method in flate stream") and writes no picture of it or of the
    // images after it. mutool draws the inline image as the source picture.
    {"reportlab_inline_and_xobjects", 1, "rgb.ppm", "pdfimages ends an inline image at EI inside its data"},
    {"reportlab_inline_and_xobjects", 2, "gray.pgm", "pdfimages stopped at the inline image before"},
    {"reportlab_inline_and_xobjects", 3, "gray.pgm", "pdfimages stopped at the inline image before"},
};

// The entry of kAccepted of an extracted image, or null.
const Accepted* AcceptedDifference(const std::string& producer, int image) {
    for (const Accepted& accepted : kAccepted) {
        if (producer == accepted.producer && image == accepted.image) return &accepted;
    }
    return nullptr;
}

// The compression values an encoding of pdfimages' list may be delivered as.
std::set<int32_t> CompressionsOf(const std::string& encoding) {
    if (encoding == "jpeg") return {ZAMPDF_COMPRESSION_JPEG};
    if (encoding == "ccitt") return {ZAMPDF_COMPRESSION_CCITT_G3, ZAMPDF_COMPRESSION_CCITT_G4};
    if (encoding == "jpx") return {ZAMPDF_COMPRESSION_JPX};
    if (encoding == "jbig2") return {ZAMPDF_COMPRESSION_JBIG2};
    // pdfimages' "image": samples, stored or behind LZW, Flate or RunLength.
    return {ZAMPDF_COMPRESSION_NONE, ZAMPDF_COMPRESSION_LZW, ZAMPDF_COMPRESSION_FLATE};
}

// The photometric values a colour of pdfimages' list ("-" for a stencil mask, "icc" by its
// component count) may be told as.
std::set<int32_t> PhotometricsOf(const std::string& colour, int components) {
    const std::set<int32_t> gray = {ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO};
    const std::set<int32_t> rgb = {ZAMPDF_PHOTOMETRIC_RGB, ZAMPDF_PHOTOMETRIC_JPEG_COLOR};
    if (colour == "gray" || colour == "-") return gray;
    if (colour == "rgb") return rgb;
    if (colour == "cmyk") return {ZAMPDF_PHOTOMETRIC_SEPARATED};
    if (colour == "index") return {ZAMPDF_PHOTOMETRIC_PALETTE, ZAMPDF_PHOTOMETRIC_SEPARATED};
    if (colour == "icc") return components == 1 ? gray : components == 3 ? rgb : std::set<int32_t>{ZAMPDF_PHOTOMETRIC_SEPARATED};
    return {};
}

const std::vector<int32_t> kTags = {ZAMPDF_TAG_WIDTH,        ZAMPDF_TAG_HEIGHT,          ZAMPDF_TAG_BITS_PER_SAMPLE,
                                    ZAMPDF_TAG_COMPRESSION,  ZAMPDF_TAG_SAMPLES_PER_PIXEL, ZAMPDF_TAG_X_RESOLUTION,
                                    ZAMPDF_TAG_Y_RESOLUTION, ZAMPDF_TAG_DRAWN_IMAGES,     ZAMPDF_TAG_PHOTOMETRIC};

// The samples of every strip of a TIFF file, decoded by libtiff, 16-bit ones most significant
// byte first (libtiff gives them in the machine's order).
std::string TiffSamples(const std::string& path) {
    std::string samples;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return samples;
    uint16_t bits = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<char> strip(static_cast<size_t>(TIFFStripSize(tiff)));
    for (tstrip_t k = 0; k < TIFFNumberOfStrips(tiff); ++k) {
        const tmsize_t got = TIFFReadEncodedStrip(tiff, k, strip.data(), static_cast<tmsize_t>(strip.size()));
        if (got < 0) {
            samples.clear();
            break;
        }
        samples.append(strip.data(), static_cast<size_t>(got));
    }
    TIFFClose(tiff);
    if (bits == 16) {
        for (size_t at = 0; at + 1 < samples.size(); at += 2) {
            uint16_t value = 0;
            std::memcpy(&value, samples.data() + at, 2);
            samples[at] = static_cast<char>(value >> 8);
            samples[at + 1] = static_cast<char>(value & 0xFF);
        }
    }
    return samples;
}

std::string Numbered(const std::string& root, int number, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "-%0*d", digits, number);
    return root + text;
}

// The file extract wrote for an image: ROOT-NNN with the suffix it chose.
std::string ExtractedFile(const std::string& root, int number) {
    for (const char* suffix : {".tif", ".png", ".jpg", ".jp2", ".jpx", ".j2k", ".jb2"}) {
        const std::string path = Numbered(root, number, 3) + suffix;
        if (RunCommand("test -f " + Quote(path)).exitCode == 0) return path;
    }
    return std::string();
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t size = std::strlen(suffix);
    return text.size() >= size && text.compare(text.size() - size, size, suffix) == 0;
}

class ProducerCorpusInterop : public ::testing::TestWithParam<Producer> {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("pdfimages", "qpdf", "convert", "compare", "img2pdf", "tiff2pdf", "tiffcp", "gs", "mutool",
                      "opj_compress", "soffice", "python3:pikepdf", "python3:pypdf", "python3:reportlab", "python3:cairo",
                      "python3:PIL");
        WritePnm(m_dir.file("rgb.ppm"), Pattern(96, 64, 3, 3));
        WritePnm(m_dir.file("gray.pgm"), Pattern(96, 64, 1, 4));
        WritePnm(m_dir.file("bw.pbm"), Pattern(200, 100, 1, 5), true);
        WriteDeepPnm(m_dir.file("rgb16.ppm"), 40, 30, 3);
        WriteDeepPnm(m_dir.file("gray16.pgm"), 40, 30, 1);
        writeMasks();
        const std::pair<const char*, const char*> scripts[] = {{"make-cairo.py", kCairoScript},
                                                               {"make-pikepdf.py", kPikepdfScript},
                                                               {"make-pypdf.py", kPypdfScript},
                                                               {"make-pikepdf-kinds.py", kPikepdfKindsScript},
                                                               {"make-reportlab.py", kReportlabScript}};
        for (const auto& script : scripts)
            WriteBytes(m_dir.file(script.first), std::vector<uint8_t>(script.second, script.second + std::strlen(script.second)));
    }

    // masks.ps: PostScript painting two masks of seeded bits with imagemask (1 bits paint), a
    // large one Ghostscript compresses and a small one it writes inline as it is; large.pbm and
    // small.pbm: the masks, black where they paint.
    void writeMasks() {
        std::string script = "%!PS\n<< /PageSize [200 100] >> setpagedevice 0 0 1 setrgbcolor\n";
        const struct {
            const char* name;
            int width, height, x;
        } masks[] = {{"large", 64, 32, 20}, {"small", 16, 8, 120}};
        for (const auto& mask : masks) {
            const std::string bits = seededBits(mask.width / 8 * mask.height, mask.width);
            std::string hex;
            for (unsigned char byte : bits) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02x", byte);
                hex += digits;
            }
            const std::string w = std::to_string(mask.width), h = std::to_string(mask.height);
            script += "gsave " + std::to_string(mask.x) + " 20 translate " + w + " " + h + " scale " + w + " " + h +
                      " true [" + w + " 0 0 -" + h + " 0 " + h + "] {<" + hex + ">} imagemask grestore\n";
            const std::string header = "P4 " + w + " " + h + "\n";
            std::vector<uint8_t> pbm(header.begin(), header.end());
            pbm.insert(pbm.end(), bits.begin(), bits.end());
            WriteBytes(m_dir.file(std::string(mask.name) + ".pbm"), pbm);
        }
        script += "showpage\n";
        WriteBytes(m_dir.file("masks.ps"), std::vector<uint8_t>(script.begin(), script.end()));
    }

    // Bytes of a seeded sequence.
    static std::string seededBits(int count, uint32_t seed) {
        std::mt19937 bytes(seed);
        std::string out;
        for (int k = 0; k < count; ++k) out += static_cast<char>(bytes() & 0xFF);
        return out;
    }

    // The producer's commands with PAGES and PROFILE filled in.
    static std::string commandLine(const Producer& producer) {
        std::string commands = producer.commands;
        const std::pair<std::string, std::string> names[] = {
            {"PAGES", kMutoolPages},
            {"PROFILE", "\"$(ls /usr/share/ghostscript/*/iccprofiles/default_cmyk.icc | head -n 1)\""}};
        for (const auto& name : names) {
            const size_t at = commands.find(name.first);
            if (at != std::string::npos) commands.replace(at, name.first.size(), name.second);
        }
        return commands;
    }

    ScratchDir m_dir;
};

TEST_P(ProducerCorpusInterop, DrawnImagesAndExtractedPixelsAgreeWithPdfimages) {
    const Producer& producer = GetParam();
    const std::string commands = commandLine(producer);
    const RunResult made = RunCommand("cd " + Quote(m_dir.path()) + " && " + commands);
    ASSERT_EQ(made.exitCode, 0) << commands << "\n" << made.err;
    const std::string pdf = m_dir.file("out.pdf");

    // The images pages draw; soft masks are listed (and numbered by pdfimages -png) after the
    // image they belong to.
    std::vector<ListedImage> listed;
    std::vector<int> pictureNumbers;
    const std::vector<ListedImage> rows = PdfImagesList(pdf);
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].type == "smask") continue;
        listed.push_back(rows[k]);
        pictureNumbers.push_back(static_cast<int>(k));
    }
    ASSERT_FALSE(listed.empty());

    // Every drawn image a page, in pdfimages' order.
    int32_t opened = 0;
    const std::vector<DeliveredPage> images = ReadThroughDriver(pdf, ZAMPDF_IMAGE_MODE_EVERY_IMAGE, kTags, 21, 4096, &opened);
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(images.size(), listed.size());
    std::vector<bool> refused(listed.size(), false);
    for (size_t k = 0; k < listed.size(); ++k) {
        const ListedImage& expected = listed[k];
        const DeliveredPage& image = images[k];
        const int number = static_cast<int>(k + 1);
        SCOPED_TRACE("image " + std::to_string(number) + " (page " + std::to_string(expected.page) + ", " +
                     expected.colour + " " + expected.encoding + ")");
        const auto refusal = kRefusedColours.find(expected.colour);
        if (refusal != kRefusedColours.end()) {
            refused[k] = true;
            EXPECT_EQ(image.result, ZAMPDF_ERR_COLOR_SPACE);
            EXPECT_EQ(image.errorText, refusal->second);
            continue;
        }
        ASSERT_EQ(image.result, 0) << image.errorText;
        EXPECT_EQ(image.readError, ZAMPDF_ERR_NO_DATA);
        EXPECT_FALSE(image.data.empty());
        EXPECT_EQ(image.tags.at(ZAMPDF_TAG_WIDTH), expected.width);
        EXPECT_EQ(image.tags.at(ZAMPDF_TAG_HEIGHT), expected.height);
        EXPECT_EQ(image.tags.at(ZAMPDF_TAG_BITS_PER_SAMPLE), expected.bits);
        EXPECT_EQ(image.tags.at(ZAMPDF_TAG_SAMPLES_PER_PIXEL), expected.components);
        EXPECT_EQ(PhotometricsOf(expected.colour, expected.components).count(image.tags.at(ZAMPDF_TAG_PHOTOMETRIC)), 1u)
            << image.tags.at(ZAMPDF_TAG_PHOTOMETRIC);
        EXPECT_EQ(CompressionsOf(expected.encoding).count(image.tags.at(ZAMPDF_TAG_COMPRESSION)), 1u)
            << image.tags.at(ZAMPDF_TAG_COMPRESSION);
        if (image.tags.at(ZAMPDF_TAG_COMPRESSION) == ZAMPDF_COMPRESSION_NONE) {
            // Rows of whole bytes, as many as the image has.
            const size_t rows = (static_cast<size_t>(expected.width) * expected.components * expected.bits + 7) / 8 *
                                static_cast<size_t>(expected.height);
            EXPECT_EQ(image.data.size(), rows);
        }
        EXPECT_LE(std::abs(image.tags.at(ZAMPDF_TAG_X_RESOLUTION) - expected.xPpi), 1)
            << image.tags.at(ZAMPDF_TAG_X_RESOLUTION) << " for " << expected.xPpi;
        EXPECT_LE(std::abs(image.tags.at(ZAMPDF_TAG_Y_RESOLUTION) - expected.yPpi), 1)
            << image.tags.at(ZAMPDF_TAG_Y_RESOLUTION) << " for " << expected.yPpi;
    }

    // The first drawn image of each page, and how many the page draws.
    const std::vector<DeliveredPage> pages = ReadThroughDriver(pdf, ZAMPDF_IMAGE_MODE_FIRST, kTags, 22, 4096, &opened);
    ASSERT_EQ(opened, 0);
    for (size_t p = 0; p < pages.size(); ++p) {
        const int page = static_cast<int>(p + 1);
        SCOPED_TRACE("page " + std::to_string(page) + " in the first-image mode");
        int drawn = 0;
        const ListedImage* first = nullptr;
        for (const ListedImage& image : listed) {
            if (image.page != page) continue;
            if (!first) first = &image;
            ++drawn;
        }
        if (!first) {
            ASSERT_EQ(pages[p].result, 0);
            EXPECT_EQ(pages[p].tags.at(ZAMPDF_TAG_DRAWN_IMAGES), 0);
            continue;
        }
        if (kRefusedColours.count(first->colour)) {
            EXPECT_EQ(pages[p].result, ZAMPDF_ERR_COLOR_SPACE);
            continue;
        }
        ASSERT_EQ(pages[p].result, 0) << pages[p].errorText;
        EXPECT_EQ(pages[p].tags.at(ZAMPDF_TAG_DRAWN_IMAGES), drawn);
        EXPECT_EQ(pages[p].tags.at(ZAMPDF_TAG_WIDTH), first->width);
        EXPECT_EQ(pages[p].tags.at(ZAMPDF_TAG_HEIGHT), first->height);
        EXPECT_LE(std::abs(pages[p].tags.at(ZAMPDF_TAG_X_RESOLUTION) - first->xPpi), 1);
        EXPECT_LE(std::abs(pages[p].tags.at(ZAMPDF_TAG_Y_RESOLUTION) - first->yPpi), 1);
    }
    EXPECT_EQ(pages.size(), PdfInfoPageSizes(pdf).size());

    // The extracted files against pdfimages' pictures and the streams as qpdf decodes them.
    const std::string root = m_dir.file("x"), pictures = m_dir.file("pi"), streams = m_dir.file("streams");
    const RunResult extracted = RunCommand(Zampdf() + " extract -q --mode image " + Quote(pdf) + " " + Quote(root));
    ASSERT_EQ(RunCommand("pdfimages -png " + Quote(pdf) + " " + Quote(pictures)).exitCode, 0);
    std::string objects;
    for (const ListedImage& image : listed) {
        if (image.object != 0) objects += " " + std::to_string(image.object);
    }
    const RunResult written = RunCommand("mkdir " + Quote(streams) + " && /usr/bin/python3 -c " + Quote(kStreamScript) +
                                         " " + Quote(pdf) + " " + Quote(streams) + objects);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    // Exit status 2 when the driver refused an image, 1 when extract could not write one.
    const bool anyRefused = std::find(refused.begin(), refused.end(), true) != refused.end();
    bool anyUnwritable = false;
    for (const ListedImage& image : listed) {
        const std::vector<uint8_t> space = ReadBytes(streams + "/" + std::to_string(image.object) + ".space");
        anyUnwritable = anyUnwritable || kExtractRefused.count(std::string(space.begin(), space.end())) != 0;
    }
    EXPECT_EQ(extracted.exitCode, anyRefused ? 2 : anyUnwritable ? 1 : 0) << extracted.err;
    for (size_t k = 0; k < listed.size(); ++k) {
        const ListedImage& expected = listed[k];
        const int number = static_cast<int>(k + 1);
        SCOPED_TRACE("extracted image " + std::to_string(number) + " (" + expected.colour + " " + expected.encoding +
                     " " + std::to_string(expected.bits) + " bits)");
        const std::string file = ExtractedFile(root, number);
        if (refused[k]) {
            EXPECT_EQ(file, "");
            continue;
        }
        const std::string stream = streams + "/" + std::to_string(expected.object);
        const std::vector<uint8_t> space = ReadBytes(stream + ".space");
        const std::string family(space.begin(), space.end());
        const auto unwritable = kExtractRefused.find(family);
        if (unwritable != kExtractRefused.end()) {
            EXPECT_EQ(file, "");
            EXPECT_NE(extracted.err.find("page " + std::to_string(number) + ": " + unwritable->second), std::string::npos)
                << extracted.err;
            continue;
        }
        ASSERT_NE(file, "");
        const std::vector<uint8_t> bytes = ReadBytes(file);
        const bool codecFile = EndsWith(file, ".jpg") || EndsWith(file, ".jp2") || EndsWith(file, ".jpx");
        if (codecFile && expected.object != 0) {
            // The codec's bytes, the filters in front of it removed.
            EXPECT_TRUE(bytes == ReadBytes(stream + ".codec")) << "not the stored codec data";
        }
        // pdfimages turns CMYK and calibrated colour into RGB and 16-bit samples into 8-bit: the
        // samples qpdf decodes are the reference there.
        const bool converted =
            expected.components == 4 || expected.bits == 16 || family == "/CalRGB" || family == "/CalGray";
        if (converted && !codecFile) {
            ASSERT_NE(expected.object, 0);
            const std::vector<uint8_t> decoded = ReadBytes(stream + ".samples");
            ASSERT_FALSE(decoded.empty());
            std::string samples;
            if (EndsWith(file, ".tif")) {
                samples = TiffSamples(file);
            } else {
                const char* format = expected.components == 1 ? "gray:" : expected.components == 3 ? "rgb:" : "cmyk:";
                samples = RunCommand("convert " + Quote(file) + " -depth " + std::to_string(expected.bits) +
                                     " -endian MSB " + format + "-")
                              .out;
            }
            EXPECT_TRUE(samples == std::string(decoded.begin(), decoded.end())) << "samples differ from qpdf's";
            continue;
        }
        // JPEG 2000 and CMYK JPEG files are their stored bytes, compared above.
        if (codecFile && (!EndsWith(file, ".jpg") || converted)) continue;
        const Accepted* accepted = AcceptedDifference(producer.name, number);
        const std::string picture =
            accepted ? m_dir.file(accepted->reference) : Numbered(pictures, pictureNumbers[k], 3) + ".png";
        EXPECT_EQ(Differences(file, picture, EndsWith(file, ".jpg") ? "3" : "0"), "0")
            << file << " against " << picture << (accepted ? std::string(", ") + accepted->reason : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducerCorpusInterop, ::testing::ValuesIn(kProducers),
                         [](const ::testing::TestParamInfo<Producer>& info) { return std::string(info.param.name); });

// The colour transform an RGB JPEG's markers give: JFIF's APP0 (YCbCr), Adobe's APP14 with its
// transform byte (0 RGB, 1 YCbCr), -1 for the marker absent.
struct JpegMarkers {
    bool jfif = false;
    int adobeTransform = -1;
};
JpegMarkers MarkersOf(const std::string& jpeg) {
    JpegMarkers markers;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
        if (marker == 0xDA) break;
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]));
        if (marker == 0xE0 && jpeg.compare(at + 4, 5, std::string("JFIF\0", 5)) == 0) markers.jfif = true;
        if (marker == 0xEE && length >= 14 && jpeg.compare(at + 4, 5, "Adobe") == 0)
            markers.adobeTransform = static_cast<uint8_t>(jpeg[at + 15]);
        at += 2 + length;
    }
    return markers;
}

struct RgbJpeg {
    const char* name;
    const char* commands;  // in the folder of rgb.ppm; they write in.jpg
    bool jfif;
    int adobeTransform;
};

const RgbJpeg kRgbJpegs[] = {
    {"jfif_ycbcr", "cjpeg -quality 90 rgb.ppm > in.jpg", true, -1},
    {"adobe_rgb", "cjpeg -rgb -quality 90 rgb.ppm > in.jpg", false, 0},
    // Adobe's marker with transform 1 put in front of a JFIF file's segments.
    {"adobe_ycbcr_and_jfif",
     "cjpeg -quality 90 rgb.ppm > jfif.jpg && "
     "(printf '\\377\\330\\377\\356\\000\\016Adobe\\000\\144\\000\\000\\000\\000\\001' && tail -c +3 jfif.jpg) > in.jpg",
     true, 1},
};

// An RGB JPEG embedded as DeviceRGB is told as photometric RGB whatever colour transform its
// markers give: the photometric names the colour of the decoded samples, the transform stays
// the JPEG's own, in the bytes delivered as stored, and a decoder that reads the markers
// (djpeg) gives pdfimages' pixels from them.
TEST(RgbJpegInterop, PhotometricRgbWhateverTheMarkersTransform) {
    REQUIRE_TOOLS("cjpeg", "djpeg", "img2pdf", "pdfimages", "compare");
    for (const RgbJpeg& c : kRgbJpegs) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WritePnm(dir.file("rgb.ppm"), Pattern(96, 64, 3, 6));
        const RunResult made = RunCommand("cd " + Quote(dir.path()) + " && " + c.commands + " && img2pdf in.jpg -o out.pdf");
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::vector<uint8_t> file = ReadBytes(dir.file("in.jpg"));
        const std::string jpeg(file.begin(), file.end());
        const JpegMarkers markers = MarkersOf(jpeg);
        EXPECT_EQ(markers.jfif, c.jfif);
        EXPECT_EQ(markers.adobeTransform, c.adobeTransform);
        int32_t opened = 0;
        const std::vector<DeliveredPage> pages =
            ReadThroughDriver(dir.file("out.pdf"), ZAMPDF_IMAGE_MODE_FIRST,
                              {ZAMPDF_TAG_COMPRESSION, ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_TAG_SAMPLES_PER_PIXEL}, 5, 999,
                              &opened);
        ASSERT_EQ(opened, 0);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].result, 0);
        EXPECT_EQ(pages[0].tags.at(ZAMPDF_TAG_COMPRESSION), ZAMPDF_COMPRESSION_JPEG);
        EXPECT_EQ(pages[0].tags.at(ZAMPDF_TAG_SAMPLES_PER_PIXEL), 3);
        EXPECT_EQ(pages[0].tags.at(ZAMPDF_TAG_PHOTOMETRIC), ZAMPDF_PHOTOMETRIC_RGB);
        EXPECT_TRUE(pages[0].data == jpeg);
        WriteBytes(dir.file("delivered.jpg"), std::vector<uint8_t>(pages[0].data.begin(), pages[0].data.end()));
        ASSERT_EQ(RunCommand("cd " + Quote(dir.path()) + " && djpeg -pnm delivered.jpg > decoded.ppm && "
                             "pdfimages -png out.pdf pi").exitCode,
                  0);
        EXPECT_EQ(Differences(dir.file("decoded.ppm"), dir.file("pi-000.png"), "2"), "0");
    }
}

}  // namespace
}  // namespace interop
