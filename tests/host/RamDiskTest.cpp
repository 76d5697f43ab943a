// libzamramn, the RAM-disk I/O driver, reached as the driver reaches it: loaded at run time and
// used through the table from RIOGetIOFuncs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testkit/AllocationFailure.h"
#include "zampdf.h"

namespace {

class RamDisk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m_library = dlopen(ZAMPDF_LIB_DIR "/libzamramn.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        auto get = reinterpret_cast<const IOFuncs* (*)()>(dlsym(m_library, "RIOGetIOFuncs"));
        ASSERT_NE(get, nullptr);
        m_table = get();
    }
    static void TearDownTestSuite() {
        if (m_library) dlclose(m_library);
        m_library = nullptr;
        m_table = nullptr;
    }
    void SetUp() override { ASSERT_NE(m_table, nullptr); }

    std::string read(int32_t handle, int32_t count) {
        std::string bytes(static_cast<size_t>(count), '\0');
        int32_t got = m_table->Read(handle, &bytes[0], count);
        return got < 0 ? "error " + std::to_string(got) : bytes.substr(0, static_cast<size_t>(got));
    }

    static void* m_library;
    static const IOFuncs* m_table;
};

void* RamDisk::m_library = nullptr;
const IOFuncs* RamDisk::m_table = nullptr;

TEST_F(RamDisk, TableIsVersion3WithTheSevenSlots) {
    EXPECT_GE(m_table->Version, 3);
    EXPECT_NE(m_table->Create, nullptr);
    EXPECT_NE(m_table->Delete, nullptr);
    EXPECT_NE(m_table->Open, nullptr);
    EXPECT_NE(m_table->Close, nullptr);
    EXPECT_NE(m_table->Write, nullptr);
    EXPECT_NE(m_table->Read, nullptr);
    EXPECT_NE(m_table->Seek, nullptr);
}

TEST_F(RamDisk, FilesLiveByNameUntilDeleted) {
    const char* name = "mem://lifetime.pdf";
    int32_t writer = m_table->Create(name, ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GE(writer, 1);
    EXPECT_EQ(m_table->Write(writer, "0123456789", 10), 0);
    EXPECT_EQ(m_table->Seek(writer, 2, 0), 2);
    EXPECT_EQ(read(writer, 3), "234");
    EXPECT_EQ(m_table->Seek(writer, -2, 2), 8);
    EXPECT_EQ(m_table->Write(writer, "AB", 2), 0);
    EXPECT_EQ(m_table->Close(writer), 0);

    int32_t reader = m_table->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GE(reader, 1);
    EXPECT_EQ(read(reader, 16), "01234567AB");
    EXPECT_EQ(read(reader, 16), "") << "0 at the end";
    EXPECT_EQ(m_table->Delete(name, 0), 0);
    EXPECT_EQ(m_table->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ), ZAMPDF_ERR_OPEN);
    EXPECT_EQ(m_table->Delete(name, 0), ZAMPDF_ERR_NOT_FOUND);
    EXPECT_EQ(m_table->Seek(reader, 0, 0), 0);
    EXPECT_EQ(read(reader, 4), "0123") << "an open handle keeps a deleted file";

    // A new file of the same name is another file.
    int32_t fresh = m_table->Create(name, 0, 0, 0, 0);
    ASSERT_GE(fresh, 1);
    EXPECT_EQ(m_table->Seek(fresh, 0, 2), 0);
    EXPECT_EQ(read(reader, 4), "4567");
    EXPECT_EQ(m_table->Create(name, 0, 0, 0, ZAMPDF_IO_ATTR_FAIL_IF_EXISTS), ZAMPDF_ERR_CREATE);
    EXPECT_EQ(m_table->Close(fresh), 0);
    EXPECT_EQ(m_table->Close(reader), 0);
    EXPECT_EQ(m_table->Delete(name, 0), 0);
    EXPECT_EQ(m_table->Create(nullptr, 0, 0, 0, 0), ZAMPDF_ERR_CREATE);
    EXPECT_EQ(m_table->Open(nullptr, 0, 0, nullptr, 0), ZAMPDF_ERR_OPEN);
}

TEST_F(RamDisk, HandlesKeepTheAccessTheyWereOpenedWith) {
    const char* name = "mem://access";
    int32_t readOnly = m_table->Create(name, 0, 0, 0, ZAMPDF_IO_ATTR_READ_ONLY);
    ASSERT_GE(readOnly, 1);
    EXPECT_EQ(m_table->Write(readOnly, "x", 1), ZAMPDF_ERR_WRITE);
    EXPECT_EQ(m_table->Close(readOnly), 0);
    int32_t reader = m_table->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ);
    int32_t writer = m_table->Open(name, 0, 0, nullptr, ZAMPDF_IO_WRITE);
    int32_t both = m_table->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    ASSERT_GE(reader, 1);
    ASSERT_GE(writer, 1);
    ASSERT_GE(both, 1);
    EXPECT_EQ(m_table->Write(reader, "x", 1), ZAMPDF_ERR_WRITE);
    EXPECT_EQ(m_table->Write(writer, "w", 1), 0);
    EXPECT_EQ(read(writer, 1), "error " + std::to_string(ZAMPDF_ERR_ACCESS));
    EXPECT_EQ(read(both, 1), "w");
    EXPECT_EQ(m_table->Write(both, "b", 1), 0);
    EXPECT_EQ(read(reader, 4), "wb");
    for (int32_t handle : {reader, writer, both}) EXPECT_EQ(m_table->Close(handle), 0);
    EXPECT_EQ(m_table->Delete(name, 0), 0);
}

TEST_F(RamDisk, SeeksStayBetweenZeroAnd2GiBAndGapsReadAsZeros) {
    int32_t handle = m_table->Create("mem://seek", 0, 0, 0, 0);
    ASSERT_GE(handle, 1);
    EXPECT_EQ(m_table->Write(handle, "ab", 2), 0);
    EXPECT_EQ(m_table->Seek(handle, 3, 1), 5);
    EXPECT_EQ(m_table->Write(handle, "c", 1), 0);
    EXPECT_EQ(m_table->Seek(handle, 0, 0), 0);
    EXPECT_EQ(read(handle, 8), std::string("ab\0\0\0c", 6));
    EXPECT_EQ(m_table->Seek(handle, -7, 2), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(m_table->Seek(handle, 0, 1), 6) << "a refused seek does not move";
    EXPECT_EQ(m_table->Seek(handle, 0, 3), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(m_table->Seek(handle, INT32_MAX - 2, 0), INT32_MAX - 2);
    EXPECT_EQ(m_table->Seek(handle, 3, 1), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(m_table->Write(handle, "12345", 5), ZAMPDF_ERR_DISK_FULL) << "no file reaches 2 GiB";
    char byte = 0;
    EXPECT_EQ(m_table->Write(handle, &byte, -1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(m_table->Read(handle, &byte, -1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(read(handle, 4), "") << "beyond the end";
    EXPECT_EQ(m_table->Close(handle), 0);
    EXPECT_EQ(m_table->Delete("mem://seek", 0), 0);
}

TEST_F(RamDisk, HandlesAreSixteenBitFromOne) {
    EXPECT_EQ(m_table->Close(0), 0);
    char byte;
    for (int32_t handle : {-1, 40000, 32767}) {
        EXPECT_EQ(m_table->Close(handle), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(m_table->Read(handle, &byte, 1), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(m_table->Write(handle, &byte, 1), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(m_table->Seek(handle, 0, 0), ZAMPDF_ERR_INVALID_HANDLE) << handle;
    }
    const char* name = "mem://many";
    int32_t first = m_table->Create(name, 0, 0, 0, 0);
    ASSERT_GE(first, 1);
    std::vector<int32_t> handles{first};
    int32_t result = 0;
    while ((result = m_table->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ)) > 0 && handles.size() < 40000) handles.push_back(result);
    EXPECT_EQ(result, ZAMPDF_ERR_SYSTEM) << "too many open files";
    EXPECT_EQ(handles.size(), 32767u);
    std::set<int32_t> distinct(handles.begin(), handles.end());
    EXPECT_EQ(distinct.size(), handles.size());
    EXPECT_EQ(*distinct.begin(), 1);
    EXPECT_EQ(*distinct.rbegin(), 32767);
    EXPECT_EQ(m_table->Close(handles[100]), 0);
    int32_t reused = m_table->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ);
    EXPECT_EQ(reused, handles[100]) << "a closed handle is free again";
    for (int32_t handle : handles) EXPECT_EQ(m_table->Close(handle), 0);
    EXPECT_EQ(m_table->Delete(name, 0), 0);
}

TEST_F(RamDisk, ACreateThatRunsOutOfMemoryKeepsNoHandle) {
    // A name too long to be kept inside its string, so that storing it allocates.
    const std::string name = "mem://a-name-long-enough-to-need-its-own-allocation.pdf";
    int32_t lowest = m_table->Create(name.c_str(), 0, 0, 0, 0);
    ASSERT_GE(lowest, 1);
    ASSERT_EQ(m_table->Close(lowest), 0);
    bool failedSome = false;
    for (int64_t n = 1; n < 20; ++n) {
        testkit::FailAllocationAt(n);
        int32_t handle = m_table->Create(name.c_str(), 0, 0, 0, 0);
        const bool failed = testkit::AllocationFailed();
        testkit::FailAllocationAt(0);
        if (!failed) {
            ASSERT_GE(handle, 1);
            EXPECT_EQ(m_table->Close(handle), 0);
            break;
        }
        failedSome = true;
        EXPECT_LT(handle, 0) << n;
        // The handle a failed create took is free again.
        int32_t next = m_table->Create(name.c_str(), 0, 0, 0, 0);
        EXPECT_EQ(next, lowest) << n;
        EXPECT_EQ(m_table->Close(next), 0);
    }
    EXPECT_TRUE(failedSome);
    EXPECT_EQ(m_table->Delete(name.c_str(), 0), 0);
}

}  // namespace
