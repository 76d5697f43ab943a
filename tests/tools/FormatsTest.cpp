// `zampdf formats`: the driver's catalogue as a host sees it through the exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace zampdf {
namespace {

using testing::RunTool;
using testing::TempDir;

struct Choice {
    const char* name;
    int code;
    int samples, bits, photometric;
};
struct PixelType {
    const char* name;
    const char* code;
    std::vector<Choice> choices;
};

std::string ExpectedListing() {
    const PixelType types[] = {
        {"Binary", "0x00800000",
         {{"CCITT Group 4", 4, 1, 1, 0}, {"CCITT Group 3", 3, 1, 1, 0}, {"ZIP", 50013, 1, 1, 1}, {"LZW", 5, 1, 1, 1}}},
        {"4 bit Gray", "0x03000000", {{"LZW", 5, 1, 4, 1}, {"ZIP", 50013, 1, 4, 1}}},
        {"8 bit Gray", "0x07000000", {{"JPEG", 6, 1, 8, 1}, {"LZW", 5, 1, 8, 1}, {"ZIP", 50013, 1, 8, 1}}},
        {"4 bit Palette", "0x03200000", {{"LZW", 5, 1, 4, 3}, {"ZIP", 50013, 1, 4, 3}}},
        {"8 bit Palette", "0x07200000", {{"LZW", 5, 1, 8, 3}, {"ZIP", 50013, 1, 8, 3}}},
        {"24 bit Color", "0x07300000", {{"JPEG", 6, 3, 8, 120}, {"LZW", 5, 3, 8, 2}, {"ZIP", 50013, 3, 8, 2}}},
    };
    std::string text = "Acrobat Portable Doc. Format (*.PDF)\nformat ADOBE (*.PDF), value 0x00100000\n";
    for (const PixelType& type : types) {
        text += "\n" + std::string(type.name) + " (" + type.code + ")\n";
        for (const Choice& c : type.choices) {
            text += "  " + std::string(c.name) + " (" + std::to_string(c.code) + "): 259=" + std::to_string(c.code) +
                    " 1687=1 1688=1 1685=1 277=" + std::to_string(c.samples) + " 258=" + std::to_string(c.bits) +
                    " 266=1 262=" + std::to_string(c.photometric) + " 284=1\n";
        }
    }
    return text;
}

TEST(FormatsCommand, ListsEveryPixelTypeCompressionAndDefaultTags) {
    TempDir dir;
    testing::Outcome outcome = RunTool("formats", dir);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, ExpectedListing());
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(RunTool("formats extra", dir).exitCode, 1) << "no operands";
}

TEST(FormatsCommand, TagLibraryTooOldShowsTheDriversMessageOnce) {
    TempDir dir;
    testing::Outcome outcome =
        RunTool("formats", dir, "export LD_LIBRARY_PATH=" + testing::Quote(ZAMPDF_BIN_DIR "/../versions/whole_51_179"));
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "Can't load file driver\n"
              "Couldn't load file driver for ADOBE (*.PDF) files.\n"
              "It requires a ZAMTIFF library of version 51.180 or newer.\n"
              "The loaded version of ZAMTIFF is version 51.179.\n"
              "You may receive this warning for other file drivers also.\n"
              "zampdf: the driver offers no formats\n");
}

}  // namespace
}  // namespace zampdf
