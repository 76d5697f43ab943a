// The creator of the information dictionary: the process's command line when it names a program
// ending in ".exe" and nothing more, as the test program started again under such names writes it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testkit/FileText.h"
#include "testkit/MemoryIO.h"
#include "tests/writer/WriterTestSupport.h"
#include "zampdf.h"

namespace {

constexpr char kChildOutput[] = "ZAMPDF_TEST_CREATOR_OUTPUT";

// Started again under another name by the tests below, the test program writes one page with its
// real command line and clock, stores the file where the variable says, and ends.
struct ChildWriter {
    ChildWriter() {
        const char* output = std::getenv(kChildOutput);
        if (!output) return;
        testio::Reset();
        ZamPdfDoc* document = nullptr;
        int status = 1;
        if (ZamPdfNew(&document) == 0) {
            IOFuncs table = testio::Table();
            ZamPdfSetIOFns(document, &table);
            TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "child.pdf");
            if (ZamPdfDocOpen(document) == 0 && writertest::WritePage(document, writertest::PageInput()) == 0 &&
                ZamPdfDocClose(document) == 0) {
                std::ofstream(output, std::ios::binary) << testio::Contents("child.pdf");
                status = 0;
            }
            ZamPdfFree(document);
        }
        _exit(status);
    }
};
const ChildWriter g_childWriter;

using testfiles::ReadFile;

std::string CreatorOf(const std::string& file) {
    size_t at = file.find("/Creator (");
    if (at == std::string::npos) return "<none>";
    size_t end = file.find(")\n/Title", at);
    return file.substr(at + 10, end - at - 10);
}

class ProgramNames : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/zampdf-creator-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        char self[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        ASSERT_GT(length, 0);
        m_self.assign(self, static_cast<size_t>(length));
    }
    void TearDown() override {
        std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Runs this program as name with the arguments; the file it wrote.
    std::string run(const std::string& name, const char* argument) {
        const std::string program = m_folder + "/" + name;
        const std::string output = m_folder + "/out.pdf";
        unlink(output.c_str());
        if (access(program.c_str(), F_OK) != 0 && symlink(m_self.c_str(), program.c_str()) != 0) return "";
        pid_t child = fork();
        if (child == 0) {
            setenv(kChildOutput, output.c_str(), 1);
            char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
            execv(program.c_str(), arguments);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        return ReadFile(output);
    }
    std::string m_folder, m_self;
};

TEST_F(ProgramNames, AnExeRunWithoutArgumentsIsTheCreator) {
    for (const char* name : {"x.exe", "Scan.EXE", "y.ExE"}) {
        std::string file = run(name, nullptr);
        ASSERT_FALSE(file.empty()) << name;
        EXPECT_EQ(CreatorOf(file), m_folder + "/" + name);
    }
}

TEST_F(ProgramNames, OtherCommandLinesGiveAnEmptyCreator) {
    EXPECT_EQ(CreatorOf(run("x.exe", "--batch")), "");
    EXPECT_EQ(CreatorOf(run("x.exe", "")), "") << "an empty argument is quoted";
    EXPECT_EQ(CreatorOf(run("scanner", nullptr)), "");
    EXPECT_EQ(CreatorOf(run("x.exe.bak", nullptr)), "");
}

}  // namespace
