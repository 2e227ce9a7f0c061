#include "base/log/pack_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace ovra::log::detail {
namespace {

using A = StaticPackAllocator;

TEST(PackAllocatorTest, BlockPlacementBySize) {
    struct Case {
        unsigned long size;
        bool fromPack;
    };
    const Case cases[] = {
        {0, true}, {1, true}, {8, true}, {65520, true}, {65521, false}, {1 << 20, false},
    };
    for (const Case& c : cases) {
        void* p = A::Allocate(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.size;
        EXPECT_EQ(A::PackOf(p) != nullptr, c.fromPack) << c.size;
        if (c.size) std::fill_n(static_cast<unsigned char*>(p), c.size, 0xAB);
        A::Deallocate(p);
    }
}

TEST(PackAllocatorTest, ConsecutiveBlocksAreAdjacentAndCounted) {
    void* a = A::Allocate(20);  // block of 32 bytes with its header
    void* b = A::Allocate(0);
    const void* pack = A::PackOf(a);
    if (A::PackOf(b) == pack) {
        EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 32);
        const int64_t count = A::PackRefCount(pack);
        A::Deallocate(b);
        EXPECT_EQ(A::PackRefCount(pack), count - 1);
    } else {
        A::Deallocate(b);
    }
    A::Deallocate(a);
}

TEST(PackAllocatorTest, FullPackMovesOnAndDiesWithItsLastBlock) {
    // Four blocks of 65528 bytes fill a pack but for 24 bytes, so the fifth never fits
    // behind them.
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(A::Allocate(65520));
    const void* second = A::PackOf(blocks.back());
    const void* first = A::PackOf(blocks[0]);
    int inFirst = 0;
    for (void* b : blocks) inFirst += A::PackOf(b) == first;
    ASSERT_NE(first, second);
    ASSERT_LE(inFirst, 4);

    // The first pack is no longer current: it holds one reference per live block.
    EXPECT_EQ(A::CurrentPack(), second);
    if (inFirst == 4) {
        EXPECT_EQ(A::PackRefCount(first), 4);
        for (int i = 0; i < 3; ++i) A::Deallocate(blocks[i]);
        EXPECT_EQ(A::PackRefCount(first), 1);
        A::Deallocate(blocks[3]);
    } else {
        for (int i = 0; i < 4; ++i) A::Deallocate(blocks[i]);
    }
    // The current pack keeps its own reference besides the block's.
    EXPECT_GE(A::PackRefCount(second), 2);
    A::Deallocate(blocks[4]);
    EXPECT_GE(A::PackRefCount(second), 1);
}

TEST(PackAllocatorTest, AtMostEightFreePacksAreKept) {
    A::Cleanup();
    // 48 blocks of 65528 bytes span at least 11 packs; all but the current one and the
    // one that may hold other live blocks empty out when the blocks are freed.
    std::vector<void*> blocks;
    std::set<const void*> packs;
    for (int i = 0; i < 48; ++i) {
        blocks.push_back(A::Allocate(65520));
        packs.insert(A::PackOf(blocks.back()));
    }
    ASSERT_GE(packs.size(), 11u);
    for (void* b : blocks) A::Deallocate(b);
    EXPECT_EQ(A::Cleanup(), A::kCachedPacks);
    EXPECT_EQ(A::Cleanup(), 0u);
}

TEST(PackAllocatorTest, FreeingOnManyThreadsKeepsCountsExact) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    std::vector<std::vector<void*>> perThread(kThreads);
    std::mt19937 rng(7);
    std::vector<void*> all;
    for (int i = 0; i < kThreads * kPerThread; ++i) all.push_back(A::Allocate(rng() % 200));
    const void* current = A::CurrentPack();
    std::shuffle(all.begin(), all.end(), rng);
    for (size_t i = 0; i < all.size(); ++i) perThread[i % kThreads].push_back(all[i]);

    // Keep one block of the current pack to check its count afterwards.
    void* witness = A::Allocate(8);
    ASSERT_EQ(A::PackOf(witness), current);
    const int64_t before = A::PackRefCount(current);
    int64_t ours = 0;
    for (void* p : all) ours += A::PackOf(p) == current;

    std::vector<std::thread> threads;
    for (auto& list : perThread) {
        threads.emplace_back([&list] {
            for (void* p : list) A::Deallocate(p);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(A::PackRefCount(current), before - ours);
    A::Deallocate(witness);
}

// Runs on a thread that keeps no block yet, so the block comes from the current pack.
void LentRoomOfAPackBlock() {
    constexpr unsigned long kOwn = 40;
    constexpr unsigned long kRoom = 64;  // 15 characters and the terminating zero
    void* block = A::AllocateWithRoom(kOwn, kRoom);
    ASSERT_NE(block, nullptr);
    void* room = A::RoomOf(block, kOwn);
    const void* pack = A::PackOf(block);
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(A::PackOf(room), pack);
    std::fill_n(static_cast<unsigned char*>(block), kOwn, 0xAB);
    const int64_t count = A::PackRefCount(pack);
    {
        A::LendRoom(room, kRoom);
        LogString taken(15, L'x');
        LogString own(15, L'y');  // the offer serves one string only
        EXPECT_EQ(static_cast<void*>(taken.data()), room);
        EXPECT_NE(static_cast<void*>(own.data()), room);
        EXPECT_EQ(taken, LogString(15, L'x'));
        EXPECT_EQ(own, LogString(15, L'y'));
        // A string that no longer fits leaves the room for storage of its own.
        taken.append(L"z");
        EXPECT_NE(static_cast<void*>(taken.data()), room);
    }
    // A string too large for the room does not take it; the offer is then withdrawn.
    A::LendRoom(room, kRoom);
    {
        LogString large(16, L'z');
        EXPECT_NE(static_cast<void*>(large.data()), room);
    }
    A::WithdrawRoom();
    {
        LogString later(15, L'w');
        EXPECT_NE(static_cast<void*>(later.data()), room);
    }
    // Freeing the room freed nothing: the block alone holds its reference.
    EXPECT_EQ(A::PackRefCount(pack), count);
    EXPECT_EQ(std::count(static_cast<unsigned char*>(block),
                         static_cast<unsigned char*>(block) + kOwn, 0xAB),
              static_cast<std::ptrdiff_t>(kOwn));
    A::Deallocate(block);
    EXPECT_EQ(A::PackRefCount(pack), count - 1);

    // Together beyond a pack block: no room.
    EXPECT_EQ(A::AllocateWithRoom(kOwn, 65536), nullptr);
}

// The room of a pack block, looked at on a thread of its own: the thread that runs the
// tests may keep heap blocks from earlier logging (as the line below leaves one), and
// AllocateWithRoom serves those first.
TEST(PackAllocatorTest, LentRoomServesOneStringAndGoesWithItsBlock) {
    A::Recycle(A::AllocateWithRoom(40, 64));
    std::thread(LentRoomOfAPackBlock).join();
}

TEST(PackAllocatorTest, AThreadKeepsBlocksOfItsOwnAndNoPack) {
    std::thread([] {
        void* first = A::AllocateWithRoom(200, 240);  // nothing kept yet: from the pack
        const void* pack = A::PackOf(first);
        ASSERT_NE(pack, nullptr);
        const int64_t count = A::PackRefCount(pack);
        A::Recycle(first);
        EXPECT_EQ(A::PackRefCount(pack), count - 1);  // the pack has its block back

        void* kept = A::AllocateWithRoom(200, 240);  // the block kept in its place
        EXPECT_EQ(A::PackOf(kept), nullptr);
        EXPECT_EQ(A::PackRefCount(pack), count - 1);
        std::fill_n(static_cast<unsigned char*>(kept), 200, 0xAB);
        A::Recycle(kept);
        void* again = A::AllocateWithRoom(200, 240);
        EXPECT_EQ(again, kept);
        // Several at once, and one too large to keep.
        void* second = A::AllocateWithRoom(200, 240);
        void* large = A::AllocateWithRoom(200, A::kKeptBlockSize);
        EXPECT_NE(second, again);
        EXPECT_NE(A::PackOf(large), nullptr);
        A::Recycle(large);
        A::Recycle(second);
        A::Recycle(again);
    }).join();  // the kept blocks go with the thread
}

TEST(PackAllocatorTest, PooledStringKeepsThreeCharactersInline) {
    LogString s(L"abc");
    EXPECT_EQ(s.capacity(), 3u);
    s.push_back(L'd');
    ASSERT_GT(s.capacity(), 3u);
    EXPECT_NE(A::PackOf(s.data()), nullptr);
    EXPECT_EQ(s, L"abcd");
}

TEST(PackAllocatorTest, LogStringAllocatorWritesIntoTheString) {
    LogString s;
    {
        LogStringAllocator out(s);
        ovra::detail::WriteText(out, L"hello", 5);
        ovra::detail::AppendText(out, L", world", 7);
        EXPECT_EQ(s.size(), 12u);
    }
    EXPECT_EQ(s, L"hello, world");
}

}  // namespace
}  // namespace ovra::log::detail
