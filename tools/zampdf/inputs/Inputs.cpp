/*
 * Recognises an input file by its first bytes and hands it to the prober of that format. Both
 * ProbeInput overloads go through Detect, which refuses unreadable, non-regular and unknown files
 * before a prober opens the path again by itself. One overload appends to a list, the other feeds
 * a sink page by page. CheckDpi stands apart and only validates option text.
 */
#include "Inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Jpeg.h"
#include "Png.h"
#include "Pnm.h"
#include "Tiff.h"

namespace zampdf {

InputFormat DetectFormat(const uint8_t* s, size_t size) {
    // Each test checks the size before it indexes, so a short or empty start falls through to
    // kUnknown.
    if (size >= 3 && s[0] == 0xFF && s[1] == 0xD8 && s[2] == 0xFF) return InputFormat::kJpeg;
    // The byte order mark decides which side of the number 42 or 43 the zero byte stands on; 43 is
    // BigTIFF.
    if (size >= 4 && ((s[0] == 'I' && s[1] == 'I' && (s[2] == 42 || s[2] == 43) && s[3] == 0) ||
                      (s[0] == 'M' && s[1] == 'M' && s[2] == 0 && (s[3] == 42 || s[3] == 43))))
        return InputFormat::kTiff;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(s, kPng, 8) == 0) return InputFormat::kPng;
    // The byte after the digit must be whitespace or a comment sign, so text such as "P2P" is not
    // taken for PNM.
    if (size >= 3 && s[0] == 'P' && s[1] >= '1' && s[1] <= '6' &&
        (s[2] == ' ' || s[2] == '\n' || s[2] == '\r' || s[2] == '\t' || s[2] == '#'))
        return InputFormat::kPnm;
    return InputFormat::kUnknown;
}

namespace {

// The format of the file by its first bytes, or the reason it cannot be read.
Status Detect(const std::string& path, InputFormat* format) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return Status::inputError(path + ": " + std::strerror(errno));
    // Tested before opening, since fopen on a named pipe would wait for a writer.
    if (!S_ISREG(st.st_mode)) return Status::inputError(path + " is not a regular file");
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Status::inputError(path + ": cannot open: " + std::strerror(errno));
    uint8_t start[8] = {0};
    // A file shorter than eight bytes is no error here: DetectFormat gets the count really read.
    size_t got = std::fread(start, 1, sizeof(start), file);
    std::fclose(file);
    *format = DetectFormat(start, got);
    if (*format == InputFormat::kUnknown) return Status::inputError(path + " is not a JPEG, TIFF, PNG or PNM file");
    return Status::success();
}

}  // namespace

Status ProbeInput(const std::string& path, PageList* pages, std::vector<std::string>* warnings,
                  std::vector<std::string>* notes) {
    InputFormat format = InputFormat::kUnknown;
    Status status = Detect(path, &format);
    if (!status.ok()) return status;
    switch (format) {
    case InputFormat::kJpeg: return ProbeJpeg(path, pages, warnings);
    case InputFormat::kTiff: return ProbeTiff(path, pages, warnings, notes);
    case InputFormat::kPng: return ProbePng(path, pages, warnings);
    // Only kPnm is left for the default, as Detect has refused kUnknown.
    default: return ProbePnm(path, pages);
    }
}

Status ProbeInput(const std::string& path, const PageSink& sink, std::vector<std::string>* warnings,
                  std::vector<std::string>* notes) {
    InputFormat format = InputFormat::kUnknown;
    Status status = Detect(path, &format);
    if (!status.ok()) return status;
    // Only a TIFF file has pages enough to be worth handing over while it is read.
    if (format == InputFormat::kTiff) return ProbeTiff(path, sink, warnings, notes);
    PageList found;
    switch (format) {
    case InputFormat::kJpeg: status = ProbeJpeg(path, &found, warnings); break;
    case InputFormat::kPng: status = ProbePng(path, &found, warnings); break;
    default: status = ProbePnm(path, &found); break;
    }
    if (!status.ok()) return status;
    // Reached only on success, so a refused file that is not a TIFF gives the sink nothing.
    for (auto& page : found) sink(std::move(page));
    return Status::success();
}

// The error text is set before any test, so it means something only when the result is false.
// Leading zeros pass: "00072" is 72.
bool CheckDpi(const std::string& text, std::string* error) {
    *error = "needs a whole number from 1 to 65535";
    // Five digits reach 99999 at most, which keeps the sum below within an int.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace zampdf
