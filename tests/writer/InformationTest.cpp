// The creation date and the creator of the information dictionary: the local time as a PDF date
// (and the ctime text the platform also gives), and the process's command line when it names a
// program ending in ".exe" and nothing more.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "testkit/MemoryIO.h"
#include "tests/writer/WriterTestSupport.h"
#include "zampdf.h"

namespace {

constexpr char kChildOutput[] = "ZAMPDF_TEST_CREATOR_OUTPUT";

// Started again under another name by the tests below, the test program writes one page with its
// real command line and clock, stores the file where the variable says, and ends.
struct ChildWriter {
    ChildWriter() {
        const char* output = std::getenv(kChildOutput);
        if (!output) return;
        testio::Reset();
        ZamPdfDoc* document = nullptr;
        int status = 1;
        if (ZamPdfNew(&document) == 0) {
            IOFuncs table = testio::Table();
            ZamPdfSetIOFns(document, &table);
            TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "child.pdf");
            if (ZamPdfDocOpen(document) == 0 && writertest::WritePage(document, writertest::PageInput()) == 0 &&
                ZamPdfDocClose(document) == 0) {
                std::ofstream(output, std::ios::binary) << testio::Contents("child.pdf");
                status = 0;
            }
            ZamPdfFree(document);
        }
        _exit(status);
    }
};
const ChildWriter g_childWriter;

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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string CreatorOf(const std::string& file) {
    size_t at = file.find("/Creator (");
    if (at == std::string::npos) return "<none>";
    size_t end = file.find(")\n/Title", at);
    return file.substr(at + 10, end - at - 10);
}

class ProgramNames : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/zampdf-creator-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        char self[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        ASSERT_GT(length, 0);
        m_self.assign(self, static_cast<size_t>(length));
    }
    void TearDown() override {
        std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Runs this program as name with the arguments; the file it wrote.
    std::string run(const std::string& name, const char* argument) {
        const std::string program = m_folder + "/" + name;
        const std::string output = m_folder + "/out.pdf";
        unlink(output.c_str());
        if (access(program.c_str(), F_OK) != 0 && symlink(m_self.c_str(), program.c_str()) != 0) return "";
        pid_t child = fork();
        if (child == 0) {
            setenv(kChildOutput, output.c_str(), 1);
            char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
            execv(program.c_str(), arguments);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        return ReadFile(output);
    }
    std::string m_folder, m_self;
};

TEST_F(ProgramNames, AnExeRunWithoutArgumentsIsTheCreator) {
    for (const char* name : {"x.exe", "Scan.EXE", "y.ExE"}) {
        std::string file = run(name, nullptr);
        ASSERT_FALSE(file.empty()) << name;
        EXPECT_EQ(CreatorOf(file), m_folder + "/" + name);
    }
}

TEST_F(ProgramNames, OtherCommandLinesGiveAnEmptyCreator) {
    EXPECT_EQ(CreatorOf(run("x.exe", "--batch")), "");
    EXPECT_EQ(CreatorOf(run("x.exe", "")), "") << "an empty argument is quoted";
    EXPECT_EQ(CreatorOf(run("scanner", nullptr)), "");
    EXPECT_EQ(CreatorOf(run("x.exe.bak", nullptr)), "");
}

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
        writertest::TimeZone zone(name);
        for (int64_t seconds : {int64_t{0}, int64_t{1010394303}, int64_t{951782400}, int64_t{1700000000},
                                int64_t{1719792000}, int64_t{4102444799}}) {
            platform::ProcessOverrideTime(true, seconds);
            char text[32];
            platform::LocalPdfDate(text, sizeof(text));
            EXPECT_EQ(text, writertest::PdfDateText(seconds)) << name << " " << seconds;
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
