// Edits of a file that another program holds open for writing: this test holds it, through the
// driver's exports as any host would. Every edit gives up with exit status 3 and says the file
// is busy, whether it tries once (--wait 0) or for a second (--wait 1), and the file keeps every
// byte; readers go on meanwhile. Once the holder closes the file the same edits succeed, and an
// edit that was waiting for it goes through.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "tools/zampdf/driver/Driver.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::Quote;
using testing::RunTool;

// A gray PGM of the width given, one pixel a point at 72 dpi.
std::string Page(const testing::TempDir& dir, int width) {
    const std::string path = dir.file("w" + std::to_string(width) + ".pgm");
    std::string header = "P5\n" + std::to_string(width) + " 80\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.resize(bytes.size() + static_cast<size_t>(width) * 80, static_cast<uint8_t>(width));
    testing::WriteFile(path, bytes);
    return path;
}

// The file's SHA-256 as sha256sum prints it.
std::string Sha256Of(const std::string& path) {
    std::string digest;
    FILE* pipe = popen(("sha256sum " + Quote(path)).c_str(), "r");
    if (!pipe) return digest;
    char buffer[128];
    while (fgets(buffer, sizeof buffer, pipe)) digest += buffer;
    EXPECT_EQ(pclose(pipe), 0) << path;
    return digest.substr(0, digest.find(' '));
}

// The page count `zampdf info` shows.
std::string PagesLine(const std::string& pdf, const testing::TempDir& dir) {
    Outcome info = RunTool("info --no-images " + Quote(pdf), dir);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    const size_t at = info.out.find("pages:");
    return at == std::string::npos ? std::string() : info.out.substr(at, info.out.find('\n', at) - at);
}

class BusyFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_pdf = m_dir.file("doc.pdf");
        Outcome created = RunTool("create -q --dpi 72 " + Quote(m_pdf) + " " + Page(m_dir, 100) + " " +
                                      Page(m_dir, 110) + " " + Page(m_dir, 120),
                                  m_dir);
        ASSERT_EQ(created.exitCode, 0) << created.err;
        ASSERT_TRUE(m_driver.load().ok());
    }

    // Every kind of edit, each with its page count after it when it is done on a file of three.
    struct EditCase {
        std::string arguments;
        std::string pagesAfter;
    };
    std::vector<EditCase> edits() {
        const std::string f = Quote(m_pdf);
        return {
            {"append " + f + " " + Page(m_dir, 130) + " --dpi 72", "pages:      4"},
            {"replace " + f + " 2 " + Page(m_dir, 140) + " --dpi 72", "pages:      3"},
            {"delete " + f + " 1", "pages:      2"},
            {"move " + f + " z --to 1", "pages:      3"},
        };
    }

    testing::TempDir m_dir;
    std::string m_pdf;
    DriverLibrary m_driver;
};

TEST_F(BusyFile, AnEditOfAHeldFileIsRefusedUntouchedAndGoesThroughOnceTheHolderCloses) {
    PdfOutput holder(m_driver);
    ASSERT_TRUE(holder.openExisting(m_pdf).ok());
    ASSERT_EQ(holder.pageCount(), 3);
    const std::string before = Sha256Of(m_pdf);
    ASSERT_EQ(before.size(), 64u);
    for (const EditCase& edit : edits()) {
        for (const char* wait : {"0", "1"}) {
            const std::string arguments = edit.arguments + " --wait " + wait;
            Outcome run = RunTool(arguments, m_dir);
            EXPECT_EQ(run.exitCode, 3) << arguments << ": " << run.err;
            EXPECT_NE(run.err.find(m_pdf + " is busy: another program is editing it"), std::string::npos)
                << arguments << ": " << run.err;
            EXPECT_EQ(Sha256Of(m_pdf), before) << arguments;
        }
    }
    // Readers never wait for a writer.
    EXPECT_EQ(PagesLine(m_pdf, m_dir), "pages:      3");
    Outcome extracted = RunTool("extract -q " + Quote(m_pdf) + " " + Quote(m_dir.file("page")), m_dir);
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(Sha256Of(m_pdf), before);

    // The holder changed nothing: its close writes nothing and lets the edits in.
    ASSERT_TRUE(holder.close().ok());
    ASSERT_TRUE(holder.releaseFile().ok());
    EXPECT_EQ(Sha256Of(m_pdf), before);
    const std::vector<uint8_t> original = testing::ReadFile(m_pdf);
    for (const EditCase& edit : edits()) {
        testing::WriteFile(m_pdf, original);
        const std::string arguments = edit.arguments + " --wait 0";
        Outcome run = RunTool(arguments, m_dir);
        EXPECT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
        EXPECT_NE(Sha256Of(m_pdf), before) << arguments;
        EXPECT_EQ(PagesLine(m_pdf, m_dir), edit.pagesAfter) << arguments;
    }
}

// An edit that waits long enough gets the file the moment the holder closes it: it is started
// while the file is held, seen retrying (the driver loaded), and only then is the file let go.
TEST_F(BusyFile, AnEditWaitingForTheFileEditsItOnceItIsLetGo) {
    PdfOutput holder(m_driver);
    ASSERT_TRUE(holder.openExisting(m_pdf).ok());
    const std::string before = Sha256Of(m_pdf);
    const std::string input = Page(m_dir, 150);
    const std::string errors = m_dir.file("waiting.err");
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!freopen(errors.c_str(), "w", stderr)) _exit(126);
        const std::string program = std::string(ZAMPDF_BIN_DIR) + "/zampdf";
        execl(program.c_str(), "zampdf", "-q", "append", m_pdf.c_str(), input.c_str(), "--dpi", "72", "--wait", "600",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The waiting edit has loaded the driver: from then on it is at its open, which the lock
    // held here refuses until the close.
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    bool loaded = false, ended = false;
    int status = 0;
    for (int i = 0; i < 600000 && !loaded && !ended; ++i) {
        loaded = testing::ReadText(maps).find("libzampdf") != std::string::npos;
        ended = !loaded && waitpid(pid, &status, WNOHANG) == pid;
        if (!loaded && !ended) usleep(100);
    }
    EXPECT_TRUE(loaded) << testing::ReadText(errors);
    EXPECT_EQ(Sha256Of(m_pdf), before) << "the waiting edit wrote to a held file";
    ASSERT_TRUE(holder.close().ok());
    ASSERT_TRUE(holder.releaseFile().ok());
    if (!ended) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::ReadText(errors);
    EXPECT_EQ(PagesLine(m_pdf, m_dir), "pages:      4");
}

}  // namespace
}  // namespace zampdf
