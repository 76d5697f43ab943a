// A host developer's project outside the tree, configured and built against a staging install,
// once through the CMake package and once through pkg-config; its program then writes a PDF
// through the installed driver, to a file and to the RAM disk the driver loads from its folder.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "InstallSupport.h"

namespace install {
namespace {

const std::string kConsumer = ZAMPDF_SOURCE_DIR "/tests/install/consumer";

// Runs the consumer's program: a file it writes must be a PDF that qpdf finds sound.
void ExpectConsumerWrites(const std::string& program, const TempDir& dir) {
    const std::string output = dir.file("consumer.pdf");
    Result run = Shell(CleanEnvironment() + " " + Quoted(program) + " " + Quoted(output));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadText(output).compare(0, 9, "%PDF-1.1\n"), 0);
    // qpdf exits with 3 for warnings alone (the driver never writes objects 1 to 3).
    Result check = Shell("qpdf --check " + Quoted(output));
    EXPECT_TRUE(check.status == 0 || check.status == 3) << check.output;
    EXPECT_EQ(check.output.find("ERROR"), std::string::npos) << check.output;
    Result images = Shell("pdfimages -list " + Quoted(output));
    EXPECT_TRUE(std::regex_search(images.output, std::regex(R"(\n\s+1\s+0\s+image\s+8\s+8\s+gray\s+1\s+8\s)")))
        << images.output;
    Result memory = Shell(CleanEnvironment() + " " + Quoted(program) + " mem://consumer.pdf");
    EXPECT_EQ(memory.status, 0) << "the RAM disk beside the driver: " << memory.output;
}

TEST(Consumer, BuildsAndRunsThroughTheCMakePackage) {
    TempDir dir;
    const std::string stage = dir.file("stage");
    Result installed = Install(ZAMPDF_INSTALL_PREFIX, stage);
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string root = stage + ZAMPDF_INSTALL_PREFIX;
    const std::string cmake = CleanEnvironment() + " " + Quoted(ZAMPDF_CMAKE);

    Result configured = Shell(cmake + " -S " + Quoted(kConsumer) + " -B " + Quoted(dir.file("build")) +
                            " -DCMAKE_PREFIX_PATH=" + Quoted(root) + " -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF");
    ASSERT_EQ(configured.status, 0) << configured.output;
    Result built = Shell(cmake + " --build " + Quoted(dir.file("build")));
    ASSERT_EQ(built.status, 0) << built.output;
    ExpectConsumerWrites(dir.file("build/consumer"), dir);

    // The package's version rule: the same major version, at least as new.
    Result newer = Shell(cmake + " -S " + Quoted(kConsumer) + " -B " + Quoted(dir.file("newer")) +
                       " -DCMAKE_PREFIX_PATH=" + Quoted(root) + " -DCONSUMER_ZAMPDF_VERSION=" ZAMPDF_NEXT_MAJOR);
    EXPECT_NE(newer.status, 0) << newer.output;
    EXPECT_NE(newer.output.find("considered but not accepted"), std::string::npos) << newer.output;

    // The example host as installed with the documentation builds the same way.
    const std::string examples = root + "/share/doc/zampdf/examples";
    configured = Shell(cmake + " -S " + Quoted(examples) + " -B " + Quoted(dir.file("examples")) +
                     " -DCMAKE_PREFIX_PATH=" + Quoted(root));
    ASSERT_EQ(configured.status, 0) << configured.output;
    built = Shell(cmake + " --build " + Quoted(dir.file("examples")));
    ASSERT_EQ(built.status, 0) << built.output;
    Result usage = Shell(CleanEnvironment() + " " + Quoted(dir.file("examples/pages")));
    EXPECT_EQ(usage.status, 1) << usage.output;
    EXPECT_NE(usage.output.find("usage: pages FILE.pdf [OUT]"), std::string::npos) << usage.output;
}

TEST(Consumer, BuildsAndRunsThroughPkgConfig) {
    TempDir dir;
    const std::string prefix = dir.file("prefix");
    Result installed = Install(prefix);
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string pkgConfig = CleanEnvironment() + " PKG_CONFIG_PATH=" +
                                  Quoted(prefix + "/" + ZAMPDF_INSTALL_LIBDIR + "/pkgconfig");

    Result version = Shell(pkgConfig + " pkg-config --modversion zampdf");
    EXPECT_EQ(version.output, std::string(ZAMPDF_VERSION) + "\n");
    Result flags = Shell(pkgConfig + " pkg-config --cflags --libs zampdf");
    EXPECT_NE(flags.output.find("-I" + prefix + "/include"), std::string::npos) << flags.output;
    EXPECT_NE(flags.output.find("-L" + prefix + "/" + ZAMPDF_INSTALL_LIBDIR), std::string::npos) << flags.output;
    EXPECT_NE(flags.output.find("-lzampdf -lzamtiffn"), std::string::npos) << flags.output;

    Result configured = Shell(pkgConfig + " " + Quoted(ZAMPDF_CMAKE) + " -S " + Quoted(kConsumer) + " -B " +
                            Quoted(dir.file("build")) + " -DCONSUMER_PKG_CONFIG=ON");
    ASSERT_EQ(configured.status, 0) << configured.output;
    Result built = Shell(pkgConfig + " " + Quoted(ZAMPDF_CMAKE) + " --build " + Quoted(dir.file("build")));
    ASSERT_EQ(built.status, 0) << built.output;
    ExpectConsumerWrites(dir.file("build/consumer"), dir);

    // Without any build system: the compiler with pkg-config's flags.
    Result compiled = Shell(pkgConfig + " sh -c " +
                          Quoted("cc -o " + Quoted(dir.file("direct")) + " " + Quoted(kConsumer + "/consumer.c") +
                                 " $(pkg-config --cflags --libs zampdf) -Wl,-rpath," +
                                 Quoted(prefix + "/" + ZAMPDF_INSTALL_LIBDIR)));
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    ExpectConsumerWrites(dir.file("direct"), dir);
}

}  // namespace
}  // namespace install
