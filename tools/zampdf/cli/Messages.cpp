/*
 * Writes messages to stderr, passed through WithoutCredentials first, and turns a failed status
 * into an exit code that keeps a busy file apart from other driver errors.
 */
#include "Messages.h"

#include <cstdio>

#include "tools/zampdf/driver/UrlFile.h"
#include "zampdf.h"

namespace zampdf {

void Message(const std::string& text) { std::fprintf(stderr, "zampdf: %s\n", WithoutCredentials(text).c_str()); }

int Report(const Status& status) {
    Message(status.message());
    if (!status.isDriverError()) return kExitUsage;
    return status.driverCode() == ZAMPDF_ERR_BUSY ? kExitBusy : kExitDriver;
}

}  // namespace zampdf
