#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<MessageBoxHandler> g_handler{nullptr};

}  // namespace

void MessageBoxShow(const char* text, const char* caption, uint32_t style) {
    if (MessageBoxHandler handler = g_handler.load()) {
        handler(text ? text : "", caption ? caption : "", style);
        return;
    }
    std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

void MessageBoxSetHandler(MessageBoxHandler handler) { g_handler.store(handler); }

}  // namespace platform
