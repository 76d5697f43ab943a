// The message box: a modal message with a caption, shown to the user. On Linux it is written to
// standard error (the caption, then the text, each on its own line) unless a handler is
// installed, as tests do to see what would be shown.
#pragma once

#include <cstdint>

namespace platform {

enum : uint32_t { kMessageBoxOk = 0x0, kMessageBoxIconExclamation = 0x30 };

using MessageBoxHandler = void (*)(const char* text, const char* caption, uint32_t style);

void MessageBoxShow(const char* text, const char* caption, uint32_t style);
// Null restores standard error.
void MessageBoxSetHandler(MessageBoxHandler handler);

}  // namespace platform
