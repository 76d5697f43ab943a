#include "Messages.h"

#include <cstdio>

namespace zampdf {

void Message(const std::string& text) { std::fprintf(stderr, "zampdf: %s\n", text.c_str()); }

int Report(const Status& status) {
    Message(status.message());
    return status.isDriverError() ? kExitDriver : kExitUsage;
}

}  // namespace zampdf
