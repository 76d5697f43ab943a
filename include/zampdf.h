/* zampdf.h - the PDF raster file driver's interface to its host.
 *
 * The host loads libzampdf.so, calls ZamIFSetup for the 23-slot driver function table and the
 * interface version, and from then on works with document and page handles. Every attribute
 * travels as a tag of the host's tag library (zamtiffn.h). Results are 0 or a positive count on
 * success and a negative error code on failure.
 */
#ifndef ZAMPDF_H
#define ZAMPDF_H

#include <stdint.h>

#include "zamtiffn.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZAMPDF_BUILD)
#define ZAMPDF_API __attribute__((visibility("default")))
#else
#define ZAMPDF_API
#endif

typedef struct ZamPdfDoc ZamPdfDoc;
typedef struct ZamPdfPage ZamPdfPage;

#define ZAMPDF_INTERFACE_VERSION 18
#define ZAMPDF_FUNCTION_COUNT 23

/* ---- Error codes ---------------------------------------------------------------------------- */
enum {
    ZAMPDF_OK = 0,
    ZAMPDF_ERR_FAILED = -1,             /* page read or write failed; reason in the last error */
    ZAMPDF_ERR_PAGE_NUMBER = -4401,     /* page number beyond the page count */
    ZAMPDF_ERR_SHORT_READ = -4415,      /* fewer bytes than asked (end of data) */
    ZAMPDF_ERR_FORMAT = -4453,          /* structure not readable or not supported */
    ZAMPDF_ERR_COLOR_SPACE = -4457,     /* colour space not supported */
    ZAMPDF_ERR_MEMORY = -4500,          /* memory exhausted */
    ZAMPDF_ERR_RANGE = -4501,           /* page range outside the pages; invalid parameter */
    ZAMPDF_ERR_WRITE = -4505,           /* a write failed, or the file is read-only */
    ZAMPDF_ERR_CLOSE = -4507,           /* closing a file failed */
    ZAMPDF_ERR_CREATE = -4508,          /* creating a file failed */
    ZAMPDF_ERR_DISK_FULL = -4509,       /* a write stored fewer bytes, or the disk is full */
    ZAMPDF_ERR_INVALID_HANDLE = -4510,  /* the system reported an invalid handle */
    ZAMPDF_ERR_ACCESS = -4513,          /* access denied; write to a URL */
    ZAMPDF_ERR_NOT_FOUND = -4514,       /* file or path not found */
    ZAMPDF_ERR_OPEN = -4515,            /* opening a file failed */
    ZAMPDF_ERR_SEEK = -4517,            /* setting or reading the file position failed */
    ZAMPDF_ERR_NO_DRIVER = -4518,       /* the RAM-disk driver lacks the operation */
    ZAMPDF_ERR_NO_DATA = -4522,         /* page read: no image bytes left */
    ZAMPDF_ERR_SYSTEM = -4523,          /* too many files, no memory, name too long, ... */
    ZAMPDF_ERR_DELETE = -4524,          /* deleting a file failed */
    ZAMPDF_ERR_LOCK = -4542,            /* lock violation */
    ZAMPDF_ERR_SHARING = -4543,         /* sharing buffer exceeded */
    ZAMPDF_ERR_READ = -4546,            /* reading a file failed */
    ZAMPDF_ERR_HOST_VERSION = -4594,    /* host tag library too old or without version */
    ZAMPDF_ERR_NO_LZW = -15303,         /* LZW decoder library not available */
    ZAMPDF_ERR_FOREIGN_FILE = -15305,   /* file not written by this driver: cannot be modified */
    ZAMPDF_ERR_ENCRYPTED = -15306,      /* encrypted with a user password and none was given
                                           (ZAMPDF_TAG_PASSWORD), or by a security handler,
                                           version, revision, key length or crypt filter the driver
                                           does not read; the error text tag names what it found */
    ZAMPDF_ERR_PASSWORD = -15307,       /* the password given (ZAMPDF_TAG_PASSWORD) does not open
                                           the document: it is neither its user nor its owner
                                           password */
    ZAMPDF_ERR_BUSY = -15308            /* the default Open or Create of a file for writing: another
                                           open file holds it for writing (an edit in progress);
                                           nothing was read or changed. Opens for reading are
                                           never refused for it. */
};

/* ---- Document tags ---------------------------------------------------------------------------- */
enum {
    ZAMPDF_TAG_FILE_NAME = 4104,        /* ASCII: file name or URL */
    ZAMPDF_TAG_BYTE_ORDER = 2308,       /* SHORT: 0x4949 */
    ZAMPDF_TAG_FORMAT = 2311,           /* LONG: file format value, 0x100000 for PDF */
    ZAMPDF_TAG_OPEN_FLAGS = 2314,       /* LONG: open flags */
    ZAMPDF_TAG_IO_ARG3 = 2323,          /* LONG: third argument of the I/O Open and Create */
    ZAMPDF_TAG_IO_ARG4 = 2324,          /* LONG: fourth argument (base URL), or 0 */
    ZAMPDF_TAG_REFUSE_OPEN = 2329,      /* LONG: nonzero makes the document open fail */
    ZAMPDF_TAG_PAGE_LIST = 5122,        /* LONG array: page object numbers */
    ZAMPDF_TAG_PAGE_IMAGE_LIST = 5778,  /* LONG array: first XObject of each page */
    ZAMPDF_TAG_IMAGE_MODE = 5840,       /* LONG: 0 first image, 1 stacked, 2 every image a page */
    ZAMPDF_TAG_READ_TITLE = 5856,       /* ASCII: information strings of the file opened */
    ZAMPDF_TAG_READ_AUTHOR = 5857,
    ZAMPDF_TAG_READ_SUBJECT = 5858,
    ZAMPDF_TAG_READ_CREATOR = 5859,
    ZAMPDF_TAG_READ_KEYWORDS = 5860,
    ZAMPDF_TAG_READ_PRODUCER = 5861,
    ZAMPDF_TAG_WRITE_TITLE = 5862,      /* ASCII: information strings to write */
    ZAMPDF_TAG_WRITE_AUTHOR = 5863,
    ZAMPDF_TAG_WRITE_SUBJECT = 5864,
    ZAMPDF_TAG_WRITE_KEYWORDS = 5866,
    /* Added to the document's list by the open of an existing file (this driver's own tags): */
    ZAMPDF_TAG_ENCRYPTION = 5900,       /* LONG[3]: security handler revision (0 when not
                                           encrypted), file key length in bits, and the cipher
                                           of the streams: 0 none, 1 RC4, 2 AES-128, 3 AES-256 */
    ZAMPDF_TAG_MEDIA_BOXES = 5901,      /* LONG array: 4 per page, page k at 4(k-1): llx lly urx
                                           ury of its /MediaBox (inherited), in 1/1000 point, as
                                           the file was opened */
    /* Added to the document's list by a failed ZamPdfDocOpen, emptied by one that succeeds: */
    ZAMPDF_TAG_ERROR_TEXT = 5904,       /* ASCII: the reason of the failure in words, where the
                                           driver knows more than its code says (a download's
                                           refused redirect, its deadline, a certificate); empty
                                           when it knows nothing more. Never holds a password.
                                           A file the reader cannot read says what is wrong as
                                           far as it knows (no startxref, a table at the wrong
                                           offset, a loop in /Prev or in the page tree ...).
                                           A page open for reading empties it and, when it
                                           refuses an image's filter chain or colour space,
                                           names them ("filter chain [/FlateDecode /JPXDecode]
                                           ..."). */
    /* Set by the host before ZamPdfDocOpen: */
    ZAMPDF_TAG_PASSWORD = 5903,         /* ASCII: the user or the owner password of an encrypted
                                           document (either opens it for reading). Revisions 5 and
                                           6 (AES-256): UTF-8, prepared with SASLprep as the
                                           standard asks (the bytes as given are tried too).
                                           Revisions 2 to 4: the bytes as given; when they do not
                                           open the document and they are UTF-8 of Latin-1
                                           letters (U+00A1 to U+00FF but U+00AD), the same letters
                                           as PDFDocEncoding bytes (one byte each) are tried.
                                           Only the first 32 bytes count for revisions 2 to 4,
                                           127 for 5 and 6. A document that opens without a
                                           password (its user password empty) opens whatever the
                                           tag holds. The driver reads the tag at the open and
                                           keeps no copy of the password: the handle holds only
                                           the file key. */
    ZAMPDF_TAG_RECOVER = 5902,          /* LONG: nonzero turns recovery on: a file whose
                                           cross-reference table or trailer cannot be read, or
                                           whose table gives an object an offset where its own
                                           header (N G obj) does not stand, gets a table rebuilt
                                           from the objects found in it (once, at the open or the
                                           page read that meets it), and a
                                           stream whose /Length is wrong is read to its
                                           endstream. Default 0: such a file fails the open with
                                           ZAMPDF_ERR_FORMAT. A recovered file is never modified
                                           (ZAMPDF_ERR_FOREIGN_FILE). */
    /* Set by a successful ZamPdfDocOpen of an existing file: */
    ZAMPDF_TAG_OPEN_STATE = 5906,       /* LONG: bit 0 (ZAMPDF_OPEN_STATE_REBUILT) the table was
                                           rebuilt, bit 1 (ZAMPDF_OPEN_STATE_INCOMPLETE_UPDATE) an
                                           incomplete last update was ignored; 0 for a file read
                                           as it stands */
    ZAMPDF_TAG_IGNORED_BYTES = 5907,    /* LONG: bytes of the incomplete last update ignored: the
                                           file is read as it was before that update, and an edit
                                           cuts them away before it appends */
    /* Set by the host before a new document is created; published by the open of an existing
       file: */
    ZAMPDF_TAG_PDFA = 5905              /* LONG: the PDF/A part the document conforms to (see
                                           ZAMPDF_PDFA_*). A new document of part 1 or 2 is
                                           written to level B of that part: its header, an XMP
                                           metadata stream matching the information dictionary,
                                           an output intent with an ICC profile made for its
                                           pages, a trailer /ID; an LZW page, which no part
                                           permits, is refused with ZAMPDF_ERR_RANGE at its first
                                           write. Another value refuses the create with
                                           ZAMPDF_ERR_RANGE. An existing file publishes the part
                                           its XMP metadata claims (pdfaid:part with a
                                           conformance level), 0 for none, whatever the host had
                                           set; an edit of a file claiming part 1 or 2 keeps it
                                           so, its metadata updated. */
};

/* Bits of ZAMPDF_TAG_OPEN_STATE. */
enum {
    ZAMPDF_OPEN_STATE_REBUILT = 1,
    ZAMPDF_OPEN_STATE_INCOMPLETE_UPDATE = 2
};

/* Values of ZAMPDF_TAG_PDFA. */
#define ZAMPDF_PDFA_NONE 0              /* no PDF/A: the file as the layout has it */
#define ZAMPDF_PDFA_1B 1                /* PDF/A-1b (ISO 19005-1), header version 1.4 */
#define ZAMPDF_PDFA_2B 2                /* PDF/A-2b (ISO 19005-2), header version 1.7 */

/* Values of the document tags. */
#define ZAMPDF_FORMAT_PDF 0x100000
#define ZAMPDF_BYTE_ORDER_II 0x4949     /* tag 2308: "II", least significant byte first */
#define ZAMPDF_BYTE_ORDER_MM 0x4D4D     /* tag 2308: "MM", most significant byte first */
#define ZAMPDF_IO_ARG3_DEFAULT 0x5A414D56 /* "ZAMV": tag 2323 of a handle made by ZamPdfNew */
#define ZAMPDF_OPEN_CREATE 0x10000      /* create the file when it cannot be opened */
#define ZAMPDF_OPEN_NO_EXISTING 0x20000 /* do not try to open an existing file */

/* Image modes (tag 5840): what a page of an existing file is made of. */
enum {
    ZAMPDF_IMAGE_MODE_FIRST = 0,        /* a page is the first image of its page object */
    ZAMPDF_IMAGE_MODE_STACKED = 1,      /* a page is all images of its page object, one above the other */
    ZAMPDF_IMAGE_MODE_EVERY_IMAGE = 2   /* every image is a page of its own */
};

/* ---- Page tags (TIFF numbering) ------------------------------------------------------------ */
enum {
    ZAMPDF_TAG_WIDTH = 256,
    ZAMPDF_TAG_HEIGHT = 257,
    ZAMPDF_TAG_BITS_PER_SAMPLE = 258,
    ZAMPDF_TAG_COMPRESSION = 259,
    ZAMPDF_TAG_PHOTOMETRIC = 262,
    ZAMPDF_TAG_FILL_ORDER = 266,
    ZAMPDF_TAG_ORIENTATION = 274,
    ZAMPDF_TAG_SAMPLES_PER_PIXEL = 277,
    ZAMPDF_TAG_X_RESOLUTION = 282,
    ZAMPDF_TAG_Y_RESOLUTION = 283,
    ZAMPDF_TAG_PLANAR_CONFIG = 284,
    ZAMPDF_TAG_T4_OPTIONS = 292,
    ZAMPDF_TAG_PREDICTOR = 317,
    ZAMPDF_TAG_COLOR_MAP = 320,
    ZAMPDF_TAG_DOT_RANGE = 336,
    /* This driver's own, on every page opened for reading, after the others: */
    ZAMPDF_TAG_DRAWN_IMAGES = 5912,     /* LONG: how many images the page's content draws (Do
                                           of image XObjects, through forms, and inline
                                           images), 0 when none: such a page opens with width
                                           and height 0 and its read fails with
                                           ZAMPDF_ERR_NO_DATA */
    ZAMPDF_TAG_DATA_SIZE = 5910,        /* LONG: the number of bytes ZamPdfPageRead delivers
                                           for the page, first to last (JBIG2 globals
                                           included), where the open knows it: data passed on
                                           as stored, RC4's as long as stored and AES's
                                           without its vector and padding; 0 for a page with
                                           no image; -1 when only decoding can tell (a filter
                                           the driver removes: ASCIIHex, ASCII85, RunLength,
                                           or Flate or LZW in front of the compression; in a
                                           stack, any image's) or when the count passes 32
                                           bits. A read that fails (the file's I/O) delivers
                                           fewer */
    /* This driver's own, on a read page with a colour map, after the others: */
    ZAMPDF_TAG_PALETTE_ENTRIES = 5911,  /* LONG: the palette's true entry count (the Indexed
                                           space's hival + 1; the colour map holds the first 256
                                           of a larger one); ZAMPDF_TAG_COLOR_MAP
                                           always has the host's size, 16 entries for 4-bit
                                           samples and 256 otherwise, its entries past the last
                                           colour repeating it */
    /* This driver's own, on a page opened in the stacked mode (ZAMPDF_IMAGE_MODE_STACKED) that
       draws an image, after the others; absent in the other modes: */
    ZAMPDF_TAG_STACKED_PARTS = 5913     /* LONG array: two values per stacked image, in drawing
                                           order: its rows and the bytes of the page's data it
                                           delivers, so that a host can tell where each image's
                                           codec data ends (a TIFF strip each). The rows add up
                                           to the page's height and, where every count is
                                           known, the counts to the bytes the page delivers. A
                                           count is -1 where only decoding can tell it: an
                                           image behind filters the driver removes (ASCIIHex,
                                           ASCII85, RunLength, Flate or LZW in front of the
                                           codec). A page turned upside down (orientation 3 or
                                           7) delivers its stacked images last first: its
                                           data begins with the last pair's bytes. */
};

/* Tags the host defines for itself; the format catalogue's default tag list gives each the
 * value 1 for every pixel type and compression. */
enum {
    ZAMPDF_TAG_HOST_1685 = 1685,
    ZAMPDF_TAG_HOST_1687 = 1687,
    ZAMPDF_TAG_HOST_1688 = 1688
};

/* Tags a page being written may carry besides those of its image template:
 *   283 YResolution: when it differs from 282, the page's height in points follows it (a fax
 *       page of 204 x 98 dpi); missing, 0 or equal to 282, the page is as one resolution makes it.
 *   317 Predictor of LZW (5) and Flate (50013) data, with the same values as for reading below:
 *       ZAMPDF_PREDICTOR_HORIZONTAL (2) or ZAMPDF_PREDICTOR_PNG (10; 11 to 15 are taken too and
 *       written as given) adds /DecodeParms <</Predictor P /Colors C /BitsPerComponent B
 *       /Columns W >> to the image; missing or 1, nothing is added.
 * A first ZamPdfPageWrite fails with ZAMPDF_ERR_RANGE and writes nothing when the attributes
 * cannot make an image: a width or height outside 1 to 99999999, samples outside 1 to 4, bits
 * other than 1, 2, 4, 8 or 16, a negative resolution, a predictor other than these or on other
 * data, or a page box or content matrix beyond 32-bit numbers. */

/* Tags a read page carries, after the others, only when its data needs them to be decoded as
 * delivered (a page without such parameters has none of them):
 *   2308 ByteOrder (SHORT) of samples of 16 bits: ZAMPDF_BYTE_ORDER_MM, most significant byte
 *       first, as PDF stores them (uncompressed, LZW and Flate data are delivered as stored, and
 *       their samples keep that order). The document's tag 2308 ("II") is not about samples.
 *   336 DotRange (SHORT, two values per component) of separated data (photometric 5) whose
 *       /Decode inverts components: component k's pair is (2^bits - 1, 0) where /Decode gives
 *       [1 0] and (0, 2^bits - 1) where it gives [0 1], as TIFF's DotRange names the values of
 *       a 0% and a 100% dot. Absent, every component is as stored (0 no ink). A /Decode of
 *       other values on such data refuses the page (ZAMPDF_ERR_COLOR_SPACE).
 *   317 Predictor (SHORT) of LZW and Flate data: ZAMPDF_PREDICTOR_HORIZONTAL is TIFF's
 *       horizontal differencing (PDF /Predictor 2); ZAMPDF_PREDICTOR_PNG means PNG row filters,
 *       every row led by its filter-type byte (PDF /Predictor 10 to 15, which all read the same).
 *       TIFF has no value for PNG filters; 10 is this interface's own.
 *   292 T4Options (LONG) of CCITT Group 3 data (compression 3): bit 0 two-dimensional coding
 *       (PDF /K above 0), bit 2 fill bits so that every line starts on a byte boundary (PDF
 *       /EncodedByteAlign true).
 * PDF's /BlackIs1 true on CCITT data is told by the photometric interpretation (262): 1
 * instead of 0, before an inverting /Decode swaps it again. */
enum {
    ZAMPDF_PREDICTOR_NONE = 1,
    ZAMPDF_PREDICTOR_HORIZONTAL = 2,
    ZAMPDF_PREDICTOR_PNG = 10
};
enum {
    ZAMPDF_T4_TWO_DIMENSIONAL = 1,
    ZAMPDF_T4_FILL_BITS = 4
};

/* Photometric interpretations (tag 262). */
enum {
    ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO = 0,
    ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO = 1,
    ZAMPDF_PHOTOMETRIC_RGB = 2,
    ZAMPDF_PHOTOMETRIC_PALETTE = 3,
    ZAMPDF_PHOTOMETRIC_SEPARATED = 5,    /* CMYK: DeviceCMYK, ICCBased with /N 4 (4 samples), or
                                            an Indexed space over them (1 sample, see below) */
    ZAMPDF_PHOTOMETRIC_CIELAB = 8,       /* CIE L*a*b*; not given by reading, which refuses Lab
                                            images with ZAMPDF_ERR_COLOR_SPACE */
    ZAMPDF_PHOTOMETRIC_JPEG_COLOR = 120  /* colour JPEG data whose source was not RGB */
};

/* Colours of a read page:
 *   - Gray and RGB spaces (Device, Cal, ICCBased with /N 1 or 3): 1 or 3 samples, photometric 1
 *     or 2 (0 where an inverting /Decode swaps a gray image's values).
 *   - DeviceCMYK and ICCBased with /N 4: 4 samples, photometric 5, the samples as stored (a CMYK
 *     JPEG, with or without its Adobe marker, is delivered as stored and its decoder reads the
 *     marker); an inverting /Decode is told by tag 336 (DotRange) and never applied.
 *   - Indexed over gray or RGB: 1 sample, photometric 3, the colour map (320) in RGB.
 *   - Indexed over CMYK: 1 sample, photometric 5 with a colour map (320) of four planes, all
 *     cyan values, then magenta, yellow and black, each of the host's map size (each byte b as
 *     b * 257): the sample is an index into them. TIFF has no such image; a host expands it.
 *   - Image masks (/ImageMask true, inline /IM true): 1 bit, 1 sample, photometric 1 where the
 *     mask paints with its 0 samples (the default /Decode [0 1]) and 0 where /Decode [1 0] makes
 *     its 1 samples paint: what it paints is black, stored, behind a filter or inline.
 *   - Lab, Separation, DeviceN, Pattern and Indexed over them: ZAMPDF_ERR_COLOR_SPACE, and the
 *     document's ZAMPDF_TAG_ERROR_TEXT names the space.
 * Samples of 16 bits come most significant byte first (tag 2308 says so). */

/* Compression values (tag 259). */
enum {
    ZAMPDF_COMPRESSION_NONE = 1,
    ZAMPDF_COMPRESSION_CCITT_G3 = 3,
    ZAMPDF_COMPRESSION_CCITT_G4 = 4,
    ZAMPDF_COMPRESSION_LZW = 5,
    ZAMPDF_COMPRESSION_JPEG = 6,
    ZAMPDF_COMPRESSION_JPX = 34712,      /* JPEG 2000 (/JPXDecode): the stream's bytes as stored, a
                                            JP2 file or a bare codestream; samples and bits the
                                            image dictionary leaves out are those of the data's
                                            JP2 header (ihdr, colr) or SIZ marker segment */
    ZAMPDF_COMPRESSION_JBIG2 = 34715,    /* JBIG2 (/JBIG2Decode) in the embedded organisation:
                                            the segments of the stream's /JBIG2Globals (when it
                                            has them), then the page's own segments, each
                                            segment whole; a standalone JBIG2 file is the file
                                            header (sequential organisation, one page) followed
                                            by these bytes. Bits 1, 1 sample, photometric 0
                                            (a 1 bit is black) before /Decode [1 0] swaps it */
    ZAMPDF_COMPRESSION_FLATE = 50013
};

/* Data of a read page: the image's stream with every filter the driver can remove taken off,
 * the last one the host decodes (CCITT, DCT, JPX, JBIG2, LZW or Flate, named by tag 259) left
 * as stored. ASCIIHex, ASCII85, RunLength, Flate and LZW in front of that last filter
 * ([/FlateDecode /DCTDecode], [/ASCII85Decode /LZWDecode /CCITTFaxDecode] ...) are decoded on
 * the way, in pieces, in memory of a fixed size. A chain the host cannot be told about (a filter
 * the driver does not know, a compression in front of another that is not removable, a
 * predictor on a removed filter, a text encoding after the compression) refuses the page with
 * ZAMPDF_ERR_COLOR_SPACE, and the document's ZAMPDF_TAG_ERROR_TEXT names the chain. */

/* Page open modes (fourth argument of ZamPdfPageOpen); none of the three bits: reading. */
enum {
    ZAMPDF_PAGE_INSERT = 1,
    ZAMPDF_PAGE_REPLACE = 2,
    ZAMPDF_PAGE_UNLISTED = 4
};

/* ---- I/O function table ----------------------------------------------------------------------
 * Version 3, then the seven slots the driver calls and five it copies through untouched.
 * Handles are non-negative; every failure is a negative error code. */
typedef int32_t (*IOCreateFn)(const char* name, int32_t mode, int32_t arg3, int32_t arg4, int32_t attributes);
typedef int32_t (*IODeleteFn)(const char* name, int32_t arg2);
typedef int32_t (*IOOpenFn)(const char* name, int32_t arg2, int32_t arg3, const char* baseUrl, int32_t flags);
typedef int32_t (*IOCloseFn)(int32_t handle);
typedef int32_t (*IOWriteFn)(int32_t handle, const void* buffer, int32_t count);
typedef int32_t (*IOReadFn)(int32_t handle, void* buffer, int32_t count);
typedef int32_t (*IOSeekFn)(int32_t handle, int32_t offset, int32_t origin);
typedef void (*IOUnusedFn)(void);

typedef struct IOFuncs {
    uint16_t Version;
    uint16_t Reserved;
    IOCreateFn Create;
    IODeleteFn Delete;
    IOOpenFn Open;
    IOCloseFn Close;
    IOWriteFn Write;
    IOReadFn Read;
    IOSeekFn Seek;
    IOUnusedFn Unused[5];
} IOFuncs;

#define ZAMPDF_IO_VERSION 3

/* Open flags (argument 5 of Open). */
enum {
    ZAMPDF_IO_READ = 0,
    ZAMPDF_IO_WRITE = 1,
    ZAMPDF_IO_READ_WRITE = 2,
    ZAMPDF_IO_SHARE_EXCLUSIVE = 0x10,
    ZAMPDF_IO_SHARE_READ = 0x20,
    ZAMPDF_IO_SHARE_WRITE = 0x30
};

/* Create attributes (argument 5 of Create). */
enum {
    ZAMPDF_IO_ATTR_READ_ONLY = 1,
    ZAMPDF_IO_ATTR_HIDDEN = 2,
    ZAMPDF_IO_ATTR_SYSTEM = 4,
    ZAMPDF_IO_ATTR_FAIL_IF_EXISTS = 0x8000
};

/* ---- The driver functions, in table order --------------------------------------------------- */
ZAMPDF_API int32_t ZamPdfNew(ZamPdfDoc** document);
ZAMPDF_API int32_t ZamPdfNew2(ZamPdfDoc** document, ZamTagList* tags);
ZAMPDF_API int32_t ZamPdfFree(ZamPdfDoc* document);
ZAMPDF_API int32_t ZamPdfError(ZamPdfDoc* document);
ZAMPDF_API int32_t ZamPdfDocOpen(ZamPdfDoc* document);
ZAMPDF_API int32_t ZamPdfDocClose(ZamPdfDoc* document);
ZAMPDF_API ZamTagList* ZamPdfDocTags(ZamPdfDoc* document);
ZAMPDF_API int32_t ZamPdfDocPageCount(ZamPdfDoc* document);
ZAMPDF_API int32_t ZamPdfDocPageCheck(ZamPdfDoc* document, int32_t unused, int32_t* flag);
ZAMPDF_API int32_t ZamPdfDocPageMove(ZamPdfDoc* document, int32_t first, int32_t last, int32_t destination);
ZAMPDF_API int32_t ZamPdfDocPageDelete(ZamPdfDoc* document, int32_t first, int32_t last);
ZAMPDF_API int32_t ZamPdfPageOpen(ZamPdfDoc* document, ZamPdfPage** page, int32_t pageNumber, int32_t mode);
ZAMPDF_API int32_t ZamPdfPageReset(ZamPdfPage* page);
ZAMPDF_API int32_t ZamPdfPageClose(ZamPdfPage* page);
ZAMPDF_API ZamTagList* ZamPdfPageTags(ZamPdfPage* page);
ZAMPDF_API int32_t ZamPdfPageRead(ZamPdfPage* page, void* buffer, int32_t size);
ZAMPDF_API int32_t ZamPdfPageWrite(ZamPdfPage* page, const void* data, int32_t length);
ZAMPDF_API int32_t ZamPdfPageGetData(ZamPdfPage* page, ZamTag* tag, int32_t start, int32_t type, int32_t count,
                                     void* buffer);
ZAMPDF_API int32_t ZamPdfGetName(char* buffer);
ZAMPDF_API int32_t ZamPdfSetIOFns(ZamPdfDoc* document, const IOFuncs* table);
ZAMPDF_API int32_t ZamPdfGetIOFns(ZamPdfDoc* document, IOFuncs* table);
ZAMPDF_API int32_t ZamPdfGetFormatCount(int32_t a, int32_t b, uint16_t* count);
ZAMPDF_API int32_t ZamPdfGetFormatName(int32_t a, int32_t b, int32_t c, char* name, int32_t* value);

/* The table ZamIFSetup fills: the host passes an array of 23 function pointers; this struct has
 * the same layout with each slot typed. */
typedef void (*ZamDriverFn)(void);

typedef struct ZamPdfFunctions {
    int32_t (*New)(ZamPdfDoc**);
    int32_t (*New2)(ZamPdfDoc**, ZamTagList*);
    int32_t (*Free)(ZamPdfDoc*);
    int32_t (*Error)(ZamPdfDoc*);
    int32_t (*DocOpen)(ZamPdfDoc*);
    int32_t (*DocClose)(ZamPdfDoc*);
    ZamTagList* (*DocTags)(ZamPdfDoc*);
    int32_t (*DocPageCount)(ZamPdfDoc*);
    int32_t (*DocPageCheck)(ZamPdfDoc*, int32_t, int32_t*);
    int32_t (*DocPageMove)(ZamPdfDoc*, int32_t, int32_t, int32_t);
    int32_t (*DocPageDelete)(ZamPdfDoc*, int32_t, int32_t);
    int32_t (*PageOpen)(ZamPdfDoc*, ZamPdfPage**, int32_t, int32_t);
    int32_t (*PageReset)(ZamPdfPage*);
    int32_t (*PageClose)(ZamPdfPage*);
    ZamTagList* (*PageTags)(ZamPdfPage*);
    int32_t (*PageRead)(ZamPdfPage*, void*, int32_t);
    int32_t (*PageWrite)(ZamPdfPage*, const void*, int32_t);
    int32_t (*PageGetData)(ZamPdfPage*, ZamTag*, int32_t, int32_t, int32_t, void*);
    int32_t (*GetName)(char*);
    int32_t (*SetIOFns)(ZamPdfDoc*, const IOFuncs*);
    int32_t (*GetIOFns)(ZamPdfDoc*, IOFuncs*);
    int32_t (*GetFormatCount)(int32_t, int32_t, uint16_t*);
    int32_t (*GetFormatName)(int32_t, int32_t, int32_t, char*, int32_t*);
} ZamPdfFunctions;

/* Fills the host's table of ZAMPDF_FUNCTION_COUNT slots in the order above and the interface
 * version (18). Returns 0. */
ZAMPDF_API int32_t ZamIFSetup(int32_t* version, ZamDriverFn* table);

#ifdef __cplusplus
}
#endif

#endif
