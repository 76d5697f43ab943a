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
        library_ = dlopen(ZAMPDF_LIB_DIR "/libzamramn.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto get = reinterpret_cast<const IOFuncs* (*)()>(dlsym(library_, "RIOGetIOFuncs"));
        ASSERT_NE(get, nullptr);
        table_ = get();
    }
    static void TearDownTestSuite() {
        if (library_) dlclose(library_);
        library_ = nullptr;
        table_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(table_, nullptr); }

    std::string Read(int32_t handle, int32_t count) {
        std::string bytes(static_cast<size_t>(count), '\0');
        int32_t got = table_->Read(handle, &bytes[0], count);
        return got < 0 ? "error " + std::to_string(got) : bytes.substr(0, static_cast<size_t>(got));
    }

    static void* library_;
    static const IOFuncs* table_;
};

void* RamDisk::library_ = nullptr;
const IOFuncs* RamDisk::table_ = nullptr;

TEST_F(RamDisk, TableIsVersion3WithTheSevenSlots) {
    EXPECT_GE(table_->Version, 3);
    EXPECT_NE(table_->Create, nullptr);
    EXPECT_NE(table_->Delete, nullptr);
    EXPECT_NE(table_->Open, nullptr);
    EXPECT_NE(table_->Close, nullptr);
    EXPECT_NE(table_->Write, nullptr);
    EXPECT_NE(table_->Read, nullptr);
    EXPECT_NE(table_->Seek, nullptr);
}

TEST_F(RamDisk, FilesLiveByNameUntilDeleted) {
    const char* name = "mem://lifetime.pdf";
    int32_t writer = table_->Create(name, ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GE(writer, 1);
    EXPECT_EQ(table_->Write(writer, "0123456789", 10), 0);
    EXPECT_EQ(table_->Seek(writer, 2, 0), 2);
    EXPECT_EQ(Read(writer, 3), "234");
    EXPECT_EQ(table_->Seek(writer, -2, 2), 8);
    EXPECT_EQ(table_->Write(writer, "AB", 2), 0);
    EXPECT_EQ(table_->Close(writer), 0);

    int32_t reader = table_->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GE(reader, 1);
    EXPECT_EQ(Read(reader, 16), "01234567AB");
    EXPECT_EQ(Read(reader, 16), "") << "0 at the end";
    EXPECT_EQ(table_->Delete(name, 0), 0);
    EXPECT_EQ(table_->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ), ZAMPDF_ERR_OPEN);
    EXPECT_EQ(table_->Delete(name, 0), ZAMPDF_ERR_NOT_FOUND);
    EXPECT_EQ(table_->Seek(reader, 0, 0), 0);
    EXPECT_EQ(Read(reader, 4), "0123") << "an open handle keeps a deleted file";

    // A new file of the same name is another file.
    int32_t fresh = table_->Create(name, 0, 0, 0, 0);
    ASSERT_GE(fresh, 1);
    EXPECT_EQ(table_->Seek(fresh, 0, 2), 0);
    EXPECT_EQ(Read(reader, 4), "4567");
    EXPECT_EQ(table_->Create(name, 0, 0, 0, ZAMPDF_IO_ATTR_FAIL_IF_EXISTS), ZAMPDF_ERR_CREATE);
    EXPECT_EQ(table_->Close(fresh), 0);
    EXPECT_EQ(table_->Close(reader), 0);
    EXPECT_EQ(table_->Delete(name, 0), 0);
    EXPECT_EQ(table_->Create(nullptr, 0, 0, 0, 0), ZAMPDF_ERR_CREATE);
    EXPECT_EQ(table_->Open(nullptr, 0, 0, nullptr, 0), ZAMPDF_ERR_OPEN);
}

TEST_F(RamDisk, HandlesKeepTheAccessTheyWereOpenedWith) {
    const char* name = "mem://access";
    int32_t readOnly = table_->Create(name, 0, 0, 0, ZAMPDF_IO_ATTR_READ_ONLY);
    ASSERT_GE(readOnly, 1);
    EXPECT_EQ(table_->Write(readOnly, "x", 1), ZAMPDF_ERR_WRITE);
    EXPECT_EQ(table_->Close(readOnly), 0);
    int32_t reader = table_->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ);
    int32_t writer = table_->Open(name, 0, 0, nullptr, ZAMPDF_IO_WRITE);
    int32_t both = table_->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
    ASSERT_GE(reader, 1);
    ASSERT_GE(writer, 1);
    ASSERT_GE(both, 1);
    EXPECT_EQ(table_->Write(reader, "x", 1), ZAMPDF_ERR_WRITE);
    EXPECT_EQ(table_->Write(writer, "w", 1), 0);
    EXPECT_EQ(Read(writer, 1), "error " + std::to_string(ZAMPDF_ERR_ACCESS));
    EXPECT_EQ(Read(both, 1), "w");
    EXPECT_EQ(table_->Write(both, "b", 1), 0);
    EXPECT_EQ(Read(reader, 4), "wb");
    for (int32_t handle : {reader, writer, both}) EXPECT_EQ(table_->Close(handle), 0);
    EXPECT_EQ(table_->Delete(name, 0), 0);
}

TEST_F(RamDisk, SeeksStayBetweenZeroAnd2GiBAndGapsReadAsZeros) {
    int32_t handle = table_->Create("mem://seek", 0, 0, 0, 0);
    ASSERT_GE(handle, 1);
    EXPECT_EQ(table_->Write(handle, "ab", 2), 0);
    EXPECT_EQ(table_->Seek(handle, 3, 1), 5);
    EXPECT_EQ(table_->Write(handle, "c", 1), 0);
    EXPECT_EQ(table_->Seek(handle, 0, 0), 0);
    EXPECT_EQ(Read(handle, 8), std::string("ab\0\0\0c", 6));
    EXPECT_EQ(table_->Seek(handle, -7, 2), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(table_->Seek(handle, 0, 1), 6) << "a refused seek does not move";
    EXPECT_EQ(table_->Seek(handle, 0, 3), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(table_->Seek(handle, INT32_MAX - 2, 0), INT32_MAX - 2);
    EXPECT_EQ(table_->Seek(handle, 3, 1), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(table_->Write(handle, "12345", 5), ZAMPDF_ERR_DISK_FULL) << "no file reaches 2 GiB";
    char byte = 0;
    EXPECT_EQ(table_->Write(handle, &byte, -1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(table_->Read(handle, &byte, -1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(Read(handle, 4), "") << "beyond the end";
    EXPECT_EQ(table_->Close(handle), 0);
    EXPECT_EQ(table_->Delete("mem://seek", 0), 0);
}

TEST_F(RamDisk, HandlesAreSixteenBitFromOne) {
    EXPECT_EQ(table_->Close(0), 0);
    char byte;
    for (int32_t handle : {-1, 40000, 32767}) {
        EXPECT_EQ(table_->Close(handle), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(table_->Read(handle, &byte, 1), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(table_->Write(handle, &byte, 1), ZAMPDF_ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(table_->Seek(handle, 0, 0), ZAMPDF_ERR_INVALID_HANDLE) << handle;
    }
    const char* name = "mem://many";
    int32_t first = table_->Create(name, 0, 0, 0, 0);
    ASSERT_GE(first, 1);
    std::vector<int32_t> handles{first};
    int32_t result = 0;
    while ((result = table_->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ)) > 0 && handles.size() < 40000) handles.push_back(result);
    EXPECT_EQ(result, ZAMPDF_ERR_SYSTEM) << "too many open files";
    EXPECT_EQ(handles.size(), 32767u);
    std::set<int32_t> distinct(handles.begin(), handles.end());
    EXPECT_EQ(distinct.size(), handles.size());
    EXPECT_EQ(*distinct.begin(), 1);
    EXPECT_EQ(*distinct.rbegin(), 32767);
    EXPECT_EQ(table_->Close(handles[100]), 0);
    int32_t reused = table_->Open(name, 0, 0, nullptr, ZAMPDF_IO_READ);
    EXPECT_EQ(reused, handles[100]) << "a closed handle is free again";
    for (int32_t handle : handles) EXPECT_EQ(table_->Close(handle), 0);
    EXPECT_EQ(table_->Delete(name, 0), 0);
}

TEST_F(RamDisk, ACreateThatRunsOutOfMemoryKeepsNoHandle) {
    // A name too long to be kept inside its string, so that storing it allocates.
    const std::string name = "mem://a-name-long-enough-to-need-its-own-allocation.pdf";
    int32_t lowest = table_->Create(name.c_str(), 0, 0, 0, 0);
    ASSERT_GE(lowest, 1);
    ASSERT_EQ(table_->Close(lowest), 0);
    bool failedSome = false;
    for (int64_t n = 1; n < 20; ++n) {
        testkit::FailAllocationAt(n);
        int32_t handle = table_->Create(name.c_str(), 0, 0, 0, 0);
        const bool failed = testkit::AllocationFailed();
        testkit::FailAllocationAt(0);
        if (!failed) {
            ASSERT_GE(handle, 1);
            EXPECT_EQ(table_->Close(handle), 0);
            break;
        }
        failedSome = true;
        EXPECT_LT(handle, 0) << n;
        // The handle a failed create took is free again.
        int32_t next = table_->Create(name.c_str(), 0, 0, 0, 0);
        EXPECT_EQ(next, lowest) << n;
        EXPECT_EQ(table_->Close(next), 0);
    }
    EXPECT_TRUE(failedSome);
    EXPECT_EQ(table_->Delete(name.c_str(), 0), 0);
}

}  // namespace
