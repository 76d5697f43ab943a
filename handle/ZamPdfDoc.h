// The document handle and the page handle: the state every part of the driver shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/TrackedFile.h"
#include "zampdf.h"

class PdfDocument;

// The compression of a read page's image data, from the last filter of its stream (filterKind).
// It is not the compression value of tag 259: the page tags translate it.
enum FilterKind : int32_t {
    FILTER_NONE = 0,
    FILTER_CCITT_G3 = 1,     // CCITT fax with K >= 0
    FILTER_CCITT_G4 = 2,     // CCITT fax with K < 0
    FILTER_DCT = 3,
    FILTER_LZW = 4,
    FILTER_RUN_LENGTH = 5,   // removed by the driver: delivered uncompressed
    FILTER_FLATE = 6
};

// The text encoding in front of the compression (dataEncoding), removed by the driver.
enum DataEncoding : int32_t {
    ENCODING_NONE = 0,
    ENCODING_ASCII_HEX = 1,
    ENCODING_ASCII85 = 2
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
    uint8_t colorMap[768];
    bool foreignFile;       // an existing file not written by this driver: read only
    int32_t mediaWidth;
    int32_t mediaHeight;
    uint32_t writeMode;
    int32_t pagesObject;
    PageTable pageTable;
    PageNodeTable pageNodeTable;
    bool modified;
    bool created;
    bool newPagesTree;
    // An existing file as it was opened: its length and its startxref value, so that an edit
    // failing part-way can leave the file's end leading to the old table.
    int32_t existingLength;
    int32_t existingStartXref;
};

struct ZamPdfPage {
    ZamPdfDoc* document;
    int32_t pageNumber;
    PageLinks links;        // first member after the two above; see PageFromLinks
    int32_t dataPosition;
    bool imageWritten;
    bool forReading;        // opened without a write bit: never written to
    // Reading: the image located on the page.
    bool inlineImage;
    uint8_t* contentRaw;
    uint8_t* contentData;
    int32_t contentCursor;
    int32_t contentLength;
    bool contentInMemory;
    int32_t xobjectCount;
    int32_t* xobjectList;
    int32_t contentCount;
    int32_t* contentList;
    int32_t pageWidth;
    int32_t pageHeight;
    // The media box's width and height in points, fractions kept (upper right less lower left);
    // the resolution comes from these.
    double boxWidth;
    double boxHeight;
    // The length in points of the image's rows as the content draws them; 0 when not known.
    double drawnWidth;
    // The image.
    int32_t width;
    int32_t height;
    int32_t bitsPerSample;
    int32_t samplesPerPixel;
    int32_t photometric;
    bool decodeInverted;
    DataEncoding dataEncoding;
    FilterKind filterKind;
    // Writing: the compression value (tag 259) the image was started with, and read again at close.
    int32_t compression;
    // Writing: the image index that the dictionary written before the first data carries.
    int32_t startIndex;
    int32_t orientation;
    int32_t resolution;
    int32_t colorMapCount;
    int32_t rotate;
    bool rgbSource;
    bool imageMask;
    int32_t* imageOffsets;
    int32_t* imageLengths;
    int32_t dataRemaining;
    int32_t imageConsumed;
    int32_t imageIndex;
    ZamTagList* tags;
    // Reading: the delivery state of the image (input window, decoder carry-over, keystream),
    // plain memory owned by the page.
    void* readState;
    // Reading: decode parameters the host needs (tags 317 and 292, the photometric of CCITT data
    // whose 1 bits are black).
    int32_t predictor;
    int32_t t4Options;
    bool blackIs1;
};

inline ZamPdfPage* PageFromLinks(PageLinks* links) {
    return reinterpret_cast<ZamPdfPage*>(reinterpret_cast<char*>(links) - offsetof(ZamPdfPage, links));
}

// The document's file name (tag 4104): up to 511 characters and the terminating zero. A longer
// name is refused rather than cut to the name of some other file.
constexpr size_t kFileNameSize = 512;

// The file format value of this driver, also kept in document tag 2311.
constexpr int32_t kPdfFormatValue = ZAMPDF_FORMAT_PDF;
