// The example host of examples/pages.c, built with the tree.
#include <gtest/gtest.h>

#include <string>

#include "InstallSupport.h"

namespace install {
namespace {

const std::string kPages = ZAMPDF_EXAMPLE;

TEST(Example, RefusesWrongArgumentsAndReportsAFileItCannotOpen) {
    TempDir dir;
    Result none = Shell(Quoted(kPages));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.output, "usage: pages FILE.pdf [OUT]\n");
    Result many = Shell(Quoted(kPages) + " a.pdf b.bin c");
    EXPECT_EQ(many.status, 1);
    Result missing =
        Shell(Quoted(kPages) + " " + Quoted(dir.file("missing.pdf")) + " " + Quoted(dir.file("page1.bin")));
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_NE(missing.output.find("pages: cannot open " + dir.file("missing.pdf") + " (-"), std::string::npos)
        << missing.output;
    EXPECT_FALSE(IsFile(dir.file("missing.pdf"))) << "a file to read is never created";
    EXPECT_FALSE(IsFile(dir.file("page1.bin")));
}

}  // namespace
}  // namespace install
