// The files `zampdf extract --force` replaces: the new file is renamed over the name, so that a
// symbolic link there is replaced by a regular file and whatever it leads to keeps its bytes, a
// second hard link keeps the old bytes, and a regular file replaced gives the new one its rights.
// Without --force every one of them is refused and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::Quote;
using testing::RunTool;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// What lstat says of a name: its type and rights, or 0 when there is nothing of that name.
mode_t LinkMode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class ExtractReplace : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> gray = Bytes("P5\n40 30\n255\n");
        for (int i = 0; i < 40 * 30; ++i) gray.push_back(static_cast<uint8_t>(i * 7));
        testing::WriteFile(m_dir.file("gray.pgm"), gray);
        Outcome made = RunTool("create -q --dpi 72 " + Quote(pdf()) + " " + Quote(m_dir.file("gray.pgm")), m_dir);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ASSERT_EQ(mkdir(m_dir.file("out").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_dir.file("fresh").c_str(), 0755), 0);
        // The file a run makes where nothing was in the way, for the bytes of every replacement.
        Outcome fresh = RunTool("extract -q " + Quote(pdf()) + " " + Quote(m_dir.file("fresh/x")), m_dir);
        ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
        m_expected = testing::ReadFile(m_dir.file("fresh/x-001.tif"));
        ASSERT_GT(m_expected.size(), 8u);
        const std::string header(m_expected.begin(), m_expected.begin() + 4);
        ASSERT_TRUE(header == std::string("II*\0", 4) || header == std::string("MM\0*", 4)) << "not a TIFF";
    }
    std::string pdf() const { return m_dir.file("doc.pdf"); }
    std::string output() const { return m_dir.file("out/x-001.tif"); }
    Outcome extract(bool force) {
        return RunTool("extract -q " + std::string(force ? "--force " : "") + Quote(pdf()) + " " +
                           Quote(m_dir.file("out/x")),
                       m_dir, "umask 022");
    }

    testing::TempDir m_dir;
    std::vector<uint8_t> m_expected;
};

TEST_F(ExtractReplace, ALinkInPlaceOfTheOutputIsReplacedAndWhatItLeadsToIsUntouched) {
    const std::string victim = m_dir.file("victim.txt");
    const std::string folder = m_dir.file("folder");
    struct Case {
        const char* what;
        std::string leadsTo;  // the link's target
    };
    const Case cases[] = {
        {"a link to a file", victim},
        {"a relative link to a file", "../victim.txt"},
        {"a link to a folder", folder},
        {"a link that leads nowhere", m_dir.file("missing.txt")},
    };
    for (const Case& c : cases) {
        testing::WriteFile(victim, Bytes("the file the link leads to"));
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(symlink(c.leadsTo.c_str(), output().c_str()), 0) << c.what;

        Outcome refused = extract(false);
        EXPECT_EQ(refused.exitCode, 1) << c.what << ": " << refused.err;
        EXPECT_NE(refused.err.find(output() + " exists; --force replaces it"), std::string::npos)
            << c.what << ": " << refused.err;
        EXPECT_TRUE(S_ISLNK(LinkMode(output()))) << c.what;

        Outcome forced = extract(true);
        EXPECT_EQ(forced.exitCode, 0) << c.what << ": " << forced.err;
        const mode_t mode = LinkMode(output());
        EXPECT_TRUE(S_ISREG(mode)) << c.what << ": the link is still there";
        // The new file's rights are a new file's, not those of what the link led to.
        EXPECT_EQ(mode & 07777, 0644u) << c.what;
        EXPECT_EQ(testing::ReadFile(output()), m_expected) << c.what;
        EXPECT_EQ(testing::ReadText(victim), "the file the link leads to") << c.what;
        EXPECT_EQ(LinkMode(victim) & 07777, 0600u) << c.what;
        EXPECT_EQ(testing::FolderNames(folder), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(LinkMode(m_dir.file("missing.txt")), 0u) << c.what << ": a file made where the link led";
        EXPECT_EQ(testing::FolderNames(m_dir.file("out")), std::vector<std::string>{"x-001.tif"}) << c.what;

        ASSERT_EQ(unlink(output().c_str()), 0);
        ASSERT_EQ(rmdir(folder.c_str()), 0);
    }
}

TEST_F(ExtractReplace, ARegularFileReplacedGivesItsRightsAndAnotherLinkOfItKeepsTheOldBytes) {
    for (mode_t rights : {0640u, 0600u, 0604u, 0664u}) {
        testing::WriteFile(output(), Bytes("an old extracted file"));
        ASSERT_EQ(chmod(output().c_str(), rights), 0);
        const std::string other = m_dir.file("other-name.tif");
        ASSERT_EQ(link(output().c_str(), other.c_str()), 0);

        Outcome refused = extract(false);
        EXPECT_EQ(refused.exitCode, 1) << std::oct << rights << ": " << refused.err;
        EXPECT_EQ(testing::ReadText(output()), "an old extracted file") << std::oct << rights;

        Outcome forced = extract(true);
        EXPECT_EQ(forced.exitCode, 0) << std::oct << rights << ": " << forced.err;
        const mode_t mode = LinkMode(output());
        EXPECT_TRUE(S_ISREG(mode)) << std::oct << rights;
        EXPECT_EQ(mode & 07777, rights) << std::oct << rights << " under umask 022";
        EXPECT_EQ(testing::ReadFile(output()), m_expected) << std::oct << rights;
        // Renamed over the name, not written into the old file.
        EXPECT_EQ(testing::ReadText(other), "an old extracted file") << std::oct << rights;
        EXPECT_EQ(LinkMode(other) & 07777, rights) << std::oct << rights;
        EXPECT_EQ(testing::FolderNames(m_dir.file("out")), std::vector<std::string>{"x-001.tif"}) << std::oct << rights;

        ASSERT_EQ(unlink(output().c_str()), 0);
        ASSERT_EQ(unlink(other.c_str()), 0);
    }
}

}  // namespace
}  // namespace zampdf
