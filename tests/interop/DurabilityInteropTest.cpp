// What reaches the disk before zampdf reports success, seen in strace's record of the program's
// calls (file descriptors shown with their paths): an edit syncs the file it edited after its
// last write to it; create syncs its new file before it puts it in place and the folder after
// the rename; with --no-sync neither syncs anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "InteropSupport.h"

namespace interop {
namespace {

// One call of the record: its name and the path of the descriptor it was given ("" for none).
struct Call {
    std::string name;
    std::string path;
};

// The calls of a zampdf run (and of its threads) as strace -f -y records them.
std::vector<Call> Traced(const ScratchDir& dir, const std::string& arguments, const std::string& calls) {
    const std::string record = dir.file("trace.txt");
    RunResult run = RunCommand("strace -f -y -qq -e trace=" + calls + " -o " + Quote(record) + " " + Zampdf() +
                               " " + arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
    std::vector<Call> traced;
    std::ifstream in(record);
    static const std::regex call(R"(^\d+ +(\w+)\((?:(\d+)<([^>]*)>)?)");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, call)) traced.push_back({match[1], match[3]});
    }
    return traced;
}

bool IsSync(const std::string& name) {
    return name == "fsync" || name == "fdatasync" || name == "syncfs" || name == "sync_file_range" || name == "sync";
}

// The folder's path as the system resolves it, which strace shows.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

class Durability : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("strace");
        m_folder = RealPath(m_dir.path());
        m_pdf = m_folder + "/doc.pdf";
        for (int width : {100, 110}) WritePnm(page(width), Pattern(width, 60, 1, width));
        RunResult made = RunCommand(Zampdf() + " create -q --dpi 72 --no-sync " + Quote(m_pdf) + " " +
                                    Quote(page(100)) + " " + Quote(page(110)));
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    std::string page(int width) const { return m_folder + "/w" + std::to_string(width) + ".pgm"; }

    ScratchDir m_dir;
    std::string m_folder;
    std::string m_pdf;
};

TEST_F(Durability, AnEditSyncsTheFileAfterItsLastWriteAndNothingWithNoSync) {
    const std::string calls = "write,pwrite64,writev,fsync,fdatasync,syncfs,sync_file_range,sync";
    const std::string f = Quote(m_pdf);
    for (const std::string& edit :
         {"append " + f + " " + Quote(page(100)) + " --dpi 72", "delete " + f + " 1", "move " + f + " z --to 1",
          "replace " + f + " 1 " + Quote(page(110)) + " --dpi 72"}) {
        const std::vector<Call> synced = Traced(m_dir, edit, calls);
        size_t lastWrite = 0, lastSync = 0;
        bool wrote = false, sync = false;
        for (size_t i = 0; i < synced.size(); ++i) {
            if (synced[i].path != m_pdf) continue;
            if (IsSync(synced[i].name)) {
                lastSync = i;
                sync = true;
            } else {
                lastWrite = i;
                wrote = true;
            }
        }
        EXPECT_TRUE(wrote) << edit;
        EXPECT_TRUE(sync) << edit << ": the edited file is never synced";
        EXPECT_GT(lastSync, lastWrite) << edit << ": written after its sync";

        for (const Call& call : Traced(m_dir, edit + " --no-sync", calls))
            EXPECT_FALSE(IsSync(call.name)) << edit << " --no-sync: " << call.name << " of " << call.path;
    }
}

TEST_F(Durability, CreateSyncsItsFileBeforeTheRenameAndTheFolderAfterIt) {
    const std::string out = m_folder + "/new.pdf";
    const std::string calls = "fsync,fdatasync,syncfs,sync_file_range,sync,rename,renameat,renameat2";
    for (int round = 0; round < 2; ++round) {  // a new file, then one replaced
        const std::vector<Call> traced =
            Traced(m_dir, "create -q " + Quote(out) + " " + Quote(page(100)), calls);
        struct stat made {};
        ASSERT_EQ(stat(out.c_str(), &made), 0);
        // The file synced is the one put in place: unnamed until then ("FOLDER/#INODE"), or a
        // temporary name of the folder.
        const std::string unnamed = m_folder + "/#" + std::to_string(made.st_ino);
        const std::string named = m_folder + "/.new.pdf.zampdf-";
        size_t fileSync = SIZE_MAX, renamed = SIZE_MAX, folderSync = SIZE_MAX;
        for (size_t i = 0; i < traced.size(); ++i) {
            const Call& call = traced[i];
            if (call.name.rfind("rename", 0) == 0) {
                renamed = i;
            } else if (call.path == unnamed || call.path.rfind(named, 0) == 0) {
                if (fileSync == SIZE_MAX) fileSync = i;
            } else if (call.path == m_folder && renamed != SIZE_MAX) {
                folderSync = i;
            }
        }
        ASSERT_NE(renamed, SIZE_MAX) << "round " << round;
        EXPECT_LT(fileSync, renamed) << "round " << round << ": the file is not synced before it is put in place";
        EXPECT_NE(folderSync, SIZE_MAX) << "round " << round << ": the folder is not synced after the rename";

        for (const Call& call : Traced(m_dir, "create -q --no-sync " + Quote(out) + " " + Quote(page(110)), calls))
            EXPECT_FALSE(IsSync(call.name)) << "create --no-sync: " << call.name << " of " << call.path;
    }
}

}  // namespace
}  // namespace interop
