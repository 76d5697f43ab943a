// The process's own command line and the local time, as the document finishing writes them into
// the information dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace platform {

// The command line of the process as one text: the arguments of /proc/self/cmdline separated by
// single spaces, an argument that is empty or holds a space or a tab enclosed in double quotes. At most size - 1 characters are stored, followed by
// a NUL; the result is the number of characters stored.
size_t ProcessCommandLine(char* buffer, size_t size);

// The local time now in the C library's ctime form: 24 characters and a line feed
// ("Mon Jan  7 09:05:03 2002\n"), NUL-terminated in a buffer of at least 26 bytes.
void LocalTimeText(char* buffer, size_t size);

// The ctime form of a broken-down time, as LocalTimeText writes it.
void FormatCtime(const struct tm& time, char* buffer, size_t size);

// The local time now as a PDF date, "D:YYYYMMDDHHmmSS+HH'mm'": the time LocalTimeText gives, with
// its offset from universal time ("-05'00'" west of Greenwich, "+00'00'" on it). 23 characters,
// NUL-terminated in a buffer of at least 24 bytes.
void LocalPdfDate(char* buffer, size_t size);

// The PDF date of a broken-down local time whose offset from universal time is utcOffsetSeconds
// (east positive), as LocalPdfDate writes it.
void FormatPdfDate(const struct tm& time, long utcOffsetSeconds, char* buffer, size_t size);

// Tests: a command line used instead of the process's own, or none (null) to read it again;
// a fixed time (seconds since the epoch, formatted as local time) instead of the clock.
void ProcessOverrideCommandLine(const char* text);
void ProcessOverrideTime(bool enabled, int64_t seconds);

}  // namespace platform
