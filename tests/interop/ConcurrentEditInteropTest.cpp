// Edits of one file at once: two to eight zampdf editors, each running its rounds of append,
// replace, delete and move, with a reader extracting every page meanwhile. The file records the
// order the edits took (one section each, in the order their locks were held), so every version
// is read back from the file's own %%EOF lines and checked against the edit that made it: every
// edit reported done is there once, none lost or doubled, the reader never failed. And an editor
// killed in the middle of its edit: the one waiting for it edits the file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "InteropSupport.h"
#include "testkit/SampleData.h"

namespace interop {
namespace {

// A gray page as wide as its number, so that the image list tells the pages apart.
std::string WritePage(const ScratchDir& dir, int width) {
    const std::string path = dir.file("w" + std::to_string(width) + ".pgm");
    WritePnm(path, Pattern(width, 24, 1, width));
    return path;
}

std::vector<int> Widths(const std::string& pdf) {
    std::vector<int> widths;
    for (const ListedImage& image : PdfImagesList(pdf)) widths.push_back(image.width);
    return widths;
}

// The versions the file went through: the file cut after each end-of-file line, in order.
std::vector<std::vector<int>> Versions(const ScratchDir& dir, const std::string& pdf) {
    const std::vector<uint8_t> bytes = ReadBytes(pdf);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::vector<int>> versions;
    for (size_t at = text.find("%%EOF\n"); at != std::string::npos; at = text.find("%%EOF\n", at + 1)) {
        const std::string cut = dir.file("version.pdf");
        WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(at + 6)));
        versions.push_back(Widths(cut));
    }
    return versions;
}

// One edit as an editor ran it: its kind, the width of the page it added, and its exit status.
struct Done {
    char kind = 0;  // a append at the end, r replace the last page, d delete the first, m last to first
    int width = 0;
    int exitCode = -1;
};

// The page list an edit makes of the one before.
std::vector<int> Apply(const Done& edit, std::vector<int> pages) {
    switch (edit.kind) {
    case 'a': pages.push_back(edit.width); break;
    case 'r': pages.back() = edit.width; break;
    case 'd': pages.erase(pages.begin()); break;
    case 'm': std::rotate(pages.rbegin(), pages.rbegin() + 1, pages.rend()); break;
    }
    return pages;
}

class ConcurrentEdits : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { REQUIRE_TOOLS("qpdf", "pdfimages"); }
    ScratchDir m_dir;
};

TEST_P(ConcurrentEdits, EveryEditDoneIsInTheFileOnceAndTheReaderNeverFails) {
    const int editors = GetParam();
    // Fifty rounds for every editor, the kinds in turn for each editor from a different start:
    // every pair of kinds meets. More first pages than deletes, so that every edit can succeed
    // whatever order the locks take.
    const int rounds = 50;
    const int firstPages = editors * (rounds / 4 + 1) + 2;
    const std::string pdf = m_dir.file("doc.pdf");
    std::string inputs;
    std::vector<int> first;
    for (int i = 0; i < firstPages; ++i) {
        inputs += " " + Quote(WritePage(m_dir, 40 + i));
        first.push_back(40 + i);
    }
    RunResult made = RunCommand(Zampdf() + " create -q --dpi 72 " + Quote(pdf) + inputs);
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const char kinds[] = {'a', 'r', 'd', 'm'};
    std::string script = "cd " + Quote(m_dir.path()) + "\n";
    const std::string f = Quote(pdf);
    const std::string edit = Zampdf() + " -q";
    for (int e = 0; e < editors; ++e) {
        std::string loop;
        for (int r = 0; r < rounds; ++r) {
            const char kind = kinds[(e + r) % 4];
            const int width = 100 + e * rounds + r;
            std::string command;
            if (kind == 'a') command = "append " + f + " " + Quote(WritePage(m_dir, width)) + " --dpi 72";
            if (kind == 'r') command = "replace " + f + " z " + Quote(WritePage(m_dir, width)) + " --dpi 72";
            if (kind == 'd') command = "delete " + f + " 1";
            if (kind == 'm') command = "move " + f + " z --to 1";
            loop += edit + " " + command + " --wait 600 --no-sync 2>>err" + std::to_string(e) + "; echo " + kind +
                    " " + std::to_string(width) + " $? >> log" + std::to_string(e) + "\n";
        }
        script += "(\n" + loop + ") &\n";
    }
    // The reader: every page extracted, again and again until the editors are done.
    script += "(while [ ! -e done ]; do " + Zampdf() + " extract -q --force " + f +
              " page >/dev/null 2>>reader-err; echo $? >> reader; done) &\n"
              "reader=$!\n"
              "wait $(jobs -p | grep -v \"^$reader$\")\n"
              "touch done\nwait\n";
    std::ofstream(m_dir.file("run.sh")) << script;
    RunResult run = RunCommand("bash " + Quote(m_dir.file("run.sh")));
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<Done> done;
    for (int e = 0; e < editors; ++e) {
        std::ifstream log(m_dir.file("log" + std::to_string(e)));
        Done d;
        int count = 0;
        while (log >> d.kind >> d.width >> d.exitCode) {
            done.push_back(d);
            ++count;
            EXPECT_EQ(d.exitCode, 0) << d.kind << " " << d.width << " of editor " << e;
        }
        EXPECT_EQ(count, rounds) << "editor " << e;
    }
    std::ifstream readerLog(m_dir.file("reader"));
    int readerExit = 0, reads = 0;
    while (readerLog >> readerExit) {
        EXPECT_EQ(readerExit, 0) << "read " << reads << ": " << RunCommand("cat " + Quote(m_dir.file("reader-err"))).out;
        ++reads;
    }
    EXPECT_GT(reads, 0);

    // The versions, each the one before with exactly one of the edits reported done applied.
    const std::vector<std::vector<int>> versions = Versions(m_dir, pdf);
    ASSERT_EQ(versions.size(), done.size() + 1) << "one section an edit";
    ASSERT_EQ(versions.front(), first);
    std::vector<bool> used(done.size(), false);
    for (size_t v = 1; v < versions.size(); ++v) {
        bool explained = false;
        for (size_t i = 0; i < done.size() && !explained; ++i) {
            if (used[i] || Apply(done[i], versions[v - 1]) != versions[v]) continue;
            used[i] = explained = true;
        }
        ASSERT_TRUE(explained) << "version " << v << " is no edit of the one before";
    }
    EXPECT_EQ(versions.back().size(), static_cast<size_t>(firstPages)) << "as many appends as deletes";
    EXPECT_EQ(Widths(pdf), versions.back());
    std::string report;
    EXPECT_TRUE(QpdfAccepts(pdf, &report)) << report;
}

INSTANTIATE_TEST_SUITE_P(Editors, ConcurrentEdits, ::testing::Values(2, 4, 8));

// A editor (a large page, so that its edit takes a while) is stopped in the middle of its edit,
// with its bytes half-written; B starts and waits for the file; A is ended. B's page is the one
// added, A's partial bytes are gone or ignored, and the file passes qpdf --check.
TEST(InterruptedEdit, TheWaitingEditorEditsTheFileAsItWas) {
    REQUIRE_TOOLS("qpdf", "pdfimages");
    for (int number : {SIGKILL, SIGTERM}) {
        ScratchDir dir;
        const std::string pdf = dir.file("doc.pdf");
        RunResult made = RunCommand(Zampdf() + " create -q --dpi 72 " + Quote(pdf) + " " + Quote(WritePage(dir, 50)) +
                                    " " + Quote(WritePage(dir, 51)));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const size_t before = ReadBytes(pdf).size();
        Raster noise;
        noise.width = noise.height = 2400;
        noise.pixels = sampledata::SeededBytes(size_t(2400) * 2400, 77);
        const std::string large = dir.file("large.pgm");
        WritePnm(large, noise);
        const std::string small = WritePage(dir, 60);

        auto start = [&](const std::string& input) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                const std::string program = Zampdf();
                execl(program.c_str(), "zampdf", "-q", "append", pdf.c_str(), input.c_str(), "--dpi", "72", "--wait",
                      "600", static_cast<char*>(nullptr));
                _exit(127);
            }
            return pid;
        };
        const pid_t a = start(large);
        // A has the lock once it has written past the old end.
        for (int i = 0; i < 600000 && ReadBytes(pdf).size() <= before; ++i) usleep(100);
        ASSERT_EQ(kill(a, SIGSTOP), 0);
        ASSERT_GT(ReadBytes(pdf).size(), before) << "A began its edit";
        const pid_t b = start(small);
        // B has loaded the driver: it is at its open, which A's lock refuses until A ends.
        const std::string maps = "/proc/" + std::to_string(b) + "/maps";
        for (int i = 0; i < 600000 && RunCommand("grep -q libzampdf " + Quote(maps)).exitCode != 0; ++i) usleep(100);
        kill(a, number);
        kill(a, SIGCONT);
        int status = 0;
        waitpid(a, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), number);
        waitpid(b, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Widths(pdf), (std::vector<int>{50, 51, 60})) << "signal " << number;
        std::string report;
        EXPECT_TRUE(QpdfAccepts(pdf, &report)) << "signal " << number << ": " << report;
    }
}

}  // namespace
}  // namespace interop
