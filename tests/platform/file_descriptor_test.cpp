/*
 * Checks who closes a descriptor as it moves between FileDescriptor objects, is replaced or is
 * released, by asking the kernel whether the raw number is still open.
 */
#include "platform/system/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpen(int descriptor) {
    // F_GETFD only reads flags, and fails on a number that is not open.
    return fcntl(descriptor, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesOnceWhateverOwnsItLast) {
    int raw = -1;
    {
        FileDescriptor first(open("/dev/null", O_RDONLY | O_CLOEXEC));
        raw = first.Get();
        ASSERT_TRUE(first.Valid());
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), raw);
        FileDescriptor third;
        third = std::move(second);
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
}

TEST(FileDescriptor, ResetClosesTheOldAndReleaseKeepsItOpen) {
    FileDescriptor held(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int old = held.Get();
    held.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // The new file is opened before Reset runs, while the old one still holds its number, so the
    // two must differ.
    ASSERT_NE(held.Get(), old);
    EXPECT_FALSE(IsOpen(old));
    const int kept = held.Release();
    EXPECT_FALSE(held.Valid());
    EXPECT_TRUE(IsOpen(kept));
    close(kept);
}

}  // namespace
