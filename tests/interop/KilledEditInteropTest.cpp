// zampdf editing a file in place, killed with SIGKILL at each of its writes: strace stops the
// process with the signal when it enters its n-th write, the same point on every run whatever
// the machine. The file opens afterwards, in the reading rules, with its old pages or its new
// ones, the next edit takes it, and qpdf finds nothing wrong with the file that edit leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentProbe.h"
#include "InteropSupport.h"

namespace interop {
namespace {

// The write calls of a process: the file's and the messages'.
const char kWrites[] = "write,pwrite64,writev,pwritev";

int CountWrites(const std::string& command, const std::string& log) {
    RunResult run = RunCommand("strace -f -qq -e trace=" + std::string(kWrites) + " -o " + Quote(log) + " " + command);
    EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
    RunResult lines = RunCommand("wc -l < " + Quote(log));
    return std::stoi(lines.out);
}

TEST(KilledEditInterop, AnEditKilledAtEachWriteLeavesTheOldOrTheNewPages) {
    REQUIRE_TOOLS("strace", "qpdf", "convert");
    ScratchDir dir;
    const std::string png = dir.file("a.png"), jpg = dir.file("b.jpg");
    ASSERT_EQ(RunCommand("convert -size 40x20 gradient: -depth 8 " + Quote(png)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert -size 300x200 plasma:fractal -seed 3 " + Quote(jpg)).exitCode, 0);
    const std::string original = dir.file("original.pdf");
    ASSERT_EQ(RunCommand(Zampdf() + " -q create " + Quote(original) + " " + Quote(png) + " " + Quote(png)).exitCode, 0);
    const std::string pdf = dir.file("edited.pdf");
    const struct Edit {
        const char* name;
        std::string arguments;  // after the file
        int pages;              // after the edit
    } edits[] = {
        {"append", Quote(jpg) + " " + Quote(png), 4},
        {"delete", "1", 1},
        {"move", "2 --to 1", 2},
    };
    for (const Edit& edit : edits) {
        const std::string command = Zampdf() + " -q " + edit.name + " " + Quote(pdf) + " " + edit.arguments;
        ASSERT_EQ(RunCommand("cp " + Quote(original) + " " + Quote(pdf)).exitCode, 0);
        const int writes = CountWrites(command, dir.file("writes.log"));
        ASSERT_GT(writes, 1) << edit.name;
        int killedOld = 0;
        for (int n = 1; n <= writes; ++n) {
            SCOPED_TRACE(std::string(edit.name) + " killed at write " + std::to_string(n) + " of " +
                         std::to_string(writes));
            ASSERT_EQ(RunCommand("cp " + Quote(original) + " " + Quote(pdf)).exitCode, 0);
            RunResult killed = RunCommand("strace -f -qq -o /dev/null -e trace=" + std::string(kWrites) + " -e inject=" +
                                          kWrites + ":signal=KILL:when=" + std::to_string(n) + " " + command);
            EXPECT_EQ(killed.exitCode, 128 + 9) << killed.err;
            const Opened opened = OpenWithDriver(pdf, true, Recovery::kOff);
            ASSERT_EQ(opened.result, 0) << opened.errorText;
            EXPECT_TRUE(opened.pages == 2 || opened.pages == edit.pages) << opened.pages << " pages";
            EXPECT_EQ(opened.pageResults, std::vector<int32_t>(static_cast<size_t>(opened.pages), 0));
            if (opened.pages == 2) ++killedOld;

            RunResult next = RunCommand(Zampdf() + " -q append " + Quote(pdf) + " " + Quote(png));
            ASSERT_EQ(next.exitCode, 0) << next.err;
            const Opened after = OpenWithDriver(pdf, false, Recovery::kOff);
            ASSERT_EQ(after.result, 0) << after.errorText;
            EXPECT_EQ(after.pages, opened.pages + 1);
            EXPECT_EQ(after.openState, 0);
            std::string report;
            EXPECT_TRUE(QpdfAccepts(pdf, &report)) << report;
        }
        // A kill before the last write leaves the old pages.
        EXPECT_GT(killedOld, 0) << edit.name;
    }
}

}  // namespace
}  // namespace interop
