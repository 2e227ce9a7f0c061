#include "rpc/memory_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ovra::rpc {
namespace {

TEST(MemoryBufferTest, SmallBuffersLiveInTheHeap) {
    MemoryBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.Resize(4);
    EXPECT_EQ(buffer.Size(), 4u);
    EXPECT_FALSE(buffer.IsMapped());
    std::memcpy(buffer.Data(), "abc", 4);
    buffer.Resize(100);
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "abc");
}

TEST(MemoryBufferTest, LargeBuffersMoveToAnUnlinkedFileAndStayThere) {
    MemoryBuffer buffer;
    buffer.Resize(MemoryBuffer::kMaxHeapSize);
    EXPECT_FALSE(buffer.IsMapped());
    std::memcpy(buffer.Data(), "head", 5);
    static_cast<char*>(buffer.Data())[MemoryBuffer::kMaxHeapSize - 1] = 'z';

    buffer.Resize(MemoryBuffer::kMaxHeapSize + 1);
    ASSERT_TRUE(buffer.IsMapped());
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "head");
    EXPECT_EQ(static_cast<const char*>(buffer.Data())[MemoryBuffer::kMaxHeapSize - 1], 'z');

    buffer.Resize(2 * MemoryBuffer::kMaxHeapSize);
    static_cast<char*>(buffer.Data())[2 * MemoryBuffer::kMaxHeapSize - 1] = 'y';
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "head");

    buffer.Resize(16);
    EXPECT_TRUE(buffer.IsMapped());
    EXPECT_EQ(buffer.Size(), 16u);
    EXPECT_STREQ(static_cast<const char*>(buffer.Data()), "head");
}

}  // namespace
}  // namespace ovra::rpc
