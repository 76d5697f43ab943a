// An existing PDF file read through the driver's table: its pages opened one at a time, their
// tags, and their image bytes in pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Driver.h"

namespace zampdf {

// What the driver tells of a page: its tags as numbers (-1 when absent) and its colour map.
struct PageDescription {
    int32_t width = -1, height = -1, bitsPerSample = -1, samplesPerPixel = -1;
    int32_t compression = -1, photometric = -1, orientation = -1, resolution = -1;
    int32_t verticalResolution = -1;  // ZAMPDF_TAG_Y_RESOLUTION; resolution is ZAMPDF_TAG_X_RESOLUTION
    int32_t predictor = -1, t4Options = -1;
    int32_t paletteEntries = -1;  // the palette's true entry count (ZAMPDF_TAG_PALETTE_ENTRIES), -1 when not told
    bool dotRange = false;  // separated samples some of whose inks /Decode inverts (ZAMPDF_TAG_DOT_RANGE)
    int32_t drawnImages = -1;  // how many images the page draws (ZAMPDF_TAG_DRAWN_IMAGES); 0: the page has no image
    int32_t dataSize = -1;  // the bytes the reads deliver (ZAMPDF_TAG_DATA_SIZE), -1 when only reading tells
    std::vector<uint16_t> colorMap;  // all red, all green, all blue
    // In the stacked mode (ZAMPDF_TAG_STACKED_PARTS): per stacked image, in drawing order, its
    // rows and the bytes it delivers (-1 where only decoding can tell); empty otherwise.
    std::vector<int32_t> stackedParts;
};

// The image modes of the ZAMPDF_TAG_IMAGE_MODE tag: what a page of an existing file is made of.
enum class ImageMode {
    kFirst = ZAMPDF_IMAGE_MODE_FIRST,
    kStack = ZAMPDF_IMAGE_MODE_STACKED,
    kImage = ZAMPDF_IMAGE_MODE_EVERY_IMAGE
};
bool ParseImageMode(const std::string& text, ImageMode* mode);

// Why a local PDF file named as an input cannot be read, in the system's words ("No such file
// or directory", "Permission denied", a folder, standard input): an error naming the file, or
// Ok when it is a regular file this process may read. `doing` leads the message ("cannot read").
Status CheckInputFile(const std::string& path, const std::string& doing);

class PdfInput {
public:
    explicit PdfInput(const DriverLibrary& driver) : m_functions(driver.functions()) {}
    // The pages of a document opened elsewhere, which stays open when this input goes.
    PdfInput(const ZamPdfFunctions& functions, ZamPdfDoc* document, const std::string& path)
        : m_functions(functions), m_document(document), m_open(true), m_owned(false), m_path(path) {}
    ~PdfInput();
    PdfInput(const PdfInput&) = delete;
    PdfInput& operator=(const PdfInput&) = delete;

    // With recovery on (before Open), a damaged file is read as far as the driver can rebuild it.
    void setRecovery(bool on) { m_recovery = on; }
    // The password the next Open gives the driver; held until that Open ends.
    void setPassword(const std::string& password) { m_password = password; }
    Status open(const std::string& path, ImageMode mode);
    int32_t pageCount() const;
    // The image mode of the pages opened from now on (a page keeps the mode it was opened in).
    Status useImageMode(ImageMode mode);
    // The reason in words the driver gave for the last failure (the document's error text), or "".
    std::string errorText() const;

    // One page at a time: OpenPage describes it, Read delivers its bytes until *done.
    Status openPage(int32_t number, PageDescription* description);
    Status read(uint8_t* buffer, int32_t size, int32_t* got, bool* done);
    void closePage();

private:
    Status fail(int32_t code, const std::string& what) const;

    ZamPdfFunctions m_functions;
    ZamPdfDoc* m_document = nullptr;
    ZamPdfPage* m_page = nullptr;
    bool m_open = false;
    bool m_owned = true;  // the document is closed and freed with this input
    std::string m_path;
    bool m_recovery = false;
    std::string m_password;
};

}  // namespace zampdf
