// Text strings of PDF files and UTF-8, both ways.
#pragma once

#include <string>

namespace zampdf {

// A PDF text string as UTF-8: UTF-16BE with its byte order mark, UTF-8 with its mark, and
// PDFDocEncoding otherwise.
std::string PdfTextToUtf8(const std::string& bytes);

// Information strings in the PDF's own text encoding: UTF-8 letters of Latin-1 become their
// single bytes, other characters '?' (*lossy is then set), control characters spaces.
std::string ToPdfText(const std::string& utf8, bool* lossy);

}  // namespace zampdf
