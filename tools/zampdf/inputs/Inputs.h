// An input file, recognised by its first bytes, as the pages it gives.
#pragma once

#include <string>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

enum class InputFormat { kUnknown, kJpeg, kTiff, kPng, kPnm };

InputFormat DetectFormat(const uint8_t* start, size_t size);

// Appends the file's pages, none when the file is refused; warnings are things carried with a
// compromise worth telling, notes what --verbose tells (parts of a file that are skipped).
Status ProbeInput(const std::string& path, PageList* pages, std::vector<std::string>* warnings,
                  std::vector<std::string>* notes = nullptr);
// The same, each page handed to `sink` as soon as it is found: the pages of a multi-page TIFF
// before its later directories are read. A file refused after some of its pages were handed
// over leaves those with the sink.
Status ProbeInput(const std::string& path, const PageSink& sink, std::vector<std::string>* warnings,
                  std::vector<std::string>* notes = nullptr);

// The check of --dpi: the resolution given to inputs that carry none, 1 to 65535.
bool CheckDpi(const std::string& text, std::string* error);

}  // namespace zampdf
