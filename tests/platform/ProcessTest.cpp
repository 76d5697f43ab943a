// The process as the platform tells it: its command line, as one line of its arguments (quoted
// where they hold white space or are empty) and cut at the buffer given, and the local time as
// ctime text and as a PDF date with the zone's offset.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "testkit/FileText.h"
#include "testkit/LocalTime.h"

namespace {

using testfiles::ReadFile;

constexpr char kChildCommandLine[] = "ZAMPDF_TEST_COMMAND_LINE_OUTPUT";

// Started again with arguments of a test below, the test program stores the command line the
// platform gives for it where the variable says, and ends.
struct ChildCommandLine {
    ChildCommandLine() {
        const char* output = std::getenv(kChildCommandLine);
        if (!output) return;
        char line[4096];
        const size_t length = platform::ProcessCommandLine(line, sizeof(line));
        std::ofstream(output, std::ios::binary) << std::string(line, length);
        _exit(0);
    }
};
const ChildCommandLine g_childCommandLine;

// This program run with each argument vector: the line the platform makes of it.
std::string CommandLineOf(const std::vector<std::string>& argv) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return "<no program>";
    self[length] = '\0';
    char folder[] = "/tmp/zampdf-command-line-XXXXXX";
    if (!mkdtemp(folder)) return "<no folder>";
    const std::string output = std::string(folder) + "/line.txt";
    pid_t child = fork();
    if (child == 0) {
        setenv(kChildCommandLine, output.c_str(), 1);
        std::vector<char*> arguments;
        for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execv(self, arguments.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string line = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ReadFile(output) : "<failed>";
    unlink(output.c_str());
    rmdir(folder);
    return line;
}

TEST(ProcessCommandLine, JoinsTheArgumentsAsOneLine) {
    const struct {
        std::vector<std::string> argv;
        const char* line;
    } cases[] = {
        {{"scan.exe"}, "scan.exe"},
        {{"scan", "-a", "b"}, "scan -a b"},
        {{"scan", "two words"}, "scan \"two words\""},
        {{"scan", ""}, "scan \"\""},
        {{"scan", "a\tb", "c"}, "scan \"a\tb\" c"},
        {{"/opt/my tools/scan", "x"}, "\"/opt/my tools/scan\" x"},
        {{"scan", "", ""}, "scan \"\" \"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineOf(c.argv), c.line) << ::testing::PrintToString(c.argv);
    // A long line is cut at the buffer, and the same line's beginning is given to a smaller one.
    const std::string longArgument(5000, 'x');
    EXPECT_EQ(CommandLineOf({"scan", longArgument}), ("scan " + longArgument).substr(0, 4095));
    char line[4096];
    const std::string whole(line, platform::ProcessCommandLine(line, sizeof(line)));
    char small[8];
    EXPECT_EQ(platform::ProcessCommandLine(small, sizeof(small)), 7u);
    EXPECT_EQ(std::string(small), whole.substr(0, 7));
    platform::ProcessOverrideCommandLine("C:\\x.exe");
    EXPECT_EQ(platform::ProcessCommandLine(line, sizeof(line)), 8u);
    EXPECT_STREQ(line, "C:\\x.exe");
    platform::ProcessOverrideCommandLine(nullptr);
}

TEST(LocalTime, IsTheCtimeText) {
    // The C library's asctime is the oracle for the text of any broken-down time.
    for (int64_t seconds : {int64_t{0}, int64_t{1010394303}, int64_t{951782400}, int64_t{1700000000},
                            int64_t{4102444799}}) {
        time_t t = static_cast<time_t>(seconds);
        struct tm local {};
        ASSERT_NE(localtime_r(&t, &local), nullptr);
        char expected[64], text[32];
        ASSERT_NE(asctime_r(&local, expected), nullptr);
        platform::FormatCtime(local, text, sizeof(text));
        EXPECT_STREQ(text, expected) << seconds;
        EXPECT_EQ(std::strlen(text), 25u);
        platform::ProcessOverrideTime(true, seconds);
        platform::LocalTimeText(text, sizeof(text));
        EXPECT_STREQ(text, expected);
    }
    platform::ProcessOverrideTime(false, 0);
    char now[32];
    time_t before = time(nullptr);
    platform::LocalTimeText(now, sizeof(now));
    time_t after = time(nullptr);
    char first[64], last[64];
    ctime_r(&before, first);
    ctime_r(&after, last);
    EXPECT_TRUE(std::string(now) == first || std::string(now) == last) << now;
}

TEST(LocalTime, IsAPdfDateWithTheZoneOffset) {
    // strftime's fields and numeric zone are the oracle, in zones east and west of Greenwich, on
    // it, half an hour off, and across the change to summer time.
    const char* const zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30",
                                 "NST3:30"};
    for (const char* name : zones) {
        testtime::TimeZone zone(name);
        for (int64_t seconds : {int64_t{0}, int64_t{1010394303}, int64_t{951782400}, int64_t{1700000000},
                                int64_t{1719792000}, int64_t{4102444799}}) {
            platform::ProcessOverrideTime(true, seconds);
            char text[32];
            platform::LocalPdfDate(text, sizeof(text));
            EXPECT_EQ(text, testtime::PdfDateText(seconds)) << name << " " << seconds;
            EXPECT_EQ(std::strlen(text), 23u);
        }
    }
    platform::ProcessOverrideTime(false, 0);
}

TEST(LocalTime, PdfDateOfABrokenDownTime) {
    struct tm time {};
    time.tm_year = 102;
    time.tm_mon = 0;
    time.tm_mday = 7;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    const struct {
        long offset;
        const char* text;
    } cases[] = {{0, "D:20020107090503+00'00'"},      {3600, "D:20020107090503+01'00'"},
                 {-18000, "D:20020107090503-05'00'"}, {19800, "D:20020107090503+05'30'"},
                 {-1800, "D:20020107090503-00'30'"},  {50400, "D:20020107090503+14'00'"}};
    for (const auto& c : cases) {
        char text[32];
        platform::FormatPdfDate(time, c.offset, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.offset;
    }
}

TEST(LocalTime, SeventhOfJanuary2002) {
    struct tm time {};
    time.tm_year = 102;
    time.tm_mon = 0;
    time.tm_mday = 7;
    time.tm_wday = 1;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    char text[32];
    platform::FormatCtime(time, text, sizeof(text));
    EXPECT_STREQ(text, "Mon Jan  7 09:05:03 2002\n");
}

}  // namespace
