#include "Messages.h"

#include <cstdio>

#include "tools/zampdf/driver/UrlFile.h"

namespace zampdf {

void Message(const std::string& text) { std::fprintf(stderr, "zampdf: %s\n", WithoutCredentials(text).c_str()); }

int Report(const Status& status) {
    Message(status.message());
    return status.isDriverError() ? kExitDriver : kExitUsage;
}

}  // namespace zampdf
