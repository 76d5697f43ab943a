// Outputs that are never left half-written: the replacement of a file through a temporary one,
// the cut back of a file edited in place, what a signal undoes, and `zampdf create` keeping the
// old output when a run fails, is interrupted or would replace a file that is not a PDF.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ToolTestSupport.h"
#include "testkit/SampleData.h"
#include "tools/zampdf/output/SafeOutput.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::Quote;
using testing::RunTool;

// Five pixels a side: at the default 300 dpi a little over a point each way, the least a page draws.
const std::vector<uint8_t> kSmallPgm = [] {
    std::vector<uint8_t> pgm = {'P', '5', '\n', '5', ' ', '5', '\n', '2', '5', '5', '\n'};
    pgm.resize(pgm.size() + 25, 'A');
    return pgm;
}();

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Whether a process holds a file of the folder open, named or not (an unnamed file's link reads
// "FOLDER/#INODE (deleted)").
bool HoldsFileIn(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : testing::FolderNames(fds)) {
        char target[4096];
        const ssize_t length = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind(folder + "/", 0) == 0) return true;
    }
    return false;
}

// Whether the folder's file system makes unnamed files (O_TMPFILE), which a new output then is
// until it is complete.
bool OffersUnnamedFiles(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Runs body in a child process that ends by the signal it raises; returns the child's status.
template <typename Body>
int InChild(Body body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(99);  // the body was expected to end by a signal
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ReplacementFile, CommitRenamesOverTheTargetDiscardLeavesIt) {
    testing::TempDir dir;
    const std::string target = dir.file("out.pdf");
    testing::WriteFile(target, Bytes("%PDF-1.1 old"));
    {
        ReplacementFile file;
        ASSERT_TRUE(file.prepare(target, false).ok());
        // On the target's file system, for the rename: unnamed where it can be, else in the folder.
        struct stat made {}, folder {};
        ASSERT_EQ(stat(file.path().c_str(), &made), 0);
        ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
        EXPECT_EQ(made.st_dev, folder.st_dev);
        if (OffersUnnamedFiles(dir.path()))
            EXPECT_EQ(testing::FolderNames(dir.path()), std::vector<std::string>{"out.pdf"});
        else
            EXPECT_EQ(file.path().substr(0, dir.path().size() + 1), dir.path() + "/");
        testing::WriteFile(file.path(), Bytes("%PDF-1.1 new"));
        // Discarded by the destructor: the old file stays, the temporary one goes.
    }
    EXPECT_EQ(testing::ReadText(target), "%PDF-1.1 old");
    EXPECT_EQ(testing::FolderNames(dir.path()), std::vector<std::string>{"out.pdf"});
    ReplacementFile file;
    ASSERT_TRUE(file.prepare(target, false).ok());
    testing::WriteFile(file.path(), Bytes("%PDF-1.1 new"));
    ASSERT_TRUE(file.commit().ok());
    EXPECT_EQ(testing::ReadText(target), "%PDF-1.1 new");
    EXPECT_EQ(testing::FolderNames(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(ReplacementFile, WhatMayBeReplaced) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("pdf"), Bytes("%PDF-1.4\n..."));
    testing::WriteFile(dir.file("empty"), {});
    testing::WriteFile(dir.file("photo.jpg"), {0xFF, 0xD8, 0xFF, 0xE0});
    testing::WriteFile(dir.file("short"), Bytes("%PD"));
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("pdf", dir.file("link-to-pdf").c_str()), 0);
    ASSERT_EQ(symlink("photo.jpg", dir.file("link-to-photo").c_str()), 0);
    ASSERT_EQ(symlink("missing", dir.file("dangling").c_str()), 0);
    struct Case {
        const char* name;
        bool force;
        bool allowed;
        const char* message;  // part of the refusal
    };
    const Case cases[] = {
        {"new.pdf", false, true, ""},
        {"pdf", false, true, ""},
        {"empty", false, true, ""},
        {"link-to-pdf", false, true, ""},
        {"photo.jpg", false, false, "is not a PDF file: it is replaced only with --force"},
        {"short", false, false, "is not a PDF file"},
        {"link-to-photo", false, false, "is not a PDF file"},
        {"photo.jpg", true, true, ""},
        {"folder", true, false, "is not a regular file"},
        {"dangling", true, false, "symbolic link that leads nowhere"},
        {"no-such-folder/out.pdf", false, false, "cannot create a file in the folder"},
    };
    for (const Case& c : cases) {
        ReplacementFile file;
        Status status = file.prepare(dir.file(c.name), c.force);
        EXPECT_EQ(status.ok(), c.allowed) << c.name << ": " << status.message();
        if (!c.allowed) {
            EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
        }
    }
    // A link is followed: the file it leads to is replaced and the link stays a link.
    ReplacementFile file;
    ASSERT_TRUE(file.prepare(dir.file("link-to-pdf"), false).ok());
    testing::WriteFile(file.path(), Bytes("%PDF-1.1 new"));
    ASSERT_TRUE(file.commit().ok());
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("link-to-pdf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testing::ReadText(dir.file("pdf")), "%PDF-1.1 new");
}

TEST(ReplacementFile, NewFilesGetTheRightsOfAnyNewFileReplacedOnesKeepTheirs) {
    testing::TempDir dir;
    const std::string target = dir.file("out.pdf");
    const mode_t old = umask(027);
    ReplacementFile file;
    Status status = file.prepare(target, false);
    umask(old);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ModeOf(file.path()), 0640u);
    ASSERT_TRUE(file.commit().ok());
    EXPECT_EQ(ModeOf(target), 0640u);
    // The file replaced gives its rights, whatever the umask.
    for (mode_t mode : {0600u, 0604u, 0755u}) {
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        ReplacementFile again;
        ASSERT_TRUE(again.prepare(target, false).ok());
        testing::WriteFile(again.path(), Bytes("%PDF-1.1 again"));
        ASSERT_TRUE(again.commit(false).ok());
        EXPECT_EQ(ModeOf(target), mode);
        EXPECT_EQ(testing::ReadText(target), "%PDF-1.1 again");
    }
    // One that nobody may write is replaced only with force, and stays read-only.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    ReplacementFile refused;
    status = refused.prepare(target, false);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("is read-only: it is replaced only with --force"), std::string::npos)
        << status.message();
    ReplacementFile forced;
    ASSERT_TRUE(forced.prepare(target, true).ok());
    ASSERT_TRUE(forced.commit().ok());
    EXPECT_EQ(ModeOf(target), 0444u);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    // A copy for an edit keeps the old file's rights and bytes.
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    testing::WriteFile(target, Bytes("%PDF-1.1 content"));
    ReplacementFile copy;
    ASSERT_TRUE(copy.prepareCopy(target).ok());
    EXPECT_EQ(ModeOf(copy.path()), 0604u);
    EXPECT_EQ(testing::ReadText(copy.path()), "%PDF-1.1 content");
}

TEST(SafeOutputSignals, ASignalRemovesTemporaryFilesAndCutsEditsBack) {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        testing::TempDir dir;
        const std::string target = dir.file("out.pdf"), edited = dir.file("edited.pdf");
        testing::WriteFile(target, Bytes("%PDF-1.1 old"));
        testing::WriteFile(edited, Bytes("%PDF-1.1 twelve"));
        int status = InChild([&] {
            ReplacementFile file;
            TemporaryFile scratch;
            AppendGuard guard;
            if (!file.prepare(target, false).ok() || !scratch.create("test").ok() || !guard.begin(edited).ok()) return;
            testing::WriteFile(file.path(), Bytes("%PDF-1.1 half"));
            std::ofstream(edited, std::ios::app) << "appended objects";
            std::ofstream(dir.file("scratch-name")) << scratch.path();
            raise(number);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << number << " " << status;
        EXPECT_EQ(WTERMSIG(status), number);
        const std::string scratch = testing::ReadText(dir.file("scratch-name"));
        ASSERT_FALSE(scratch.empty());
        EXPECT_NE(access(scratch.c_str(), F_OK), 0) << scratch;
        std::remove(dir.file("scratch-name").c_str());
        EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"edited.pdf", "out.pdf"})) << number;
        EXPECT_EQ(testing::ReadText(target), "%PDF-1.1 old");
        EXPECT_EQ(testing::ReadText(edited), "%PDF-1.1 twelve");
    }
}

TEST(AppendGuard, RestoreCutsBackCommitKeeps) {
    testing::TempDir dir;
    const std::string path = dir.file("doc.pdf");
    testing::WriteFile(path, Bytes("%PDF-1.1 body"));
    {
        AppendGuard guard;
        ASSERT_TRUE(guard.begin(path).ok());
        EXPECT_EQ(guard.length(), 13);
        std::ofstream(path, std::ios::app) << " half an update";
        // Neither committed nor restored: the destructor restores.
    }
    EXPECT_EQ(testing::ReadText(path), "%PDF-1.1 body");
    AppendGuard guard;
    ASSERT_TRUE(guard.begin(path).ok());
    std::ofstream(path, std::ios::app) << " update";
    guard.commit();
    EXPECT_EQ(testing::ReadText(path), "%PDF-1.1 body update");
    EXPECT_FALSE(guard.begin(dir.file("missing.pdf")).ok());
}

// ---- the program ----------------------------------------------------------------------------

// A gray PNG whose data stops half-way: its header reads well, its rows do not.
void WriteTruncatedPng(const std::string& path) {
    testing::PngPlan plan;
    plan.width = 64;
    plan.height = 64;
    plan.colourType = PNG_COLOR_TYPE_GRAY;
    plan.bitDepth = 8;
    for (uint32_t i = 0; i < 64 * 64; ++i) plan.pixels.push_back(static_cast<uint8_t>(i * 7919 % 251));
    ASSERT_TRUE(testing::WritePng(path, plan));
    std::vector<uint8_t> bytes = testing::ReadFile(path);
    bytes.resize(bytes.size() / 2);
    testing::WriteFile(path, bytes);
}

TEST(CreateOutput, AnExistingFileThatIsNotAPdfIsReplacedOnlyWithForce) {
    // `zampdf create *.jpg` in a folder of a.pgm b.pgm c.pgm names a.pgm as the output.
    testing::TempDir dir;
    for (const char* name : {"a.pgm", "b.pgm", "c.pgm"}) testing::WriteFile(dir.file(name), kSmallPgm);
    const std::string inputs = " " + dir.file("b.pgm") + " " + dir.file("c.pgm");
    Outcome refused = RunTool("create " + dir.file("a.pgm") + inputs, dir);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("a.pgm exists and is not a PDF file: it is replaced only with --force"), std::string::npos)
        << refused.err;
    EXPECT_EQ(testing::ReadFile(dir.file("a.pgm")), kSmallPgm);
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"a.pgm", "b.pgm", "c.pgm"}));
    Outcome forced = RunTool("create --force " + dir.file("a.pgm") + inputs, dir);
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(testing::ReadText(dir.file("a.pgm")).substr(0, 5), "%PDF-");
    // Now a PDF, it is replaced without --force.
    EXPECT_EQ(RunTool("create " + dir.file("a.pgm") + inputs, dir).exitCode, 0);
}

TEST(CreateOutput, AFailedRunLeavesTheOldOutputAndNoTemporaryFile) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("good.pgm"), kSmallPgm);
    WriteTruncatedPng(dir.file("truncated.png"));
    const std::string keep = dir.file("keep.pdf");
    ASSERT_EQ(RunTool("create " + keep + " " + dir.file("good.pgm"), dir).exitCode, 0);
    const std::vector<uint8_t> before = testing::ReadFile(keep);
    Outcome failed = RunTool("create " + keep + " " + dir.file("good.pgm") + " " + dir.file("truncated.png"), dir);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("truncated.png"), std::string::npos) << failed.err;
    EXPECT_EQ(testing::ReadFile(keep), before);
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"good.pgm", "keep.pdf", "truncated.png"}));
}

TEST(CreateOutput, AFullDiskLeavesTheOldOutputAndNoTemporaryFile) {
    testing::TempDir dir;
    // Noise does not compress: the page is about 90 KB, past a 64 KiB file-size limit.
    std::vector<uint8_t> noisy = Bytes("P5\n300 300\n255\n");
    const std::vector<uint8_t> noise = sampledata::SeededBytes(300 * 300, 12345);
    noisy.insert(noisy.end(), noise.begin(), noise.end());
    testing::WriteFile(dir.file("noise.pgm"), noisy);
    const std::string keep = dir.file("keep.pdf");
    testing::WriteFile(keep, Bytes("%PDF-1.1 the old file"));
    Outcome full = RunTool("create " + keep + " " + dir.file("noise.pgm"), dir, "ulimit -f 64");
    EXPECT_EQ(full.exitCode, 2) << full.err;
    EXPECT_NE(full.err.find("driver error"), std::string::npos) << full.err;
    EXPECT_EQ(testing::ReadText(keep), "%PDF-1.1 the old file");
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"keep.pdf", "noise.pgm"}));
}

TEST(CreateOutput, AnInterruptedRunLeavesTheOldOutputAndNoTemporaryFile) {
    // The run waits on its standard input (a pipe held open here) with its temporary files made;
    // SIGTERM then ends it.
    // Unnamed files are left by not even SIGKILL, which no handler sees.
    std::vector<int> signals = {SIGTERM, SIGINT};
    {
        testing::TempDir probe;
        if (OffersUnnamedFiles(probe.path())) signals.push_back(SIGKILL);
    }
    for (int number : signals) {
        testing::TempDir dir;
        const std::string keep = dir.file("keep.pdf");
        testing::WriteFile(keep, Bytes("%PDF-1.1 the old file"));
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        const std::string tmp = dir.file("tmp");
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
            setenv("TMPDIR", tmp.c_str(), 1);
            const std::string program = std::string(ZAMPDF_BIN_DIR) + "/zampdf";
            execl(program.c_str(), "zampdf", "create", keep.c_str(), "-", "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        const char* header = "P5\n2 1\n255\n";
        ASSERT_EQ(write(input[1], header, 11), 11);
        // Both temporary files exist once standard input is being copied: unnamed where the file
        // system offers it, so that the folders show none of them.
        // The copy of standard input is made after the replacement.
        const bool unnamed = OffersUnnamedFiles(dir.path());
        const size_t names = unnamed ? 2u : 3u;
        for (int i = 0; i < 100000 && !HoldsFileIn(pid, tmp); ++i) usleep(100);
        ASSERT_EQ(testing::FolderNames(tmp).size(), unnamed ? 0u : 1u);
        ASSERT_EQ(testing::FolderNames(dir.path()).size(), names);
        kill(pid, number);
        int status = 0;
        waitpid(pid, &status, 0);
        close(input[1]);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), number);
        EXPECT_EQ(testing::ReadText(keep), "%PDF-1.1 the old file");
        EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"keep.pdf", "tmp"}));
        EXPECT_TRUE(testing::FolderNames(tmp).empty());
    }
}

TEST(CreateOutput, TheOutputGetsTheRightsOfANewFileOrKeepsThoseOfTheFileItReplaces) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("a.pgm"), kSmallPgm);
    const std::string out = dir.file("out.pdf");
    EXPECT_EQ(RunTool("create " + out + " " + dir.file("a.pgm"), dir, "umask 027").exitCode, 0);
    EXPECT_EQ(ModeOf(out), 0640u);
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    EXPECT_EQ(RunTool("create " + out + " " + dir.file("a.pgm"), dir, "umask 022").exitCode, 0);
    EXPECT_EQ(ModeOf(out), 0600u);
    // A read-only output is refused untouched, and replaced, still read-only, with --force.
    ASSERT_EQ(chmod(out.c_str(), 0444), 0);
    const std::vector<uint8_t> before = testing::ReadFile(out);
    Outcome refused = RunTool("create " + out + " " + dir.file("a.pgm"), dir);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is read-only: it is replaced only with --force"), std::string::npos) << refused.err;
    EXPECT_EQ(testing::ReadFile(out), before);
    EXPECT_EQ(RunTool("create --force --title T " + out + " " + dir.file("a.pgm"), dir).exitCode, 0);
    EXPECT_EQ(ModeOf(out), 0444u);
    EXPECT_NE(testing::ReadFile(out), before);
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"a.pgm", "out.pdf"}));
}

TEST(CreateOutput, AFolderThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("a.pgm"), kSmallPgm);
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    // Root passes permission bits; the immutable attribute stops it too.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(std::system(("chattr +i " + Quote(locked)).c_str()), 0);
    } else {
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    }
    Outcome refused = RunTool("create " + locked + "/out.pdf " + dir.file("a.pgm"), dir);
    if (root) std::system(("chattr -i " + Quote(locked)).c_str());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot create a file in the folder " + locked), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(root ? "Operation not permitted" : "Permission denied"), std::string::npos) << refused.err;
}

TEST(CreateOutput, StandardInputAndStandardOutput) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("a.pgm"), kSmallPgm);
    const std::string fromFile = dir.file("from-file.pdf");
    ASSERT_EQ(RunTool("create " + fromFile + " " + dir.file("a.pgm"), dir).exitCode, 0);
    Outcome out = RunTool("create - - < " + dir.file("a.pgm"), dir);
    EXPECT_EQ(out.exitCode, 0) << out.err;
    const std::string& pdf = out.out;
    std::string expected = testing::ReadText(fromFile);
    // The files differ only in the creation date.
    ASSERT_EQ(pdf.size(), expected.size());
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    Outcome twice = RunTool("create " + dir.file("x.pdf") + " - - < " + dir.file("a.pgm"), dir);
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("standard input (-) can be an input only once"), std::string::npos) << twice.err;
    // Messages name standard input, not the temporary file that holds it.
    WriteTruncatedPng(dir.file("truncated.png"));
    Outcome damaged = RunTool("create " + dir.file("x.pdf") + " - < " + dir.file("truncated.png"), dir);
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("standard input"), std::string::npos) << damaged.err;
    EXPECT_EQ(damaged.err.find("zampdf-stdin"), std::string::npos) << damaged.err;
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"a.pgm", "from-file.pdf", "truncated.png"}));
}

}  // namespace
}  // namespace zampdf
