// The default I/O function table over real files, the RAM-disk driver row and MapSystemError.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Memory.h"
#include "platform/Files.h"
#include "platform/Module.h"
#include "support/IOLayer.h"
#include "zampdf.h"
#include "testkit/ToolCheck.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string TempRoot() {
    const char* root = std::getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

// A private folder for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = TempRoot() + "/zampdf-io-XXXXXX";
        if (mkdtemp(&pattern[0])) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Makes a file impossible to open for writing, also for root (whom permission bits do not
// stop): the immutable attribute where the file system has it, else, for other users, the
// permission bits. Undone on destruction.
class ReadOnlyOnDisk {
public:
    explicit ReadOnlyOnDisk(const std::string& path) : m_path(path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) close(fd);
        if (!m_immutable && geteuid() != 0) m_chmodded = chmod(path.c_str(), 0444) == 0;
        int writable = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (writable >= 0) close(writable);
        m_ok = (m_immutable || m_chmodded) && writable < 0;
    }
    ~ReadOnlyOnDisk() {
        if (m_immutable) {
            int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) close(fd);
        }
        if (m_chmodded) chmod(m_path.c_str(), 0644);
    }
    bool ok() const { return m_ok; }

private:
    std::string m_path;
    bool m_immutable = false;
    bool m_chmodded = false;
    bool m_ok = false;
};

class DefaultIO : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        IOSetDefaultFunctions(&m_io);
    }
    void TearDown() override { MemTestFailAfter(0); }

    std::string read(int32_t handle, int32_t count) {
        std::string bytes(static_cast<size_t>(count), '\0');
        int32_t got = m_io.Read(handle, &bytes[0], count);
        return got < 0 ? "error " + std::to_string(got) : bytes.substr(0, static_cast<size_t>(got));
    }

    TempFolder m_folder;
    IOFuncs m_io{};
};

TEST_F(DefaultIO, TableHoldsTheSevenSlotsAndNothingElse) {
    EXPECT_EQ(m_io.Version, 3);
    EXPECT_EQ(m_io.Reserved, 0);
    EXPECT_EQ(m_io.Create, IODefaultCreate);
    EXPECT_EQ(m_io.Delete, IODefaultDelete);
    EXPECT_EQ(m_io.Open, IODefaultOpen);
    EXPECT_EQ(m_io.Close, IODefaultClose);
    EXPECT_EQ(m_io.Write, IODefaultWrite);
    EXPECT_EQ(m_io.Read, IODefaultRead);
    EXPECT_EQ(m_io.Seek, IODefaultSeek);
    for (IOUnusedFn slot : m_io.Unused) EXPECT_EQ(slot, nullptr);
}

TEST_F(DefaultIO, CloseOfHandleZeroSucceedsAndUnknownHandlesAreRefused) {
    EXPECT_EQ(m_io.Close(0), 0);
    EXPECT_EQ(m_io.Close(0), 0);
    char byte = 0;
    for (int32_t handle : {-1, 999999, INT32_MAX}) {
        EXPECT_EQ(m_io.Close(handle), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(m_io.Read(handle, &byte, 1), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(m_io.Write(handle, &byte, 1), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(m_io.Seek(handle, 0, 0), ZAMPDF_ERR_INVALID_HANDLE) << handle;
    }
    int32_t handle = m_io.Create((m_folder / "closed").c_str(), ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(m_io.Close(handle), ZAMPDF_ERR_INVALID_HANDLE) << "a handle is gone once closed";
}

TEST_F(DefaultIO, CreateWriteSeekReadAndCreateAgainTruncates) {
    std::string path = m_folder / "round.pdf";
    int32_t first = m_io.Create(path.c_str(), ZAMPDF_FORMAT_PDF, 0, 0, 0);
    int32_t second = m_io.Create((m_folder / "other").c_str(), ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_io.Write(first, "hello world", 11), 0);
    EXPECT_EQ(m_io.Seek(first, 0, 1), 11);
    EXPECT_EQ(m_io.Seek(first, 6, 0), 6);
    EXPECT_EQ(read(first, 16), "world");
    EXPECT_EQ(read(first, 16), "") << "0 at the end of the data";
    EXPECT_EQ(m_io.Seek(first, -5, 2), 6);
    EXPECT_EQ(m_io.Write(first, "W", 1), 0);
    EXPECT_EQ(m_io.Close(first), 0);
    EXPECT_EQ(m_io.Close(second), 0);
    EXPECT_EQ(ReadWhole(path), "hello World");

    int32_t again = m_io.Create(path.c_str(), ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GT(again, 0);
    EXPECT_EQ(m_io.Seek(again, 0, 2), 0);
    EXPECT_EQ(m_io.Close(again), 0);
    EXPECT_EQ(ReadWhole(path), "");
}

TEST_F(DefaultIO, CreateRefusals) {
    std::string path = m_folder / "exists";
    WriteWhole(path, "keep");
    EXPECT_EQ(m_io.Create(path.c_str(), 0, 0, 0, ZAMPDF_IO_ATTR_FAIL_IF_EXISTS), ZAMPDF_ERR_CREATE);
    EXPECT_EQ(ReadWhole(path), "keep");
    EXPECT_EQ(m_io.Create((m_folder / "missing/file").c_str(), 0, 0, 0, 0), ZAMPDF_ERR_NOT_FOUND);
    EXPECT_EQ(m_io.Create(m_folder.path().c_str(), 0, 0, 0, 0), ZAMPDF_ERR_ACCESS) << "a folder";
    EXPECT_EQ(m_io.Create("", 0, 0, 0, 0), ZAMPDF_ERR_NOT_FOUND);
    EXPECT_EQ(m_io.Create(nullptr, 0, 0, 0, 0), ZAMPDF_ERR_CREATE);

    std::string readOnly = m_folder / "read-only";
    int32_t handle = m_io.Create(readOnly.c_str(), 0, 0, 0, ZAMPDF_IO_ATTR_READ_ONLY | ZAMPDF_IO_ATTR_HIDDEN);
    ASSERT_GT(handle, 0);
    struct stat status {};
    ASSERT_EQ(stat(readOnly.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0222, 0u) << "read-only on disk";
    EXPECT_EQ(m_io.Write(handle, "x", 1), ZAMPDF_ERR_ACCESS) << "created with read access only";
    EXPECT_EQ(m_io.Close(handle), 0);
}

TEST_F(DefaultIO, OpenFindsLocalFilesAndFileUrls) {
    std::string path = m_folder / "local.pdf";
    WriteWhole(path, "%PDF-1.4");
    for (const std::string& name : {path, "file://" + path, "FILE://" + path, "File://" + path}) {
        int32_t handle = m_io.Open(name.c_str(), ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ);
        ASSERT_GT(handle, 0) << name;
        EXPECT_EQ(read(handle, 8), "%PDF-1.4") << name;
        EXPECT_EQ(m_io.Close(handle), 0);
    }
    // Until URL sources exist, a URL is a local name, and so a file that does not exist.
    for (const std::string& name : {m_folder / "absent", "file://" + m_folder / "absent", std::string("http://localhost/a.pdf"),
                                    std::string("ftp://localhost/a.pdf"), m_folder.path(), std::string()}) {
        EXPECT_EQ(m_io.Open(name.c_str(), 0, 0, "http://localhost/", ZAMPDF_IO_READ), ZAMPDF_ERR_OPEN) << name;
    }
    EXPECT_EQ(m_io.Open(nullptr, 0, 0, nullptr, 0), ZAMPDF_ERR_OPEN);

    int32_t handle = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Write(handle, "x", 1), ZAMPDF_ERR_ACCESS) << "opened for reading only";
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(ReadWhole(path), "%PDF-1.4");
}

TEST_F(DefaultIO, DeleteRemovesALocalFile) {
    std::string path = m_folder / "gone";
    WriteWhole(path, "x");
    EXPECT_EQ(m_io.Delete(path.c_str(), 0), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(m_io.Delete(path.c_str(), 0), ZAMPDF_ERR_NOT_FOUND);
    EXPECT_EQ(m_io.Delete(m_folder.path().c_str(), 0), ZAMPDF_ERR_ACCESS) << "a folder";
    EXPECT_EQ(m_io.Delete(nullptr, 0), ZAMPDF_ERR_DELETE);
}

TEST_F(DefaultIO, ColonFollowedByBackslashesIsOneNameForCreateOpenAndDelete) {
    ASSERT_EQ(m_folder.path().find(':'), std::string::npos);
    ASSERT_TRUE(fs::create_directory(m_folder / "c:"));
    std::string name = m_folder / "c:\\\\file";  // becomes .../c://file
    int32_t handle = m_io.Create(name.c_str(), 0, 0, 0, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Write(handle, "norm", 4), 0);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(ReadWhole(m_folder / "c:/file"), "norm");
    handle = m_io.Open(name.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read(handle, 8), "norm");
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(m_io.Delete(name.c_str(), 0), 0);
    EXPECT_FALSE(fs::exists(m_folder / "c:/file"));
}

TEST_F(DefaultIO, FirstWriteReopensForWritingAtTheSamePosition) {
    std::string path = m_folder / "reopen";
    WriteWhole(path, "0123456789");
    int32_t handle = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read(handle, 4), "0123");
    EXPECT_EQ(m_io.Write(handle, "AB", 2), 0);
    EXPECT_EQ(read(handle, 2), "67");
    EXPECT_EQ(m_io.Write(handle, "C", 1), 0);
    EXPECT_EQ(m_io.Seek(handle, 0, 2), 10);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(ReadWhole(path), "0123AB67C9");
}

TEST_F(DefaultIO, FileThatCanOnlyBeReopenedReadOnlyRefusesTheWriteAndReadsOn) {
    std::string path = m_folder / "read-only.pdf";
    WriteWhole(path, "0123456789");
    ReadOnlyOnDisk readOnly(path);
    if (!readOnly.ok()) {
        if (std::getenv("CI")) FAIL() << "cannot make a file read-only for this user here";
        GTEST_SKIP() << "cannot make a file read-only for this user here";
    }
    int32_t handle = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    ASSERT_GT(handle, 0) << "a read-only file opens with read-write flags";
    EXPECT_EQ(read(handle, 4), "0123");
    EXPECT_EQ(m_io.Write(handle, "AB", 2), ZAMPDF_ERR_WRITE);
    EXPECT_EQ(read(handle, 4), "4567") << "reading continues where it was";
    EXPECT_EQ(m_io.Write(handle, "AB", 2), ZAMPDF_ERR_WRITE);
    EXPECT_EQ(m_io.Seek(handle, 0, 1), 8);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(ReadWhole(path), "0123456789");
}

TEST_F(DefaultIO, FullDiskGivesDiskFull) {
    REQUIRE_TOOLS("/dev/full");
    int32_t handle = m_io.Open("/dev/full", 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Write(handle, "x", 1), ZAMPDF_ERR_DISK_FULL);
    EXPECT_EQ(m_io.Write(handle, "x", 1), ZAMPDF_ERR_DISK_FULL);
    EXPECT_EQ(m_io.Close(handle), 0);
    handle = m_io.Create("/dev/full", ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Write(handle, "%PDF-1.1\n", 9), ZAMPDF_ERR_DISK_FULL);
    EXPECT_EQ(m_io.Close(handle), 0);
}

TEST_F(DefaultIO, FileLostBeforeTheReopenLeavesARecordThatStillCloses) {
    std::string path = m_folder / "lost";
    WriteWhole(path, "0123");
    int32_t handle = 0;
    {
        // Only a file that refused write access at its open is opened again at its first write.
        ReadOnlyOnDisk readOnly(path);
        if (!readOnly.ok()) {
            if (std::getenv("CI")) FAIL() << "cannot make a file read-only for this user here";
            GTEST_SKIP() << "cannot make a file read-only for this user here";
        }
        handle = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
        ASSERT_GT(handle, 0);
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(m_io.Write(handle, "x", 1), ZAMPDF_ERR_NOT_FOUND);
    char byte;
    EXPECT_EQ(m_io.Read(handle, &byte, 1), ZAMPDF_ERR_INVALID_HANDLE) << "no file behind the record";
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(m_io.Close(handle), ZAMPDF_ERR_INVALID_HANDLE);
}

TEST_F(DefaultIO, SeekStaysInsideTheFileAndBelow2GiB) {
    std::string path = m_folder / "seek";
    WriteWhole(path, "0123456789");
    int32_t handle = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Seek(handle, 3, 0), 3);
    EXPECT_EQ(m_io.Seek(handle, -4, 1), ZAMPDF_ERR_SEEK) << "before the start";
    EXPECT_EQ(m_io.Seek(handle, -11, 2), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(m_io.Seek(handle, 0, 1), 3);
    EXPECT_EQ(m_io.Seek(handle, 0, 7), ZAMPDF_ERR_RANGE) << "no such origin";
    EXPECT_EQ(m_io.Seek(handle, INT32_MAX, 0), INT32_MAX);
    EXPECT_EQ(m_io.Seek(handle, 1, 1), ZAMPDF_ERR_SEEK) << "2 GiB cannot be told in 32 bits";
    EXPECT_EQ(m_io.Seek(handle, 0, 1), INT32_MAX) << "the position did not move";
    EXPECT_EQ(read(handle, 4), "");
    char byte;
    EXPECT_EQ(m_io.Read(handle, &byte, -1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(m_io.Close(handle), 0);
}

TEST_F(DefaultIO, ExclusiveOpenRefusesOtherOpensOfTheFile) {
    std::string path = m_folder / "exclusive";
    WriteWhole(path, "keep");
    int32_t first = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ);
    int32_t second = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE | ZAMPDF_IO_SHARE_READ);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0) << "shared opens go together";
    EXPECT_EQ(m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ | ZAMPDF_IO_SHARE_EXCLUSIVE), ZAMPDF_ERR_OPEN);
    EXPECT_EQ(m_io.Close(first), 0);
    EXPECT_EQ(m_io.Close(second), 0);

    int32_t exclusive = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE | ZAMPDF_IO_SHARE_EXCLUSIVE);
    ASSERT_GT(exclusive, 0);
    EXPECT_EQ(m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ), ZAMPDF_ERR_OPEN);
    EXPECT_EQ(m_io.Create(path.c_str(), 0, 0, 0, 0), ZAMPDF_ERR_CREATE);
    EXPECT_EQ(ReadWhole(path), "keep") << "a refused create truncates nothing";
    EXPECT_EQ(m_io.Write(exclusive, "K", 1), 0) << "the reopen for writing keeps the lock its own";
    EXPECT_EQ(m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ), ZAMPDF_ERR_OPEN);
    EXPECT_EQ(m_io.Close(exclusive), 0);
    int32_t after = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GT(after, 0);
    EXPECT_EQ(read(after, 8), "Keep");
    EXPECT_EQ(m_io.Close(after), 0);
}

// A writable open holds the file against every other writable open, of this process too, from
// its open to its close; opens for reading go on beside it. The file written is the one opened:
// a file renamed over the name meanwhile is not reopened.
TEST_F(DefaultIO, AWriterHoldsTheFileAgainstOtherWritersFromOpenToClose) {
    std::string path = m_folder / "held.pdf";
    WriteWhole(path, "0123");
    for (int32_t shared : {0, int32_t{ZAMPDF_IO_SHARE_READ}, int32_t{ZAMPDF_IO_SHARE_WRITE}}) {
        for (int32_t access : {int32_t{ZAMPDF_IO_WRITE}, int32_t{ZAMPDF_IO_READ_WRITE}}) {
            int32_t writer = m_io.Open(path.c_str(), 0, 0, nullptr, access | shared);
            ASSERT_GT(writer, 0) << access << " " << shared;
            EXPECT_EQ(m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE | shared), ZAMPDF_ERR_BUSY);
            EXPECT_EQ(m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_WRITE | shared), ZAMPDF_ERR_BUSY);
            EXPECT_EQ(m_io.Create(path.c_str(), 0, 0, 0, 0), ZAMPDF_ERR_BUSY);
            EXPECT_EQ(ReadWhole(path), "0123") << "a busy create truncates nothing";
            int32_t reader = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ | shared);
            ASSERT_GT(reader, 0) << "readers never wait for a writer";
            EXPECT_EQ(read(reader, 4), "0123");
            EXPECT_EQ(m_io.Close(reader), 0);
            EXPECT_EQ(m_io.Close(writer), 0);
            int32_t next = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE | shared);
            EXPECT_GT(next, 0) << "the close lets the next writer in";
            EXPECT_EQ(m_io.Close(next), 0);
        }
    }
    // A created file is held as well.
    std::string created = m_folder / "created.pdf";
    int32_t maker = m_io.Create(created.c_str(), ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GT(maker, 0);
    EXPECT_EQ(m_io.Open(created.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE), ZAMPDF_ERR_BUSY);
    EXPECT_EQ(m_io.Close(maker), 0);

    int32_t writer = m_io.Open(path.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    ASSERT_GT(writer, 0);
    EXPECT_EQ(read(writer, 4), "0123");
    std::string other = m_folder / "other.pdf";
    WriteWhole(other, "abcd");
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(m_io.Write(writer, "4", 1), 0);
    EXPECT_EQ(m_io.Close(writer), 0);
    EXPECT_EQ(ReadWhole(path), "abcd") << "the file renamed in is not written";
}

TEST_F(DefaultIO, NamesOf1024BytesOrMoreAreRefused) {
    // A real path of 1023 characters through nested folders, each part within the system's limit.
    std::string path = m_folder.path();
    while (1023 - path.size() - 1 > 254) {
        path += "/" + std::string(200, 'd');
        ASSERT_TRUE(fs::create_directory(path));
    }
    std::string longest = path + "/" + std::string(1023 - path.size() - 1, 'f');
    std::string tooLong = longest + "g";
    ASSERT_EQ(longest.size(), 1023u);
    ASSERT_EQ(tooLong.size(), 1024u);

    int32_t handle = m_io.Create(longest.c_str(), 0, 0, 0, 0);
    ASSERT_GT(handle, 0) << "1023 characters are a name";
    EXPECT_EQ(m_io.Close(handle), 0);
    handle = m_io.Open(longest.c_str(), 0, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(m_io.Delete(longest.c_str(), 0), 0);

    // The system could open the 1024-character name; the layer refuses it all the same.
    WriteWhole(tooLong, "keep");
    ASSERT_EQ(ReadWhole(tooLong), "keep");
    int32_t attempts = platform::ModuleLoadAttempts("zamramn");
    std::string memName = "mem://" + std::string(1018, 'm');
    std::string huge(70000, 'h');
    for (const std::string& name : {tooLong, memName, huge}) {
        EXPECT_EQ(m_io.Create(name.c_str(), 0, 0, 0, 0), ZAMPDF_ERR_CREATE) << name.size();
        EXPECT_EQ(m_io.Open(name.c_str(), 0, 0, nullptr, 0), ZAMPDF_ERR_OPEN) << name.size();
        EXPECT_EQ(m_io.Delete(name.c_str(), 0), ZAMPDF_ERR_DELETE) << name.size();
    }
    EXPECT_EQ(ReadWhole(tooLong), "keep");
    EXPECT_EQ(platform::ModuleLoadAttempts("zamramn"), attempts) << "a refused name looks for no driver";
}

TEST_F(DefaultIO, NoMemoryForTheRecordLeavesNothingBehind) {
    std::string path = m_folder / "no-memory";
    int32_t liveBlocks = MemTestLiveBlocks();
    MemTestFailAfter(1);
    EXPECT_EQ(m_io.Create(path.c_str(), 0, 0, 0, 0), ZAMPDF_ERR_MEMORY);
    EXPECT_FALSE(fs::exists(path));
    WriteWhole(path, "x");
    MemTestFailAfter(1);
    EXPECT_EQ(m_io.Open(path.c_str(), 0, 0, nullptr, 0), ZAMPDF_ERR_MEMORY);
    MemTestFailAfter(0);
    EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
}

TEST(MapSystemError, MapsTheSystemErrorOrGivesTheDefault) {
    const int32_t fallback = -4999;
    struct FromErrno {
        int error;
        int32_t code;
    };
    const FromErrno errnos[] = {
        {ENOENT, ZAMPDF_ERR_NOT_FOUND}, {ENOTDIR, ZAMPDF_ERR_NOT_FOUND}, {EMFILE, ZAMPDF_ERR_SYSTEM},
        {ENFILE, ZAMPDF_ERR_SYSTEM},    {EACCES, ZAMPDF_ERR_ACCESS},     {EPERM, ZAMPDF_ERR_ACCESS},
        {EBADF, ZAMPDF_ERR_INVALID_HANDLE}, {ENOMEM, ZAMPDF_ERR_SYSTEM}, {EINVAL, ZAMPDF_ERR_RANGE},
        {ENAMETOOLONG, ZAMPDF_ERR_SYSTEM},  {EPIPE, ZAMPDF_ERR_SYSTEM},  {ENOLCK, ZAMPDF_ERR_SHARING},
        {ENOSPC, fallback}, {EEXIST, fallback}, {EIO, fallback}, {0, fallback},
    };
    for (const FromErrno& e : errnos) {
        platform::SetLastSystemError(platform::SystemErrorFromErrno(e.error));
        EXPECT_EQ(MapSystemError(fallback), e.code) << std::strerror(e.error);
    }
    EXPECT_EQ(platform::SystemErrorFromErrno(ENOSPC), 112u) << "disk full";
    struct FromSystem {
        uint32_t error;
        int32_t code;
    };
    const FromSystem system[] = {{1, ZAMPDF_ERR_RANGE},  {12, ZAMPDF_ERR_ACCESS}, {16, ZAMPDF_ERR_SYSTEM},
                                 {18, ZAMPDF_ERR_NOT_FOUND}, {26, ZAMPDF_ERR_SYSTEM}, {33, ZAMPDF_ERR_LOCK},
                                 {36, ZAMPDF_ERR_SHARING}, {234, ZAMPDF_ERR_SYSTEM}, {32, fallback}, {112, fallback}};
    for (const FromSystem& s : system) {
        platform::SetLastSystemError(s.error);
        EXPECT_EQ(MapSystemError(fallback), s.code) << s.error;
    }
    platform::SetLastSystemError(0);
}

// The RAM-disk row is process-wide and remembers a failed load, so each of these runs in a
// process of its own (the test executable started again for that one test).
class ChildChecks {
public:
    void equal(int64_t actual, int64_t expected, const char* expression, int line) {
        if (actual == expected) return;
        char text[512];
        std::snprintf(text, sizeof(text), "line %d: %s is %lld, expected %lld\n", line, expression,
                      static_cast<long long>(actual), static_cast<long long>(expected));
        m_failures += text;
    }
    [[noreturn]] void finish() {
        std::fputs(m_failures.c_str(), stderr);
        std::fflush(stderr);
        std::exit(m_failures.empty() ? 0 : 1);
    }

private:
    std::string m_failures;
};

#define CHILD_EQ(checks, actual, expected) (checks).equal((actual), (expected), #actual, __LINE__)

void RamDiskUnavailable(const char* overridePath) {
    ChildChecks checks;
    platform::ModuleOverride("zamramn", overridePath);
    IOFuncs io;
    IOSetDefaultFunctions(&io);
    for (const char* name : {"mem://doc.pdf", "mem:\\\\doc.pdf", "mem:/\\doc.pdf"}) {
        CHILD_EQ(checks, io.Create(name, ZAMPDF_FORMAT_PDF, 0, 0, 0), ZAMPDF_ERR_CREATE);
        CHILD_EQ(checks, io.Open(name, ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ_WRITE), ZAMPDF_ERR_OPEN);
        CHILD_EQ(checks, io.Delete(name, 0), ZAMPDF_ERR_NO_DRIVER);
    }
    CHILD_EQ(checks, platform::ModuleLoadAttempts("zamramn"), 1);
    checks.finish();
}

TEST(RamDiskRow, MissingLibraryFailsEveryNameAndIsNotLookedForAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RamDiskUnavailable(nullptr), ::testing::ExitedWithCode(0), "");
}

TEST(RamDiskRow, LibraryWithoutTheTableFailsEveryName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RamDiskUnavailable(ZAMPDF_LIB_DIR "/libzamtiffn.so"), ::testing::ExitedWithCode(0), "");
}

void RamDiskLoaded(const std::string& folder) {
    ChildChecks checks;
    platform::ModuleOverride("zamramn", ZAMPDF_LIB_DIR "/libzamramn.so");
    IOFuncs io;
    IOSetDefaultFunctions(&io);
    char buffer[16] = {};

    int32_t handle = io.Create("mem://doc.pdf", ZAMPDF_FORMAT_PDF, 7, 8, 0);
    CHILD_EQ(checks, handle > 0, true);
    CHILD_EQ(checks, io.Write(handle, "ram disk", 8), 0);
    CHILD_EQ(checks, io.Seek(handle, 4, 0), 4);
    CHILD_EQ(checks, io.Read(handle, buffer, sizeof(buffer)), 4);
    CHILD_EQ(checks, std::memcmp(buffer, "disk", 4), 0);
    CHILD_EQ(checks, io.Close(handle), 0);

    // Backslashes after the colon reach the same file.
    handle = io.Open("mem:\\\\doc.pdf", ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    CHILD_EQ(checks, handle > 0, true);
    CHILD_EQ(checks, io.Read(handle, buffer, 3), 3);
    CHILD_EQ(checks, std::memcmp(buffer, "ram", 3), 0);
    CHILD_EQ(checks, io.Write(handle, "-", 1), 0);
    CHILD_EQ(checks, io.Seek(handle, 0, 2), 8);
    CHILD_EQ(checks, io.Close(handle), 0);
    handle = io.Open("mem://doc.pdf", 0, 0, nullptr, ZAMPDF_IO_READ);
    CHILD_EQ(checks, io.Read(handle, buffer, 8), 8);
    CHILD_EQ(checks, std::memcmp(buffer, "ram-disk", 8), 0);
    CHILD_EQ(checks, io.Close(handle), 0);
    CHILD_EQ(checks, io.Delete("mem:\\/doc.pdf", 0), 0);
    CHILD_EQ(checks, io.Open("mem://doc.pdf", 0, 0, nullptr, ZAMPDF_IO_READ), ZAMPDF_ERR_OPEN);
    CHILD_EQ(checks, io.Delete("mem://doc.pdf", 0), ZAMPDF_ERR_NOT_FOUND);
    CHILD_EQ(checks, io.Create("mem://", 0, 0, 0, ZAMPDF_IO_ATTR_FAIL_IF_EXISTS) > 0, true);
    CHILD_EQ(checks, io.Create("mem://", 0, 0, 0, ZAMPDF_IO_ATTR_FAIL_IF_EXISTS), ZAMPDF_ERR_CREATE);

    // Only "mem://" in lower case belongs to the RAM disk: "MEM://x" is the file x in the
    // folder "MEM:".
    CHILD_EQ(checks, chdir(folder.c_str()), 0);
    CHILD_EQ(checks, mkdir("MEM:", 0755), 0);
    handle = io.Create("MEM://upper", 0, 0, 0, 0);
    CHILD_EQ(checks, handle > 0, true);
    CHILD_EQ(checks, io.Close(handle), 0);
    CHILD_EQ(checks, access("MEM:/upper", F_OK), 0);
    CHILD_EQ(checks, io.Open("MEM://doc.pdf", 0, 0, nullptr, 0), ZAMPDF_ERR_OPEN);

    CHILD_EQ(checks, platform::ModuleLoadAttempts("zamramn"), 1);
    std::error_code ignored;
    fs::remove_all(folder, ignored);  // exit does not unwind to the folder's owner
    checks.finish();
}

TEST(RamDiskRow, NamesOfTheRamDiskGoToTheLoadedLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    EXPECT_EXIT(RamDiskLoaded(folder.path()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
