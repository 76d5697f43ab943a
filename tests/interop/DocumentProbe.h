// What the driver and pdfinfo tell of a document, for the tests that compare the two: the page
// count, the six information strings, the encryption tag and, when asked, every page's bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zampdf.h"

namespace interop {

struct Opened {
    int32_t result = 0;
    int32_t pages = 0;
    int32_t openState = -1;   // the open state tag after a successful open
    std::string errorText;    // the error text tag after a failed one
    int32_t encryption[3] = {-1, -1, -1};
    std::map<std::string, std::string> info;
    std::vector<int32_t> pageResults;
    std::vector<std::string> pageData;
};

// A document tag's text as its bytes (zero bytes of UTF-16 strings kept).
std::string DocumentTagText(ZamPdfDoc* document, int32_t id);

// The document through the driver: its strings and encryption tag, and with readPages every
// page's bytes, read in pieces of seeded random sizes. With recover the recovery tag is set
// (on or off); without it the driver's default holds. With a password, the password tag holds
// it for the open.
enum class Recovery { kDefault, kOn, kOff };
Opened OpenWithDriver(const std::string& pdf, bool readPages = false, Recovery recover = Recovery::kDefault,
                      const std::string& password = std::string());

// pdfinfo's page count and the six strings (absent ones empty); options go before the file
// ("-upw PASSWORD").
Opened PdfInfo(const std::string& pdf, const std::string& options = std::string());

// The stored (not decoded, but decrypted) data of each page's first image XObject, as qpdf gives
// it (qpdf --show-pages --with-images, then --raw-stream-data).
std::vector<std::string> QpdfImageData(const std::string& pdf);

}  // namespace interop
