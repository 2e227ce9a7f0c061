/*
 * Exercises the shared-memory cache blocks on real segments, each under a key from UniqueKey. A
 * data segment begins with an 8-byte length, and the channels must trust it only as far as it fits
 * the memory that can be touched. The tests therefore write a good segment with CreateSegment,
 * overwrite its length through StoreLength or a second mapping, and expect both channels to refuse
 * it. Others cover reading from a forked process, the header segment, the key helpers and the
 * moves of SharedData.
 */
#include "base/process/ipc_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "base/process/process_test_support.h"
#include "base/text/exception.h"

namespace ovra::ipc_cache {
namespace {

using ovra::testing::ErrorOf;

// Keys no other test program uses.
std::wstring UniqueKey() {
    // The process id separates programs running at once, the random salt separates runs that get
    // the same id again, and the counter separates calls within one run.
    static std::atomic<int> counter{0};
    static const unsigned salt = std::random_device()();
    return L"ovra_test.ipc_cache." + std::to_wstring(::getpid()) + L"_" + std::to_wstring(salt) +
           L"_" + std::to_wstring(++counter);
}

std::string ReadAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only the first 8 bytes change. The data stays intact, so storing the right length again makes
// the segment readable.
void StoreLength(SharedMemory& segment, std::uint64_t length) {
    std::memcpy(segment.Ptr(), &length, sizeof(length));
}

TEST(IpcCacheTest, ASegmentWrittenHereIsReadInAnotherProcess) {
    const std::wstring key = UniqueKey();
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would stop after "hello".
    const std::string bytes("hello\0world", 11);
    auto segment = CreateSegment(key, bytes.data(), bytes.size());
    ASSERT_EQ(segment->Size(), bytes.size() + 8);
    std::uint64_t stored = 0;
    std::memcpy(&stored, segment->Ptr(), sizeof(stored));
    EXPECT_EQ(stored, bytes.size());

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The exit code tells the parent what went wrong: 1 for an exception, 2 for different
        // bytes, 3 for bytes past the stored length. The child leaves through _exit, so the
        // destructor of the inherited `segment` does not run there.
        int code = 1;
        try {
            SharedMemory found(SharedMemoryMode::Open, key, SharedMemoryAccess::ReadOnly, 0);
            auto in = OpenReadChannel(found);
            code = ReadAll(*in) == bytes ? 0 : 2;
            // Nothing beyond the stored length.
            if (code == 0 && in->peek() != std::char_traits<char>::eof()) code = 3;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal, for instance by a fault while reading, fails here and has no
    // exit code to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(IpcCacheTest, WriteChannelFillsTheStoredLengthAndNoMore) {
    auto segment = CreateSegment(UniqueKey(), "aaaaa", 5);
    {
        auto out = OpenWriteChannel(*segment);
        *out << "xyz";
        // The stream buffers its output, so the bytes reach the segment, and a lack of room shows,
        // at the flush.
        out->flush();
        EXPECT_TRUE(out->good());
        *out << "1234";
        out->flush();
        // Three of the five bytes are used, so only "12" of "1234" fits. The stream fails, yet
        // those two bytes are in the segment.
        EXPECT_FALSE(out->good());
    }
    EXPECT_EQ(ReadAll(*OpenReadChannel(*segment)), "xyz12");
}

TEST(IpcCacheTest, ASecondSegmentOfALiveKeyIsRefusedWithItsSize) {
    const std::wstring key = UniqueKey();
    auto first = CreateSegment(key, "12345", 5);
    // The message reports the whole segment: 10 data bytes plus the 8 of the length.
    EXPECT_EQ(ErrorOf([&] { CreateSegment(key, "1234567890", 10); }),
              L"Не удалось создать сегмент разделяемой памяти с ключем \"" + key +
                  L"\" размером 18 байт.");
    // The first one is untouched.
    EXPECT_EQ(ReadAll(*OpenReadChannel(*first)), "12345");
}

TEST(IpcCacheTest, CorruptStoredLengthIsRefusedBeforeAnyAccess) {
    const std::wstring key = UniqueKey();
    auto segment = CreateSegment(key, "12345", 5);
    // Five data bytes are available, so 6 is the smallest wrong length. The last two would slip
    // past a check that added 8 to them: in 64 bits the sums wrap to 7 and 0. The channels
    // subtract 8 from the segment size instead.
    for (const std::uint64_t length :
         {std::uint64_t{6}, std::uint64_t{1} << 40, std::numeric_limits<std::uint64_t>::max(),
          std::numeric_limits<std::uint64_t>::max() - 7}) {
        StoreLength(*segment, length);
        EXPECT_NE(ErrorOf([&] { OpenReadChannel(*segment); }), L"") << length;
        EXPECT_NE(ErrorOf([&] { OpenWriteChannel(*segment); }), L"") << length;
    }
    StoreLength(*segment, 5);
    EXPECT_EQ(ReadAll(*OpenReadChannel(*segment)), "12345");

    // Too short even for the length.
    SharedMemory tiny(SharedMemoryMode::Create, UniqueKey(), SharedMemoryAccess::ReadWrite, 4);
    // With 4 usable bytes the length itself cannot be read, and 4 - 8 would wrap to a huge limit,
    // so the size has to be tested first.
    EXPECT_NE(ErrorOf([&] { OpenReadChannel(tiny); }), L"");
}

// Another holder enlarges the segment and stores a length that fits the new size: this
// mapping still covers only the old size, and reading past it would crash the process.
TEST(IpcCacheTest, ALengthBeyondTheMappingIsRefusedAfterAPeerEnlargedTheSegment) {
    const std::wstring key = UniqueKey();
    auto segment = CreateSegment(key, "12345", 5);
    // The system name carries the namespace word, if one is set; shm_open wants a leading slash.
    const std::string object = "/" + detail::SharedMemorySystemName(key);
    const int peer = ::shm_open(object.c_str(), O_RDWR, 0);
    ASSERT_GE(peer, 0);
    constexpr std::size_t kEnlarged = 1 << 20;
    ASSERT_EQ(::ftruncate(peer, kEnlarged), 0);
    void* peerView = ::mmap(nullptr, kEnlarged, PROT_READ | PROT_WRITE, MAP_SHARED, peer, 0);
    ASSERT_NE(peerView, MAP_FAILED);
    // 1048568 bytes of data fit the enlarged object exactly, so a check against the current size
    // alone would accept them. The mapping made for 13 bytes is the smaller limit and must decide.
    const std::uint64_t length = kEnlarged - 8;
    std::memcpy(peerView, &length, sizeof(length));

    EXPECT_NE(ErrorOf([&] { OpenReadChannel(*segment); }), L"");
    EXPECT_NE(ErrorOf([&] { OpenWriteChannel(*segment); }), L"");
    ::munmap(peerView, kEnlarged);
    ::close(peer);
}

TEST(IpcCacheTest, HeaderSizeWordIsResetOnEveryOpening) {
    const std::wstring key = UniqueKey();
    SharedMemory header = CreateHeader(key);
    EXPECT_EQ(header.Name(), L"header_" + key);
    EXPECT_EQ(header.Size(), 1048580u);
    const std::uint32_t garbage = 7;
    std::memcpy(header.Ptr(), &garbage, sizeof(garbage));

    SharedMemory again = CreateHeader(key);
    std::uint32_t word = 0;
    // Read through the first mapping, although the second opening wrote the word: both see the
    // same memory.
    std::memcpy(&word, header.Ptr(), sizeof(word));
    EXPECT_EQ(word, 1048576u);
}

TEST(IpcCacheTest, HeaderOverASmallerSegmentOfItsKeyIsRefused) {
    const std::wstring key = UniqueKey();
    // Two bytes cannot hold even the 4-byte size word, so the refusal must come before that word
    // is written.
    SharedMemory planted(SharedMemoryMode::Create, L"header_" + key, SharedMemoryAccess::ReadWrite,
                         2);
    EXPECT_NE(ErrorOf([&] { CreateHeader(key); }), L"");
}

TEST(IpcCacheTest, PrefixAndKeyEscaping) {
    EXPECT_EQ(GlobalCachePrefix(), L"");
    SetGlobalCachePrefix(L"cache/");
    EXPECT_EQ(GlobalCachePrefix(), L"cache/");
    // The prefix is shared by the whole process; the reset keeps it from leaking into later tests.
    SetGlobalCachePrefix(L"");

    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a\\b/c", L"a_b_c"}, {L"plain", L"plain"}, {L"//", L"__"}, {L"", L""}};
    for (const auto& [key, expected] : cases) EXPECT_EQ(EscapeKey(key), expected) << key;
}

TEST(IpcCacheTest, SharedDataMovesHandOverTheSegment) {
    auto segment = CreateSegment(UniqueKey(), "abc", 3);
    SharedMemory* raw = segment.get();
    // The pointer comes from `raw` because the arguments may be evaluated in any order, and
    // `segment` could already be empty.
    SharedData a(raw->Ptr(), 3, std::move(segment));
    SharedData b(std::move(a));
    EXPECT_EQ(b.Segment(), raw);
    EXPECT_EQ(a.Segment(), nullptr);
    // The move copies pointer and size but leaves no segment behind, so a moved-from object still
    // reports 3 bytes it no longer owns.
    EXPECT_EQ(a.Size(), 3u);

    SharedData c;
    EXPECT_EQ(c.Data(), nullptr);
    c = std::move(b);
    EXPECT_EQ(c.Segment(), raw);
    // Assignment swaps the segments, so `b` receives the null one that `c` held.
    EXPECT_EQ(b.Segment(), nullptr);
    SharedData& same = c;
    c = std::move(same);  // move to itself
    EXPECT_EQ(c.Segment(), raw);
}

}  // namespace
}  // namespace ovra::ipc_cache
