// The document handle and the page handle: the state every part of the driver shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/TrackedFile.h"
#include "zampdf.h"

class PdfDocument;

// The compression of a read page's image data, from the last filter of its stream (filterKind).
// It is not the compression value of ZAMPDF_TAG_COMPRESSION: the page tags translate it.
enum FilterKind : int32_t {
    kFilterNone = 0,
    kFilterCcittG3 = 1,     // CCITT fax with K >= 0
    kFilterCcittG4 = 2,     // CCITT fax with K < 0
    kFilterDct = 3,
    kFilterLzw = 4,
    kFilterRunLength = 5,   // removed by the driver: delivered uncompressed
    kFilterFlate = 6,
    kFilterJpx = 7,          // JPEG 2000
    kFilterJbig2 = 8
};

// The text encoding in front of the compression (dataEncoding), removed by the driver.
enum DataEncoding : int32_t {
    kEncodingNone = 0,
    kEncodingAsciiHex = 1,
    kEncodingAscii85 = 2
};

// One row of the page table, indexed by page number from 1.
struct PageTableRow {
    int32_t pageObject;
    int32_t parentNode;
    bool rewrite;           // its page object is written again at the close (new parent)
};

// One row of the page-node table: a page-tree node with at least one kid.
struct PageNodeRow {
    int32_t nodeObject;
    bool rewrite;           // the node is written again at the close
    int32_t parentNode;
    int32_t* kids;          // indexed from 1
    int32_t kidsCapacity;
    int32_t kidsCount;
};

// Rows the two tables are created with; each grows when a row beyond it is stored.
constexpr int32_t kPageTableRowsAtFirst = 50;
constexpr int32_t kPageNodeRowsAtFirst = 20;

struct PageTable {
    PageTableRow* rows;
    int32_t capacity;
    int32_t count;          // highest row index in use
};

struct PageNodeTable {
    PageNodeRow* rows;
    int32_t capacity;
    int32_t lastIndex;      // -1 when empty
};

// Circular doubly linked list of the pages open on a document, newest first.
struct PageLinks {
    PageLinks* next;
    PageLinks* previous;
};

// What a PDF/A document adds to the layout (ZAMPDF_TAG_PDFA). For an existing file: what the
// open found of its claim, so that its edit keeps the objects it can and writes the others anew.
struct ArchivalState {
    int32_t level;               // ZAMPDF_PDFA_1B or ZAMPDF_PDFA_2B when written so; else 0
    bool colourPages;            // a page drawn in DeviceRGB (RGB or Indexed) is in the file
    int32_t metadataObject;      // the catalog's XMP metadata stream, 0 when not found
    int32_t outputIntentObject;  // the catalog's PDF/A output intent, 0 when not found
    int32_t profileComponents;   // /N of that output intent's profile, 0 when not found
    char createDate[40];         // the first version's xmp:CreateDate (ISO 8601), "" when none
    uint8_t documentId[16];      // the permanent half of the trailer /ID, from the XMP
    bool documentIdKnown;
    uint8_t instanceId[16];      // the half of this version, made at its close
};

// The handle is its tracked file (ioTable, ioHandle, position, fileLength) and the document state
// around it, so that the I/O layer's transfers take the handle itself.
struct ZamPdfDoc : TrackedFile {
    PdfDocument* pdfDocument;
    int32_t lastError;
    PageLinks openPages;
    ZamTagList* tags;
    bool ownsTags;          // the tag list was made by ZamPdfNew, not given by the host
    ZamTag* pageList;
    ZamTag* pageImageList;
    ZamTag* imageList;
    ZamTag* imagePageList;
    int32_t imageCount;
    int32_t nextObjectNumber;
    int32_t objectCount;
    int32_t pageCount;
    int32_t pageImageCount;
    int32_t rootObject;
    int32_t xrefOffset;
    // An Indexed image's colours: 256 entries of 3 bytes (RGB), or of 4 (CMYK) for a CMYK base.
    uint8_t colorMap[1024];
    bool foreignFile;       // an existing file not written by this driver: read only
    bool readOnly;          // an existing file opened with read access only: takes no written page
    int32_t mediaWidth;
    int32_t mediaHeight;
    uint32_t writeMode;
    int32_t pagesObject;
    PageTable pageTable;
    PageNodeTable pageNodeTable;
    bool modified;
    bool created;
    // Every image a page draws is a page of its own (the every-image mode): the count each page
    // draws, by page number (element 0 unused), and their sum; null until the pages are counted,
    // which their content alone tells.
    int32_t* drawnCounts;
    int32_t drawnTotal;
    bool newPagesTree;
    // An existing file as it was opened: its length and its startxref value, so that an edit
    // failing part-way can leave the file's end leading to the old table.
    int32_t existingLength;
    int32_t existingStartXref;
    // Bytes behind existingLength that are not part of the document (an update cut off before
    // its end was written): an edit writes over them and cuts away what remains at its close.
    int32_t ignoredBytes;
    ArchivalState archival;
};

// The reader's delivery state of a page (the input of the current image, its decoders and its
// cipher). Its type belongs to the reader; the handle only frees it, with the function the
// reader made it with.
struct PageReadState;
using ReleaseReadStateFn = void (*)(PageReadState* state);

// What a page opened for reading needs: where its image lies, the page's content where the image
// is inline, and how far its delivery has come. The buffers and arrays are owned by the page
// handle (driver memory service) and freed with it.
struct PageReading {
    // The page object: its content streams, media box and rotation.
    int32_t contentCount;
    int32_t* contentList;
    int32_t pageWidth;
    int32_t pageHeight;
    // The media box's width and height in points, fractions kept (upper right less lower left);
    // the resolution comes from these.
    double boxWidth;
    double boxHeight;
    int32_t rotate;
    // The linear part (a b c d) of the transformation the image being described is drawn in
    // (its rows along a b, its columns along c d), when drawnKnown; the resolution per axis
    // comes from it.
    double drawnMatrix[4];
    bool drawnKnown;
    // How many images the page's content draws (ZAMPDF_TAG_DRAWN_IMAGES).
    int32_t drawnImages;
    // The image: its XObjects (one slot each; one slot, the first content stream, for an inline
    // image) and where each one's encoded bytes lie.
    bool inlineImage;
    int32_t xobjectCount;
    int32_t* xobjectList;
    int32_t* imageOffsets;
    int32_t* imageLengths;
    // Of a page opened in the stacked mode and drawing images (ZAMPDF_TAG_STACKED_PARTS): per
    // stacked image, in drawing order, its rows and the bytes it delivers (-1 where only its
    // decoding can tell); null otherwise.
    int32_t* stackedParts;
    DataEncoding dataEncoding;
    // A content stream decoded whole, and an inline image's data held in memory.
    uint8_t* contentRaw;
    uint8_t* contentData;
    int32_t contentCursor;
    int32_t contentLength;
    bool contentInMemory;
    // Delivery: encoded bytes still to deliver over all images, images finished, encoded bytes
    // consumed from the current one.
    int32_t encodedRemaining;
    int32_t imageIndex;
    int32_t imageConsumed;
    // The bytes the delivery gives from first to last, -1 when only decoding can tell
    // (ZAMPDF_TAG_DATA_SIZE).
    int32_t dataSize;
    PageReadState* delivery;
    ReleaseReadStateFn releaseDelivery;
};

// What a page opened for writing needs between its first data and its close.
struct PageWriting {
    // The provisional image dictionary is in the file and the image stream open after it.
    bool imageStarted;
    // The compression value (ZAMPDF_TAG_COMPRESSION) the image was started with, and read again at
    // close.
    int32_t compression;
    // The image index that the provisional dictionary carries.
    int32_t provisionalIndex;
    // Image data bytes written so far: the image stream's length.
    int32_t bytesWritten;
};

// One open page. The shared fields describe the image as the page tags give it, in both
// directions; each direction keeps its own state beside them.
struct ZamPdfPage {
    ZamPdfDoc* document;
    int32_t pageNumber;
    PageLinks links;        // first member after the two above; see PageFromLinks
    bool forReading;        // opened without a write bit: never written to
    ZamTagList* tags;
    // Reading: file offset of the next encoded byte; writing: where the next data byte goes.
    int32_t dataPosition;
    int32_t width;
    int32_t height;
    int32_t bitsPerSample;
    int32_t samplesPerPixel;
    int32_t photometric;
    // Reading: the compression kind of the data delivered; writing: CCITT Group 4 at open.
    FilterKind filterKind;
    int32_t orientation;
    int32_t resolution;
    // Reading: the resolution along the image's columns (ZAMPDF_TAG_Y_RESOLUTION); 0 when
    // resolution serves both axes.
    int32_t verticalResolution;
    // The TIFF predictor of LZW and Flate data (ZAMPDF_TAG_PREDICTOR).
    int32_t predictor;
    // Reading: what the image dictionary adds to the tags: the TIFF T4 options of CCITT Group 3
    // data (ZAMPDF_TAG_T4_OPTIONS), whether 1 bits are black in CCITT data, an inverting /Decode,
    // the colours of an Indexed image (the document's colorMap holds them), RGB data under JPEG, an
    // image mask.
    int32_t t4Options;
    bool blackIs1;
    bool decodeInverted;
    int32_t colorMapCount;
    // The Indexed space's hival + 1, which a colour map of 256 entries may not hold whole.
    int32_t paletteEntries;
    // CMYK: the samples (or an Indexed image's colour map) are cyan, magenta, yellow and black.
    bool separated;
    // Bit k set: an inverting /Decode of CMYK component k.
    int32_t invertedComponents;
    bool rgbSource;
    bool imageMask;
    PageReading reading;
    PageWriting writing;
};

inline ZamPdfPage* PageFromLinks(PageLinks* links) {
    return reinterpret_cast<ZamPdfPage*>(reinterpret_cast<char*>(links) - offsetof(ZamPdfPage, links));
}

// The document's file name (ZAMPDF_TAG_FILE_NAME): up to 511 characters and the terminating zero. A
// longer name is refused rather than cut to the name of some other file.
constexpr size_t kFileNameSize = 512;

// The file format value of this driver, also kept in ZAMPDF_TAG_FORMAT.
constexpr int32_t kPdfFormatValue = ZAMPDF_FORMAT_PDF;
