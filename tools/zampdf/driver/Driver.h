// The host side of the driver: libzampdf.so loaded at run time, its function table from
// ZamIFSetup, and a document written through that table and the tag library alone.
#pragma once

#include <cstdint>
#include <string>

#include "tools/zampdf/pages/Image.h"
#include "zampdf.h"

namespace zampdf {

// A text for each of the driver's error codes.
const char* DriverErrorText(int32_t code);
// "driver error -4509 (a write stored fewer bytes, or the disk is full)"; with a detail, the
// driver's reason in words after the code's text: "driver error -4515 (opening a file failed:
// the server answered with HTTP status 404)".
std::string DescribeDriverError(int32_t code, const std::string& detail = std::string());
// The reason in words the driver gave for the document's failed open (its error text tag), or "".
std::string DocumentErrorText(const ZamPdfFunctions& functions, ZamPdfDoc* document);
// Sets a LONG document tag, creating it when the list has none: the tag library's result.
int32_t SetDocumentValue(ZamTagList* tags, int32_t id, int32_t value);
// Overwrites a secret's bytes and empties the string.
void ForgetText(std::string* text);
// The password tag for the next open: set to the password, or emptied (when it exists) for none.
int32_t SetDocumentPassword(ZamTagList* tags, const std::string& password);

class DriverLibrary {
public:
    DriverLibrary() = default;
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // The driver's soname (libzampdf.so.7) in the first folder of the program's library search
    // path that holds it: LD_LIBRARY_PATH, then the run path, which leads to the library folder
    // of the build or installation.
    static std::string defaultPath();

    Status load(const std::string& path = defaultPath());
    const ZamPdfFunctions& functions() const { return m_table; }
    int32_t interfaceVersion() const { return m_version; }

private:
    void* m_module = nullptr;
    ZamPdfFunctions m_table{};
    int32_t m_version = 0;
};

struct DocumentInfo {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
    int32_t pdfa = ZAMPDF_PDFA_NONE;  // the PDF/A part of a new document (ZAMPDF_TAG_PDFA)
};

// Whether a write that found the disk full at a file of this size, with this much room left on
// its disk, met the 2 GiB limit of the driver's files instead.
bool ReachesSizeLimit(uint64_t fileSize, uint64_t freeBytes);

// A new PDF file written page by page.
class PdfOutput {
public:
    explicit PdfOutput(const DriverLibrary& driver) : m_functions(driver.functions()) {}
    ~PdfOutput();
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;

    // Creates the file, replacing one of the same name.
    Status create(const std::string& path, const DocumentInfo& info);
    // Opens a file that exists, to edit it in place: the driver appends to it. A failure never
    // removes the file. With `holdFile` the driver's close leaves the file open, and with it the
    // writer lock its open took, until ReleaseFile: what follows the close (a sync, a cut-back)
    // happens while no other edit can begin.
    Status openExisting(const std::string& path, bool holdFile = false);
    // Adds a page: its tags, then its compressed bytes in chunks. As page `number` (0: after the
    // last page), inserted before the page there, or replacing it with ZAMPDF_PAGE_REPLACE.
    Status addPage(PageSource& page, int32_t number = 0, int32_t mode = ZAMPDF_PAGE_INSERT);
    Status deletePages(int32_t first, int32_t last);
    Status movePages(int32_t first, int32_t last, int32_t destination);
    int32_t pageCount() const;
    // A LONG document tag's value, or fallback when the document has none.
    int32_t documentValue(int32_t id, int32_t fallback) const;
    // Finishes the file: information, catalog, page tree, cross-reference table, trailer.
    Status close();
    // Gives up on the file: closes it and removes it.
    void abandon();
    // Closes a file held after the driver's close; nothing for a file not held.
    Status releaseFile();

private:
    Status fail(int32_t code, const std::string& what);
    Status sizeLimitError(int32_t code, const std::string& what);

    ZamPdfFunctions m_functions;
    ZamPdfDoc* m_document = nullptr;
    bool m_open = false;
    bool m_existing = false;
    bool m_holding = false;
    std::string m_path;
};

}  // namespace zampdf
