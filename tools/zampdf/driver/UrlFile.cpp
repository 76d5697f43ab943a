/*
 * Recognises URL operands, masks the user information in URLs, and fetches the size and first
 * bytes of a remote resource. The fetch loads its own driver and uses a temporary document:
 * opening it brings the resource into the driver's cache, and the I/O table taken from the same
 * document then reads it. The document must therefore outlive the I/O handle and is freed last.
 */
#include "UrlFile.h"

#include <strings.h>

#include <cstring>

#include "Driver.h"

namespace zampdf {

// The colon is part of the test, so a local file called "http.pdf" is not taken for a URL.
bool IsUrlOperand(const std::string& name) {
    const char* text = name.c_str();
    return strncasecmp(text, "http:", 5) == 0 || strncasecmp(text, "https:", 6) == 0 || strncasecmp(text, "ftp:", 4) == 0;
}

std::string WithoutCredentials(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
        const size_t start = scheme + 3;
        size_t end = start;
        while (end < text.size() && !std::strchr("/?# \t\n", text[end])) ++end;
        const size_t at = text.rfind('@', end == start ? start : end - 1);
        // The backward search can land on an '@' in front of this URL, which does not belong to
        // it.
        if (at == std::string::npos || at < start || at >= end) continue;
        out.append(text, from, start - from);
        out += "***";
        // Copying resumes at the '@' itself, which keeps it after the "***".
        from = at;
        scheme = at;
    }
    out.append(text, from, std::string::npos);
    return out;
}

Status ReadUrlHead(const std::string& url, size_t headSize, long long* size, std::string* head) {
    DriverLibrary driver;
    Status status = driver.load();
    if (!status.ok()) return status;
    const ZamPdfFunctions& f = driver.functions();
    ZamPdfDoc* document = nullptr;
    int32_t result = f.New(&document);
    if (result != 0) return Status::driverError(result, "cannot make a document handle");
    // The document open downloads the resource into the driver's cache, or says in its error text
    // why it could not; the head is then read from the cache through the I/O table.
    ZamTagList* tags = f.DocTags(document);
    result = tags ? TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, url.c_str()) : ZAMPDF_ERR_FORMAT;
    if (result >= 0) result = TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    if (result >= 0) {
        result = f.DocOpen(document);
        // An open that fails without an error text does not end the attempt; the I/O table below
        // is still tried.
        const std::string detail = result < 0 ? DocumentErrorText(f, document) : std::string();
        if (result >= 0) f.DocClose(document);
        if (!detail.empty()) {
            f.Free(document);
            return Status::driverError(result, "cannot open " + url + ": " + DescribeDriverError(result, detail));
        }
    }
    IOFuncs io{};
    result = f.GetIOFns(document, &io);
    int32_t handle = result == 0 ? io.Open(url.c_str(), ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ) : result;
    // A handle is a positive number. Zero carries no error code, so it is reported as
    // ZAMPDF_ERR_OPEN.
    if (handle <= 0) {
        f.Free(document);
        return Status::driverError(handle < 0 ? handle : ZAMPDF_ERR_OPEN, "cannot open " + url);
    }
    // Seeks to the end, and the position returned is taken as the size; the read needs the
    // position back at 0.
    int32_t end = io.Seek(handle, 0, 2);
    head->assign(headSize, '\0');
    int32_t got = end >= 0 && io.Seek(handle, 0, 0) == 0 ? io.Read(handle, &(*head)[0], static_cast<int32_t>(headSize)) : -1;
    io.Close(handle);
    f.Free(document);
    if (end < 0 || got < 0) return Status::driverError(ZAMPDF_ERR_READ, "cannot read " + url);
    // A resource shorter than headSize leaves the head at the length really read.
    head->resize(static_cast<size_t>(got));
    *size = end;
    return Status::success();
}

}  // namespace zampdf
