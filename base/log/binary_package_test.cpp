/*
 * Exercises binary packages with real files, locks and processes. Where a sink is used, the order
 * is the point: the sink holds its package's lock while it lives, so a test must destroy it before
 * a source can take the package, and the source's own destruction then deletes the file. The
 * damage tests go around the sink and write bytes straight to a file, with frames built by hand so
 * that a length can be wrong. What the reader returns is reduced to message texts and compared
 * with a fixed list or with the result of a slow, simple search.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "base/datetime/date_time_delta.h"
#include "base/files/test_temp_folder.h"
#include "base/log/binary_file_sink.h"
#include "base/log/binary_file_source.h"
#include "base/log/binary_package_names.h"
#include "base/log/log_record_binary_form.h"
#include "base/process/named_mutex.h"
#include "base/serialization/memory_stream.h"
#include "base/text/exception.h"

namespace ovra::log {
namespace {

namespace fs = boost::filesystem;

LogRecord Record(const std::wstring& message) {
    LogRecord record = LogRecord::CreateEmpty();
    record.SetMessage(message);
    record.SetTimestamp(LogTimestamp::Now());
    return record;
}

// The length is given apart from the payload so that a test can state a wrong one. It is written
// lowest byte first: 6 becomes 06 followed by seven zero bytes.
std::string Frame(const std::string& payload, uint64_t length) {
    std::string frame;
    for (int i = 0; i < 8; ++i) frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    return frame + payload;
}

// A correct frame: the record is encoded first, because its length has to stand before it.
std::string Frame(const std::wstring& message) {
    bs::MemoryStream out(64);
    detail::WriteLogRecord(out, Record(message), true);
    const std::string payload = out.Release();
    return Frame(payload, payload.size());
}

std::vector<std::wstring> Messages(const std::vector<LogRecord>& records) {
    std::vector<std::wstring> messages;
    for (const LogRecord& r : records)
        messages.emplace_back(r.Message().data(), r.Message().size());
    return messages;
}

std::size_t CountFiles(const fs::path& folder) {
    // Counts every entry of the folder, whether it is a package or not.
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST(BinaryPackageNamesTest, FileNamesStateTheirCreationTime) {
    DateTime sharp(2024, 5, 1, 10, 15, 30);
    DateTime later = sharp;
    later.SetMillisecond(250);
    // A whole second is written without a fraction, while 250 ms adds ".250"; the counter follows
    // the last dash in both forms.
    EXPECT_EQ(detail::PackageFileName(sharp, 0), L"2024-05-01T101530-0.logpack2");
    EXPECT_EQ(detail::PackageFileName(later, 3), L"2024-05-01T101530.250-3.logpack2");
    EXPECT_EQ(detail::PackageCreationTime(L"/x/2024-05-01T101530.250-3.logpack2"), later);
    // Neither name states a time: the dash in "notes-1" comes too early, and "plain" has none.
    EXPECT_FALSE(detail::PackageCreationTime(L"/x/notes-1.logpack2").IsValid());
    EXPECT_FALSE(detail::PackageCreationTime(L"/x/plain.logpack2").IsValid());
}

TEST(BinaryPackageNamesTest, PathsAreNormalizedAndLocksNeverShared) {
    EXPECT_EQ(detail::NormalizePackagePath("/a/./b/../c/x.logpack2"), fs::path("/a/c/x.logpack2"));
    EXPECT_EQ(detail::NormalizePackagePath("a/b/.."), fs::path("a"));
    // The pairs are close on purpose: {1, 2} and {2, 1} are swapped, and {12, 3} and {1, 23} have
    // the same decimal digits when written without a separator.
    const detail::FolderIdentity folders[] = {{1, 2}, {2, 1}, {1, 3}, {12, 3}, {1, 23}};
    const fs::path files[] = {"1-0.logpack2", "1-1.logpack2", "1-0.logpack", "a_b", "a%2Fb"};
    std::set<std::wstring> names;
    for (const detail::FolderIdentity& folder : folders) {
        names.insert(detail::PackageFolderLockName(folder));
        for (const fs::path& file : files) names.insert(detail::PackageLockName(folder, file));
    }
    // The set drops equal names, so one shared name would lower the count: 5 folders with 1 folder
    // lock and 5 package locks each make 30.
    EXPECT_EQ(names.size(), std::size(folders) * (1 + std::size(files)));
    for (const std::wstring& name : names) {
        // A slash could not stand in the name of a lock file, and the length has to stay bounded
        // however long the file's name is.
        EXPECT_EQ(name.find_first_of(L"/_"), std::wstring::npos) << name;
        EXPECT_LE(name.size(), 100u) << name;
    }
}

// The lock objects (lock files, semaphores) of the folder and its packages that are there.
std::vector<std::string> PackageLockObjects(const fs::path& folder) {
    const std::wstring folderLock =
        detail::PackageFolderLockName(detail::IdentifyFolder(folder).value());
    // The search from index 9 passes over the dash after "logpack2" and finds the one after
    // "folder", so what remains is "-<device>-<inode>", the part that folder and package locks
    // share.
    const std::wstring identity = folderLock.substr(folderLock.find(L'-', 9));
    // Copying character by character is enough here, as the text holds only hexadecimal digits and
    // dashes.
    const std::string mark(identity.begin(), identity.end());
    // In a package lock's name the identity is followed by a dash, in a folder lock's name it may
    // stand at the end. Asking for one of the two keeps "-1-2" from matching a lock of "-1-23".
    auto ours = [&mark](const std::string& name) {
        return name.find(mark + "-") != std::string::npos ||
               (name.size() >= mark.size() &&
                name.compare(name.size() - mark.size(), mark.size(), mark) == 0);
    };
    std::vector<std::string> found;
    // A directory that cannot be opened gives an end iterator, so it simply adds no names.
    boost::system::error_code ignored;
    for (fs::directory_iterator it(ovra::detail::MutexLockFolder(), ignored), end; it != end;
         it.increment(ignored)) {
        const std::string name = it->path().filename().string();
        if (ours(name)) found.push_back(name);
    }
    // Linux keeps named POSIX semaphores here as files.
    for (fs::directory_iterator it("/dev/shm", ignored), end; it != end; it.increment(ignored)) {
        const std::string name = it->path().filename().string();
        if (ours(name)) found.push_back(name);
    }
    return found;
}

// A package being written is safe from readers that name its folder another way: through a
// link, relatively, or with "." and "..".
TEST(BinaryPackageTest, EveryPathToAFolderMeetsTheSameLocks) {
    test::TempFolder dir;
    const fs::path folder = dir / "packs";
    auto sink = BinaryFileSink::CreateNewInFolder(folder);
    ASSERT_TRUE(sink->IsValid());
    sink->Send(Record(L"one"));
    const fs::path link = dir / "link";
    fs::create_directory_symlink(folder, link);
    // One folder by four routes: a symbolic link, a path relative to the working directory, and
    // two spellings with dots.
    const fs::path aliases[] = {link, folder.lexically_relative(fs::current_path()),
                                dir / "packs/../packs/.", dir.path() / "." / "packs"};
    for (const fs::path& alias : aliases) {
        SCOPED_TRACE(alias.string());
        EXPECT_FALSE(BinaryFileSource::OpenFreeInFolder(alias));
        DeleteBinaryPackages(alias);
        EXPECT_FALSE(BinaryFileSink::DeleteOldInFolder(alias, TimeDelta(1), 10));
        // Naming the file directly skips the folder search, so the package's own lock has to
        // refuse. A source that was refused opened nothing, and its destructor therefore deletes
        // nothing.
        EXPECT_FALSE(BinaryFileSource(alias / sink->Path().filename()).IsValid());
        EXPECT_TRUE(fs::exists(sink->Path()));
    }
    // Ends the writing and releases the lock; from here the link must lead to the package just as
    // the real path does.
    sink.reset();
    auto source = BinaryFileSource::OpenFreeInFolder(link);
    ASSERT_TRUE(source);
    EXPECT_EQ(Messages(source->ReadAll()), std::vector<std::wstring>{L"one"});
}

// Folder paths far longer than a lock file's name may be still get working packages.
TEST(BinaryPackageTest, FoldersOfAnyPathLengthWork) {
    test::TempFolder dir;
    for (const std::size_t length : {213u, 228u, 253u, 600u, 3000u}) {
        SCOPED_TRACE(length);
        fs::path folder = dir.path();
        while (folder.string().size() + 101 < length) folder /= std::string(100, 'd');
        // The loop above adds 101 characters at a time, a slash and 100 letters, and this last
        // element fills the rest. With a temporary folder of 30 characters and a length of 213,
        // one step gives 131 and 81 letters remain. No added element exceeds 100 characters, so
        // only the whole path is long.
        folder /= std::string(length - folder.string().size() - 1, 'e');
        // Without an exact length the chosen sizes would not test what they are meant to.
        ASSERT_EQ(folder.string().size(), length);
        auto sink = BinaryFileSink::CreateNewInFolder(folder);
        ASSERT_TRUE(sink->IsValid());
        sink->Send(Record(L"far"));
        sink.reset();
        auto source = BinaryFileSource::OpenFreeInFolder(folder);
        ASSERT_TRUE(source);
        EXPECT_EQ(Messages(source->ReadAll()), std::vector<std::wstring>{L"far"});
    }
}

// Each package's lock goes with the package: nothing piles up in the lock folder or in
// "/dev/shm" until the next program start.
TEST(BinaryPackageTest, ClosedPackagesLeaveNoLockObjects) {
    test::TempFolder dir;
    const fs::path folder = dir / "packs";
    // Each sink ends with its round, so three finished packages are left for the sources below.
    for (int i = 0; i < 3; ++i) {
        auto sink = BinaryFileSink::CreateNewInFolder(folder);
        ASSERT_TRUE(sink->IsValid());
        sink->Send(Record(L"x"));
        // Shows that the helper does find locks that exist; otherwise the empty result at the end
        // would prove nothing.
        EXPECT_FALSE(PackageLockObjects(folder).empty()) << "held while written";
    }
    while (auto source = BinaryFileSource::OpenFreeInFolder(folder)) source->ReadAll();
    // The returned sink is destroyed at the end of this statement and leaves an empty, finished
    // package for the deletion below.
    BinaryFileSink::CreateNewInFolder(folder);
    DeleteBinaryPackages(folder);
    // Comparing with an empty list, rather than asking for emptiness, makes a failure print the
    // names left over.
    EXPECT_EQ(PackageLockObjects(folder), std::vector<std::string>{});
}

// Another process keeps the folder's lock: the sink's creation gives up after its wait.
TEST(BinaryPackageTest, CreateNewInFolderGivesUpOnAFolderHeldTooLong) {
    test::TempFolder dir;
    const fs::path folder = dir.MakeDir("packs");
    // Through this pipe the child tells that it has the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        try {
            NamedMutex held = detail::LockPackageFolder(folder, std::chrono::seconds(5));
            (void)!::write(ready[1], "y", 1);
            ::sleep(30);
        } catch (...) {
        }
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child's byte arrives. Without it the parent could reach the folder's lock
    // first and create its sink with no wait at all.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    std::wstring error;
    try {
        BinaryFileSink::CreateNewInFolder(folder, std::chrono::milliseconds(200));
    } catch (const Exception& e) {
        error = e.ErrorMessage();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The text tells a wait that ran out from the other error of LockPackageFolder, a folder that
    // cannot be opened.
    EXPECT_NE(error.find(L"Не удалось занять папку пакетов логов"), std::wstring::npos) << error;
    // Far above the 200 ms asked for, to allow for a slow machine, yet well below the 30 s the
    // child sleeps and the default wait lasts.
    EXPECT_LT(waited, std::chrono::seconds(5));
    // The attempt must fail before any package file is made.
    EXPECT_TRUE(fs::is_empty(folder));
    // Once the holder is gone the folder is free again.
    EXPECT_TRUE(BinaryFileSink::CreateNewInFolder(folder, std::chrono::seconds(5))->IsValid());
}

TEST(BinaryPackageTest, AHeldPackageIsNeitherTakenNorDeleted) {
    test::TempFolder dir;
    const fs::path folder = dir / "packs";
    auto sink = BinaryFileSink::CreateNewInFolder(folder);
    ASSERT_TRUE(sink->IsValid());
    // Created while the first sink is still open, so it has to get a name of its own.
    auto second = BinaryFileSink::CreateNewInFolder(folder);
    ASSERT_TRUE(second->IsValid());
    EXPECT_NE(sink->Path(), second->Path());
    sink->Send(Record(L"one"));
    sink->Send(Record(L"two"));

    second.reset();  // an empty package, finished
    // With no limit given, the deletion tries both packages and may remove only the finished one.
    DeleteBinaryPackages(folder);
    EXPECT_EQ(CountFiles(folder), 1u);
    EXPECT_FALSE(BinaryFileSink::DeleteOldInFolder(folder, TimeDelta(1), 10));
    EXPECT_FALSE(BinaryFileSource::OpenFreeInFolder(folder));
    EXPECT_FALSE(BinaryFileSource(sink->Path()).IsValid());

    // A copy, because Path() returns a reference into the sink that the next statement destroys.
    const fs::path path = sink->Path();
    sink.reset();
    auto source = BinaryFileSource::OpenFreeInFolder(folder);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Path(), path);
    EXPECT_FALSE(BinaryFileSource::OpenFreeInFolder(folder));  // taken once only
    // Asking for 0 records must not move the stream; the next read still starts at "one".
    EXPECT_TRUE(source->Read(0).empty());
    EXPECT_EQ(Messages(source->Read(1)), std::vector<std::wstring>{L"one"});
    // Deletion depends on the file having been opened, not on how far it was read, so "two" goes
    // with it.
    source.reset();  // read in part, gone whole
    EXPECT_EQ(CountFiles(folder), 0u);
}

// Damage costs the damaged records only: the reading resumes at the next whole frame.
TEST(BinaryPackageTest, DamagedFrames) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::wstring> expected;
    };
    const std::string good = Frame(L"a") + Frame(L"b") + Frame(L"c");
    const std::string more = Frame(L"d") + Frame(L"e");
    // The wrong lengths cover each way to be refused: 0, 10485760, which is one more than
    // kMaxLogPackFrame, and 4000, which is allowed but runs past the end. A tail of 3 bytes is too
    // short for a length and is treated as 0. In the last two cases the length is right (6, and 9
    // + 24 = 33) and only the record is bad, so the reader steps over that frame without a search.
    const Case cases[] = {
        {"zero length skipped", good + Frame("", 0) + more, {L"a", L"b", L"c", L"d", L"e"}},
        {"huge length skipped",
         good + Frame("xx", 10485760) + more,
         {L"a", L"b", L"c", L"d", L"e"}},
        {"length beyond the end skipped",
         good + Frame("xyz", 4000) + more,
         {L"a", L"b", L"c", L"d", L"e"}},
        {"garbage between frames skipped",
         good + std::string(300, '\x7F') + more,
         {L"a", L"b", L"c", L"d", L"e"}},
        {"cut frame ends", good + Frame(L"d").substr(0, 20), {L"a", L"b", L"c"}},
        {"cut length ends", good + std::string(3, '\1'), {L"a", L"b", L"c"}},
        {"damaged record skipped",
         Frame(L"a") + Frame(std::string("\x05\x00\x00\x00zz", 6), 6) + Frame(L"c"),
         {L"a", L"c"}},
        {"undecodable date skipped",
         Frame(L"a") +
             Frame(std::string("\0\0\0\0\x01\xFF\xFF\x0D\x20", 9) + std::string(24, '\0'), 33) +
             Frame(L"c"),
         {L"a", L"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        const fs::path file = dir.Write("2024-05-01T101530-0.logpack2", c.bytes);
        {
            // The source lives in a block of its own so that its destructor has deleted the file
            // before the check below.
            BinaryFileSource source(file);
            ASSERT_TRUE(source.IsValid());
            EXPECT_EQ(Messages(source.ReadAll()), c.expected);
        }
        EXPECT_FALSE(fs::exists(file));
    }
}

// The messages a reader is to find in a package, by the plainest search there is: a frame
// whose length cannot be right is followed by a try of every later offset in turn, each
// candidate read and decoded on its own.
std::vector<std::wstring> PlainSearch(const std::string& bytes) {
    const uint64_t size = bytes.size();
    const auto lengthAt = [&](uint64_t at) {
        uint64_t value = 0;
        // The highest byte is last in the file, so the loop runs backwards. Callers make sure that
        // 8 bytes are there.
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    const auto plausible = [&](uint64_t at, uint64_t length) {
        // The subtraction cannot wrap, since both callers have checked that at + 8 is within the
        // size.
        return length != 0 && length <= detail::kMaxLogPackFrame && length <= size - at - 8;
    };
    // The record of a payload; only one that uses the payload up when `whole`.
    const auto decode = [&](uint64_t at, uint64_t length, bool whole) {
        try {
            bs::DataBufStream in(bytes.data() + at + 8, length, false);
            LogRecord record;
            bs::BinarySerialization<LogRecord>::ImplDeserialize(in, record, true);
            // After damage a candidate counts only when its record uses the payload to the last
            // byte, which rules out garbage that merely begins like a record. At a known frame
            // boundary, decoding is enough.
            if (!whole || in.Remaining() == 0) return record;
        } catch (...) {
        }
        return LogRecord();
    };
    std::vector<std::wstring> found;
    uint64_t at = 0;
    while (at + 8 <= size) {
        const uint64_t length = lengthAt(at);
        if (plausible(at, length)) {
            if (const LogRecord record = decode(at, length, false)) {
                found.emplace_back(record.Message().data(), record.Message().size());
            }
            // Moves on even when the record did not decode: the length was plausible, so the next
            // frame is expected right behind, as in ReadNext.
            at += 8 + length;
            continue;
        }
        const uint64_t damaged = at;
        // Begins one byte after the damaged frame's start, because a good frame may begin inside
        // the bytes that the bad length claimed.
        for (uint64_t c = damaged + 1; c + 8 <= size; ++c) {
            const uint64_t candidate = lengthAt(c);
            if (!plausible(c, candidate)) continue;
            if (const LogRecord record = decode(c, candidate, true)) {
                found.emplace_back(record.Message().data(), record.Message().size());
                // Continues behind the frame found: a candidate at 108 with a length of 50 sets
                // this to 166.
                at = c + 8 + candidate;
                break;
            }
        }
        // The position has not moved, so no later offset held a whole frame and the search is
        // over.
        if (at == damaged) break;
    }
    return found;
}

// Damage of every kind in packages of many records: the reader finds the records the plain
// search finds, no more and no fewer. Among the damage, lengths that garbage claims at every
// eighth offset (a pattern that once cost time in proportion to the claimed lengths for
// every offset), runs of zeros, random bytes, and whole frames and headers cut in.
TEST(BinaryPackageTest, AFrameFoundPastDamageIsTheOneAPlainSearchFinds) {
    std::string pattern;
    // The size is passed because the text contains zero bytes. Read at its start the group claims
    // 65536 bytes, one byte later 256 and two bytes later 1, so offsets between the groups claim
    // frames too. 2048 groups make 16 KiB.
    for (int i = 0; i < 2048; ++i) pattern += std::string("\0\0\x01\0\0\0\0\0", 8);
    // A fixed seed gives the same packages in each run, so a failing round can be repeated.
    std::mt19937 random(62);
    const auto randomBytes = [&](std::size_t count) {
        std::string bytes(count, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        return bytes;
    };
    const auto records = [&](int count, const std::wstring& stem) {
        std::string frames;
        for (int i = 0; i < count; ++i) {
            // Up to 39 added letters vary the frame sizes, so frames do not fall on a regular
            // grid.
            frames += Frame(stem + std::to_wstring(i) + std::wstring(random() % 40, L'x'));
        }
        return frames;
    };
    const struct {
        const char* name;
        std::function<std::string()> make;
    } cases[] = {
        {"a repeated claimed length after a bad first length",
         [&] { return Frame("xx", 10485760) + pattern + records(5, L"after"); }},
        {"the same pattern between good frames",
         [&] { return records(3, L"a") + pattern + records(3, L"b") + pattern; }},
        {"claimed frames whose records all run on into one run of items",
         [&] {
             // Blocks of a frame length and a message text count leading to the run, whose
             // end tag lies one byte before the end of every claimed frame.
             const uint64_t blocks = 300, run = 4000;
             // With 300 blocks the run starts at 8 + 3600 = 3608 and every claimed frame ends at
             // 3608 + 4000 + 2 = 7610. The first of the two closing zero bytes ends the run, and
             // the second is left over, so none of these records uses up its frame.
             const uint64_t runStart = 8 + 12 * blocks, frameEnd = runStart + run + 2;
             std::string bytes = Frame("", 10485760);
             const auto put = [&bytes](uint64_t value, int count) {
                 for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i));
             };
             for (uint64_t i = 0; i < blocks; ++i) {
                 const uint64_t at = bytes.size();
                 // The first block stands at 8 and claims 7610 - 8 - 8 = 7594 bytes, which ends at
                 // 7610.
                 put(frameEnd - at - 8, 8);
                 // The first block's text begins at 20, after the length and the 4 bytes of this
                 // count; 3608 - 16 - 4 = 3588 characters lead exactly to 3608.
                 put(runStart - (at + 8) - 4, 4);
             }
             return bytes + std::string(run, '\x02') + std::string(2, '\0') + records(3, L"after");
         }},
        {"zeros, random bytes and cut frames",
         [&] {
             // The zeros read as lengths of 0, the cut frame keeps its 8 length bytes and 7 of its
             // payload, and the last 3 bytes are too few for a length.
             return records(4, L"a") + std::string(5000, '\0') + records(2, L"b") +
                    randomBytes(7000) + Frame(L"cut").substr(0, 15) + records(3, L"c") +
                    std::string(3, '\x01');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.make();
        const std::vector<std::wstring> expected = PlainSearch(bytes);
        // Two empty lists would also be equal, so the case must contain something to find.
        ASSERT_FALSE(expected.empty());
        test::TempFolder dir;
        // Declared after the folder and so destroyed before it: the source deletes its file while
        // the folder still exists.
        BinaryFileSource source(dir.Write("2024-05-01T101530-0.logpack2", bytes));
        EXPECT_EQ(Messages(source.ReadAll()), expected);
    }
    // Random damage laid over good packages: bytes changed, cut out, or garbage let in.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = records(30, L"r");
        for (int hit = 0; hit < 3; ++hit) {
            // The text cannot become empty here: three hits remove at most 180 bytes, and 30
            // frames have 240 in their lengths alone.
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0:
                    // The number of bytes taken out and put in are drawn separately, so the frames
                    // behind may shift as well.
                    bytes.replace(at, 1 + random() % 40, randomBytes(1 + random() % 40));
                    break;
                case 1:
                    bytes.erase(at, 1 + random() % 60);
                    break;
                default:
                    // Puts in 1 to 64 groups of the pattern, 8 to 512 bytes, which moves
                    // everything behind them.
                    bytes.insert(at, pattern.substr(0, 8 * (1 + random() % 64)));
            }
        }
        test::TempFolder dir;
        BinaryFileSource source(dir.Write("2024-05-01T101530-0.logpack2", bytes));
        EXPECT_EQ(Messages(source.ReadAll()), PlainSearch(bytes));
    }
}

// A record too large for a reader is dropped by the sink; the records after it arrive.
TEST(BinaryPackageTest, AFrameTheReaderWouldRefuseIsNotWritten) {
    test::TempFolder dir;
    auto sink = BinaryFileSink::CreateNewInFolder(dir.path());
    sink->Send(Record(L"before"));
    // 11 << 20 is 11534336 characters, above the limit of 10485759 even at one byte for each.
    sink->Send(Record(std::wstring(11 << 20, L'x')));
    sink->Send(Record(L"after"));
    // A dropped record must leave the stream in order, or the record after it would be lost too.
    EXPECT_TRUE(sink->IsValid());
    const fs::path path = sink->Path();
    sink.reset();
    // A file this small shows that not even a part of the large record was written.
    EXPECT_LT(fs::file_size(path), 1u << 20);
    BinaryFileSource source(path);
    EXPECT_EQ(Messages(source.ReadAll()), (std::vector<std::wstring>{L"before", L"after"}));
}

TEST(BinaryPackageTest, DeleteOldTakesOnlyOldPackagesByCount) {
    test::TempFolder dir;
    for (int i = 0; i < 5; ++i) {
        dir.Write("2020-01-0" + std::to_string(i + 1) + "T101530-0.logpack2", Frame(L"x"));
    }
    dir.Write("notes-1.logpack2", Frame(L"x"));
    // Named by the current time, so it is younger than the one day asked for below.
    const fs::path fresh = dir.path() / detail::PackageFileName(DateTime::Now(), 0);
    dir.Write(fresh.filename().string(), Frame(L"x"));
    const DateTimeDelta day = DateDelta(0, 0, 1);
    // An age of zero and a count of 0 must both be refused, leaving the 5 dated, 1 undated and 1
    // fresh files.
    EXPECT_FALSE(BinaryFileSink::DeleteOldInFolder(dir.path(), DateTimeDelta(), 10));
    EXPECT_FALSE(BinaryFileSink::DeleteOldInFolder(dir.path(), day, 0));
    EXPECT_EQ(CountFiles(dir.path()), 7u);
    // Of the five old packages the count allows two, so 7 files become 5; the next call takes the
    // other three, although it may take ten.
    EXPECT_TRUE(BinaryFileSink::DeleteOldInFolder(dir.path(), day, 2));
    EXPECT_EQ(CountFiles(dir.path()), 5u);
    EXPECT_TRUE(BinaryFileSink::DeleteOldInFolder(dir.path(), day, 10));
    EXPECT_EQ(CountFiles(dir.path()), 2u);  // the fresh one and the one without a time
    EXPECT_TRUE(fs::exists(fresh));
    // This deletion goes by count alone, so here the fresh and the undated package are no longer
    // spared.
    DeleteBinaryPackages(dir.path(), 1);
    EXPECT_EQ(CountFiles(dir.path()), 1u);
    DeleteBinaryPackages(dir.path());
    EXPECT_EQ(CountFiles(dir.path()), 0u);
    // A missing folder means there is nothing to do, not an error.
    EXPECT_FALSE(BinaryFileSink::DeleteOldInFolder(dir.path() / "missing", day, 1));
    EXPECT_FALSE(BinaryFileSource::OpenFreeInFolder(dir.path() / "missing"));
}

// One process writes packages while this one takes them: every record arrives once.
TEST(BinaryPackageTest, TwoProcessesShareAFolder) {
    test::TempFolder dir;
    const fs::path folder = dir / "shared";
    constexpr int kPackages = 20;
    constexpr int kRecords = 50;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child cannot report test failures itself, so it counts invalid sinks and hands the
        // number over as its exit status.
        int failures = 0;
        for (int p = 0; p < kPackages; ++p) {
            auto sink = BinaryFileSink::CreateNewInFolder(folder);
            if (!sink->IsValid()) ++failures;
            for (int r = 0; r < kRecords; ++r) {
                // Package and record number together make each text unique, so a lost or repeated
                // record can be named.
                sink->Send(Record(std::to_wstring(p) + L"/" + std::to_wstring(r)));
            }
        }
        ::_exit(failures);
    }
    // A multiset keeps repeats, so a record that arrived twice would be counted twice.
    std::multiset<std::wstring> received;
    bool childDone = false;
    int status = 0;
    while (true) {
        // Checked before the search, so a final search follows the writer's end.
        if (!childDone) childDone = ::waitpid(child, &status, WNOHANG) == child;
        // May find nothing while the child is between packages or still writing one; the loop then
        // simply tries again.
        auto source = BinaryFileSource::OpenFreeInFolder(folder);
        if (source) {
            for (const std::wstring& m : Messages(source->ReadAll())) received.insert(m);
        } else if (childDone) {
            // Reached only when the child had ended before a search that found nothing, so no
            // package can still appear.
            break;
        }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // 20 packages of 50 records make 1000; the loop below then checks that each text came exactly
    // once.
    EXPECT_EQ(received.size(), std::size_t{kPackages * kRecords});
    for (int p = 0; p < kPackages; ++p) {
        for (int r = 0; r < kRecords; ++r) {
            EXPECT_EQ(received.count(std::to_wstring(p) + L"/" + std::to_wstring(r)), 1u);
        }
    }
    // Each source deleted its package, including the last one taken.
    EXPECT_EQ(CountFiles(folder), 0u);
}

}  // namespace
}  // namespace ovra::log
