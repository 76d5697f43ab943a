#include "UrlFile.h"

#include <strings.h>

#include "Driver.h"

namespace zampdf {

bool IsUrlName(const std::string& name) {
    const char* text = name.c_str();
    return strncasecmp(text, "http:", 5) == 0 || strncasecmp(text, "https:", 6) == 0 || strncasecmp(text, "ftp:", 4) == 0;
}

Status ReadUrlHead(const std::string& url, size_t headSize, long long* size, std::string* head) {
    DriverLibrary driver;
    Status status = driver.Load();
    if (!status.ok()) return status;
    const ZamPdfFunctions& f = driver.functions();
    ZamPdfDoc* document = nullptr;
    int32_t result = f.New(&document);
    if (result != 0) return Status::DriverError(result, "cannot make a document handle");
    IOFuncs io{};
    result = f.GetIOFns(document, &io);
    int32_t handle = result == 0 ? io.Open(url.c_str(), ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ) : result;
    if (handle <= 0) {
        f.Free(document);
        return Status::DriverError(handle < 0 ? handle : ZAMPDF_ERR_OPEN, "cannot open " + url);
    }
    int32_t end = io.Seek(handle, 0, 2);
    head->assign(headSize, '\0');
    int32_t got = end >= 0 && io.Seek(handle, 0, 0) == 0 ? io.Read(handle, &(*head)[0], static_cast<int32_t>(headSize)) : -1;
    io.Close(handle);
    f.Free(document);
    if (end < 0 || got < 0) return Status::DriverError(ZAMPDF_ERR_READ, "cannot read " + url);
    head->resize(static_cast<size_t>(got));
    *size = end;
    return Status::Ok();
}

}  // namespace zampdf
