// The commands that read and edit existing files: info, append, replace, delete and move, run as
// the built program on files it wrote, and the refusals that leave a file untouched.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::RunTool;

// A gray PGM of the width given, one pixel a point at 72 dpi: page widths tell the pages apart.
std::string Page(const testing::TempDir& dir, int width) {
    const std::string path = dir.file("w" + std::to_string(width) + ".pgm");
    std::string header = "P5\n" + std::to_string(width) + " 80\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.resize(bytes.size() + static_cast<size_t>(width) * 80, 0x80);
    testing::WriteFile(path, bytes);
    return path;
}

// The page widths `zampdf info --json` shows, in page order.
std::vector<int> Widths(const std::string& pdf, const testing::TempDir& dir) {
    Outcome info = RunTool("info --json " + testing::Quote(pdf), dir);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    std::vector<int> widths;
    static const std::regex box(R"("mediaBox": \[0, 0, (\d+), 80\])");
    for (auto it = std::sregex_iterator(info.out.begin(), info.out.end(), box); it != std::sregex_iterator(); ++it)
        widths.push_back(std::stoi((*it)[1]));
    return widths;
}

class EditCommands : public ::testing::Test {
protected:
    void SetUp() override {
        m_pdf = m_dir.file("doc.pdf");
        Outcome created = RunTool("create -q --dpi 72 --title 'Edited (1)' " + testing::Quote(m_pdf) + " " +
                                      Page(m_dir, 100) + " " + Page(m_dir, 110) + " " + Page(m_dir, 120),
                                  m_dir);
        ASSERT_EQ(created.exitCode, 0) << created.err;
    }
    // Runs an edit; it succeeds, the old bytes stay the file's beginning, and the widths follow.
    void edit(const std::string& arguments, const std::vector<int>& widths) {
        const std::vector<uint8_t> before = testing::ReadFile(m_pdf);
        Outcome run = RunTool(arguments, m_dir);
        ASSERT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
        const std::vector<uint8_t> after = testing::ReadFile(m_pdf);
        ASSERT_GT(after.size(), before.size()) << arguments;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << arguments << " changed old bytes";
        EXPECT_EQ(Widths(m_pdf, m_dir), widths) << arguments;
    }
    // Runs a command that must be refused with this exit code and leave the file as it was.
    void refused(const std::string& arguments, int exitCode, const std::string& message) {
        const std::vector<uint8_t> before = testing::ReadFile(m_pdf);
        Outcome run = RunTool(arguments, m_dir);
        EXPECT_EQ(run.exitCode, exitCode) << arguments << ": " << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << arguments << ": " << run.err;
        EXPECT_EQ(testing::ReadFile(m_pdf), before) << arguments;
    }
    testing::TempDir m_dir;
    std::string m_pdf;
};

TEST_F(EditCommands, InfoShowsTheFileAsTheDriverReadsIt) {
    Outcome text = RunTool("info " + testing::Quote(m_pdf), m_dir);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("pages:      3\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("title:      Edited (1)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("producer:   Corvale (ZAMPDF Ver.7.5.48)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("version:    1.1\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("editable:   yes"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("page 3: object 17, media box 0 0 120 80\n"), std::string::npos) << text.out;
    Outcome json = RunTool("info " + testing::Quote(m_pdf) + " --json", m_dir);
    ASSERT_EQ(json.exitCode, 0);
    for (const char* key : {"file", "size", "version", "pages", "title", "author", "subject", "keywords", "creator",
                            "producer", "encryption", "editable", "pageList"})
        EXPECT_NE(json.out.find(std::string("\"") + key + "\": "), std::string::npos) << key;
    EXPECT_NE(json.out.find("\"size\": " + std::to_string(testing::ReadFile(m_pdf).size()) + ","), std::string::npos);
    EXPECT_NE(json.out.find("\"encryption\": null"), std::string::npos);
    EXPECT_NE(json.out.find("\"editable\": true"), std::string::npos);
    EXPECT_EQ(Widths(m_pdf, m_dir), (std::vector<int>{100, 110, 120}));
    EXPECT_NE(text.out.find("images (mode first):\n  1: 100 x "), std::string::npos) << text.out;

    // Without the images: the same document and pages, and no image lines.
    Outcome brief = RunTool("info " + testing::Quote(m_pdf) + " --no-images", m_dir);
    ASSERT_EQ(brief.exitCode, 0) << brief.err;
    EXPECT_EQ(brief.out, text.out.substr(0, text.out.find("images (mode first):\n")));
    Outcome briefJson = RunTool("info " + testing::Quote(m_pdf) + " --json --no-images", m_dir);
    ASSERT_EQ(briefJson.exitCode, 0) << briefJson.err;
    EXPECT_NE(briefJson.out.find("\"images\": null\n}"), std::string::npos) << briefJson.out;
    EXPECT_EQ(briefJson.out.substr(0, briefJson.out.find("\"images\"")), json.out.substr(0, json.out.find("\"images\"")));

    Outcome missing = RunTool("info " + testing::Quote(m_dir.file("none.pdf")), m_dir);
    EXPECT_EQ(missing.exitCode, 1);
    testing::WriteFile(m_dir.file("text.pdf"), std::vector<uint8_t>(200, 'x'));
    Outcome unreadable = RunTool("info " + testing::Quote(m_dir.file("text.pdf")), m_dir);
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_NE(unreadable.err.find("-4453"), std::string::npos) << unreadable.err;
}

TEST_F(EditCommands, EditsInPlaceKeepEveryOldByte) {
    edit("append " + testing::Quote(m_pdf) + " " + Page(m_dir, 130) + " " + Page(m_dir, 140) + " --dpi 72 --at 2",
         {100, 130, 140, 110, 120});
    edit("append " + testing::Quote(m_pdf) + " " + Page(m_dir, 150) + " --dpi 72", {100, 130, 140, 110, 120, 150});
    edit("delete " + testing::Quote(m_pdf) + " 2,4-5", {100, 140, 150});
    edit("move " + testing::Quote(m_pdf) + " z,1 --to 2", {150, 100, 140});
    edit("move " + testing::Quote(m_pdf) + " 1 --to 4", {100, 140, 150});
    edit("replace " + testing::Quote(m_pdf) + " r2 " + Page(m_dir, 160) + " --dpi 72", {100, 160, 150});
    Outcome checked = RunTool("info " + testing::Quote(m_pdf), m_dir);
    EXPECT_NE(checked.out.find("title:      Edited (1)"), std::string::npos) << "the title is lost: " << checked.out;
}

TEST_F(EditCommands, RefusalsLeaveTheFileUntouched) {
    const std::string file = testing::Quote(m_pdf);
    refused("delete " + file + " 4", 1, "is not a page from 1 to 3");
    refused("delete " + file + " 0-1", 1, "is not a page");
    refused("delete " + file + " 1,1", 1, "named twice");
    refused("delete " + file + " 1-z", 1, "cannot delete every page");
    refused("move " + file + " 1 --to 5", 1, "is not a page from 1 to 4");
    refused("move " + file + " 1", 1, "needs --to");
    refused("replace " + file + " 4 " + Page(m_dir, 90), 1, "is not a page from 1 to 3");
    refused("append " + file + " " + m_dir.file("missing.png"), 1, "missing.png");
    refused("append " + file + " " + file, 1, "is also an input");
    refused("append " + file + " " + Page(m_dir, 90) + " --at 5", 1, "is not a page from 1 to 4");
}

TEST_F(EditCommands, AFileOfAnotherProducerIsNeverWritten) {
    // The file with another producer's name: it still opens, and is not zampdf's to edit.
    std::vector<uint8_t> bytes = testing::ReadFile(m_pdf);
    std::string text(bytes.begin(), bytes.end());
    const size_t mark = text.find("Corvale (ZAMPDF");
    ASSERT_NE(mark, std::string::npos);
    text.replace(mark, 7, "Another");
    testing::WriteFile(m_pdf, std::vector<uint8_t>(text.begin(), text.end()));
    Outcome info = RunTool("info " + testing::Quote(m_pdf), m_dir);
    EXPECT_NE(info.out.find("editable:   no"), std::string::npos) << info.out;
    const std::string file = testing::Quote(m_pdf);
    for (const std::string& edit : {"delete " + file + " 1", "move " + file + " 2 --to 1",
                                    "append " + file + " " + Page(m_dir, 90), "replace " + file + " 1 " + Page(m_dir, 90)})
        refused(edit, 2, "only files zampdf wrote can be edited");
}

}  // namespace
}  // namespace zampdf
