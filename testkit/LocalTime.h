// The local time as the tests see it: the process's time zone set for a while, and the C
// library's own text of a time as a PDF date, the oracle the platform's dates are held to.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace testtime {

// The C library's own text of seconds as a PDF date, D:YYYYMMDDHHmmSS+HH'mm', from strftime and
// its numeric zone (+hhmm) in the process's time zone.
inline std::string PdfDateText(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    char digits[32], zone[16];
    std::strftime(digits, sizeof(digits), "%Y%m%d%H%M%S", &local);
    std::strftime(zone, sizeof(zone), "%z", &local);
    const std::string z = zone;
    return "D:" + std::string(digits) + z.substr(0, 3) + "'" + z.substr(3, 2) + "'";
}

// The time zone of the process (TZ) while the object lives, and the one it had again after.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

}  // namespace testtime
