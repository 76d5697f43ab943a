#include "platform/Process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {
namespace {

bool g_commandLineOverridden = false;
std::string g_commandLine;
bool g_timeOverridden = false;
int64_t g_time = 0;

// The first bytes of /proc/self/cmdline: NUL-separated arguments. Only the beginning of the
// command line is ever needed, so a fixed buffer serves; a cut argument is simply shorter.
size_t ReadRawCommandLine(char* raw, size_t size) {
    int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t used = 0;
    while (used < size) {
        ssize_t n = ::read(fd, raw + used, size - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    return used;
}

class BoundedText {
public:
    BoundedText(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}
    void put(char c) {
        if (m_length + 1 < m_size) m_buffer[m_length++] = c;
    }
    size_t finish() {
        if (m_size) m_buffer[m_length] = '\0';
        return m_length;
    }

private:
    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

}  // namespace

size_t ProcessCommandLine(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    BoundedText out(buffer, size);
    if (g_commandLineOverridden) {
        for (char c : g_commandLine) out.put(c);
        return out.finish();
    }
    char raw[4096];
    size_t length = ReadRawCommandLine(raw, sizeof(raw));
    // A trailing NUL ends the last argument; without it the last argument was cut.
    if (length && raw[length - 1] == '\0') --length;
    if (length == 0) return out.finish();
    // The arguments are separated by NULs: one more argument than separators.
    for (size_t start = 0;;) {
        size_t end = start;
        while (end < length && raw[end] != '\0') ++end;
        if (start) out.put(' ');
        bool quote = end == start || std::memchr(raw + start, ' ', end - start) ||
                     std::memchr(raw + start, '\t', end - start);
        if (quote) out.put('"');
        for (size_t i = start; i < end; ++i) out.put(raw[i]);
        if (quote) out.put('"');
        if (end >= length) break;
        start = end + 1;
    }
    return out.finish();
}

void FormatCtime(const struct tm& time, char* buffer, size_t size) {
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int day = time.tm_wday >= 0 && time.tm_wday < 7 ? time.tm_wday : 0;
    int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
    std::snprintf(buffer, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[day], kMonths[month], time.tm_mday,
                  time.tm_hour, time.tm_min, time.tm_sec, 1900 + time.tm_year);
}

namespace {

// The local time now, or at the time a test fixed.
struct tm LocalTimeNow() {
    time_t now = g_timeOverridden ? static_cast<time_t>(g_time) : std::time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local)) std::memset(&local, 0, sizeof(local));
    return local;
}

}  // namespace

void LocalTimeText(char* buffer, size_t size) {
    FormatCtime(LocalTimeNow(), buffer, size);
}

void FormatPdfDate(const struct tm& time, long utcOffsetSeconds, char* buffer, size_t size) {
    // The offset in whole minutes, its sign apart: -03'30' is three and a half hours west.
    const long minutes = (utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds) / 60;
    std::snprintf(buffer, size, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", 1900 + time.tm_year, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, utcOffsetSeconds < 0 ? '-' : '+',
                  minutes / 60 % 100, minutes % 60);
}

void LocalPdfDate(char* buffer, size_t size) {
    const struct tm local = LocalTimeNow();
    FormatPdfDate(local, local.tm_gmtoff, buffer, size);
}

void ProcessOverrideCommandLine(const char* text) {
    g_commandLineOverridden = text != nullptr;
    g_commandLine = text ? text : "";
}

void ProcessOverrideTime(bool enabled, int64_t seconds) {
    g_timeOverridden = enabled;
    g_time = seconds;
}

}  // namespace platform
