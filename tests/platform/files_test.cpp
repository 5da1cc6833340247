/*
 * Checks the Windows-style file calls on handles that carry their own table of operations, on
 * invalid handles and on names in a scratch directory. The fake handle moves a set number of bytes
 * and counts its closes, so a test can tell that a call reached its table.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/system/files.h"
#include "tests/support/scoped_current_directory.h"

namespace {

// A handle whose transfers move a fixed number of bytes, or fail.
struct CountingHandle {
    // Must stay the first member: the operations receive a pointer to it and cast that back to the
    // whole CountingHandle.
    PlatformHandle base;
    int result;
    uint32_t moves;
    int closes = 0;
};

int Move(PlatformHandle* self, uint32_t count, uint32_t* transferred) {
    auto* handle = reinterpret_cast<CountingHandle*>(self);
    *transferred = handle->moves < count ? handle->moves : count;
    return handle->result;
}

int WriteOp(PlatformHandle* self, const void*, uint32_t count, uint32_t* transferred) {
    return Move(self, count, transferred);
}

int ReadOp(PlatformHandle* self, void*, uint32_t count, uint32_t* transferred) {
    return Move(self, count, transferred);
}

void CloseOp(PlatformHandle* self) {
    reinterpret_cast<CountingHandle*>(self)->closes++;
}

const PlatformHandleOps kOps = {WriteOp, ReadOp, CloseOp};

}  // namespace

TEST(Files, TransfersGoThroughTheHandlesOwnOperations) {
    // Succeeds (result 1) and moves at most 3 bytes: a request for 8 reports 3, a request for 2
    // reports 2.
    CountingHandle handle{{&kOps}, 1, 3};
    char buffer[8] = {};
    DWORD moved = 99;
    EXPECT_TRUE(WriteFile(&handle, buffer, 8, &moved, nullptr));
    EXPECT_EQ(moved, 3u);
    EXPECT_TRUE(ReadFile(&handle, buffer, 2, &moved, nullptr));
    EXPECT_EQ(moved, 2u);
    handle.result = 0;
    EXPECT_FALSE(ReadFile(&handle, buffer, 8, &moved, nullptr));
    EXPECT_TRUE(CloseHandle(&handle));
    // The handle lives on the stack and CloseOp only counts, so it can still be read after
    // closing.
    EXPECT_EQ(handle.closes, 1);
}

TEST(Files, InvalidHandlesMoveNothing) {
    char buffer[4] = {};
    // Starts away from zero, so that the 0 expected below must have been written by the failing
    // call.
    DWORD moved = 7;
    EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, buffer, 4, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(ReadFile(nullptr, buffer, 4, &moved, nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Files, FileExistsSeesFilesDirectoriesAndDanglingLinks) {
    namespace fs = std::filesystem;
    const ScopedCurrentDirectory current;
    const fs::path& directory = current.Path();
    fs::create_directories(directory / "Sales.dir");
    std::ofstream(directory / "Sales.txt") << "x";
    // The target is never created, so the name is found only if the link itself is looked at and
    // not followed.
    fs::create_symlink(directory / "nowhere", directory / "dangling");
    EXPECT_TRUE(FileExists("Sales.txt"));
    EXPECT_TRUE(FileExists("Sales.dir"));
    EXPECT_TRUE(FileExists("dangling"));
    EXPECT_FALSE(FileExists("Absent.txt"));
    EXPECT_FALSE(FileExists(""));
}
