// Text strings of PDF files as UTF-8: UTF-16BE with its byte order mark, UTF-8 with its mark,
// and PDFDocEncoding otherwise.
#pragma once

#include <string>

namespace zampdf {

std::string PdfTextToUtf8(const std::string& bytes);

}  // namespace zampdf
