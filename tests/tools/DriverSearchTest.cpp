// Where the program finds the driver: along its own library search path, so LD_LIBRARY_PATH
// comes first and the run path leads to the library folder of the build or installation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "ToolTestSupport.h"
#include "tools/zampdf/driver/Driver.h"

namespace zampdf {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TEST(DriverSearch, TheRunPathLeadsToTheBuildsDriver) {
    const std::string path = DriverLibrary::defaultPath();
    EXPECT_EQ(path.substr(path.rfind('/') + 1), ZAMPDF_DRIVER_FILE) << path;
    EXPECT_TRUE(SameFile(path, std::string(ZAMPDF_LIB_DIR) + "/libzampdf.so")) << path;
}

TEST(DriverSearch, LibraryPathComesFirstAndAFolderWithoutTheDriverIsPassed) {
    testing::TempDir dir;
    const std::string soname = ZAMPDF_DRIVER_FILE;
    // The copy has the host libraries beside it, as an installed driver has: its run path
    // ($ORIGIN) leads there.
    const std::string lib = std::string(ZAMPDF_LIB_DIR) + "/";
    ASSERT_EQ(std::system(("mkdir " + testing::Quote(dir.file("copy")) + " " + testing::Quote(dir.file("empty")) +
                           " && cp " + testing::Quote(lib + soname) + " " + testing::Quote(dir.file("copy/" + soname)) +
                           " && cp " + testing::Quote(lib) + "libzam*.so " + testing::Quote(dir.file("copy")))
                              .c_str()),
              0);
    // The loader's trace names the file each library was initialised from.
    testing::Outcome copy = testing::RunTool(
        "demo " + testing::Quote(dir.file("out")), dir,
        "export LD_DEBUG=files LD_LIBRARY_PATH=" + testing::Quote(dir.file("empty") + ":" + dir.file("copy")));
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_NE(copy.err.find("calling init: " + dir.file("copy/" + soname) + "\n"), std::string::npos) << copy.err;
    testing::Outcome plain =
        testing::RunTool("demo " + testing::Quote(dir.file("out2")), dir,
                         "export LD_DEBUG=files LD_LIBRARY_PATH=" + testing::Quote(dir.file("empty")));
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err.find("calling init: " + dir.file("copy/")), std::string::npos);
    EXPECT_NE(plain.err.find("/libzampdf.so"), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace zampdf
