/*
 * Drives the device with a scripted provider, so that each wait delivers a chosen piece, ends the
 * body or throws, all on the test's own thread. Counting the waits shows when the device blocks
 * and when it answers from its buffer. The larger cases cross the memory limit, and the last one
 * makes storage fail in a child process.
 */
#include "communication/client/http_stream_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <variant>

namespace ovra::communication {
namespace {

// A transfer played back on the reader's thread: each Wait performs the next step.
class ScriptedProvider final : public HttpDataProvider {
public:
    struct End {};
    using Step = std::variant<std::string, End, std::runtime_error>;

    ScriptedProvider(std::deque<Step> steps, int* waits, bool* stopped)
        : steps_(std::move(steps)), waits_(waits), stopped_(stopped) {}

    bool Wait() override {
        ++*waits_;
        // A script that has run out counts as the end of the body, as an explicit End does.
        if (steps_.empty()) return false;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (auto* bytes = std::get_if<std::string>(&step)) {
            // Delivers from inside Wait, so the device's size has already grown when Wait returns
            // true.
            callback_(bytes->data(), bytes->size());
            return true;
        }
        if (auto* error = std::get_if<std::runtime_error>(&step)) throw *error;
        return false;
    }
    void SetDataCallback(std::function<void(const char*, std::size_t)> callback) override {
        callback_ = std::move(callback);
    }
    void Stop() override { *stopped_ = true; }

private:
    std::deque<Step> steps_;
    std::function<void(const char*, std::size_t)> callback_;
    int* waits_;
    bool* stopped_;
};

// The provider keeps pointers to these fields, so a Playback must be declared before its device
// and outlive it.
struct Playback {
    int waits = 0;
    bool stopped = false;
    HttpStreamDevice Device(std::deque<ScriptedProvider::Step> steps) {
        return HttpStreamDevice(
            std::make_unique<ScriptedProvider>(std::move(steps), &waits, &stopped));
    }
};

std::string ReadAll(HttpStreamDevice& device) {
    std::string all;
    char buffer[65536];
    // The loop stops only on -1; a short read in the middle would not end it.
    for (std::streamsize n; (n = device.read(buffer, sizeof buffer)) != -1;) all.append(buffer, n);
    return all;
}

TEST(HttpStreamDevice, AReadWaitsForAllItAsksForUntilTheEnd) {
    Playback playback;
    HttpStreamDevice device = playback.Device({"abc", "de", "fgh", ScriptedProvider::End{}});
    char buffer[16];
    EXPECT_EQ(device.read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    // Two pieces, 3 + 2 bytes, cover the 5 asked for, so the third is not waited for yet.
    EXPECT_EQ(playback.waits, 2);
    EXPECT_EQ(device.read(buffer, 16), 3) << "the end comes before 16 bytes";
    EXPECT_EQ(std::string(buffer, 3), "fgh");
    EXPECT_EQ(device.read(buffer, 16), -1);
}

TEST(HttpStreamDevice, SeekingWithinWhatArrivedDoesNotWaitAndTheEndWaitsForAll) {
    Playback playback;
    HttpStreamDevice device = playback.Device({"0123", "4567", ScriptedProvider::End{}});
    char buffer[4];
    device.read(buffer, 4);
    const int waits = playback.waits;
    EXPECT_EQ(device.seek(1, std::ios_base::beg), 1);
    // Position 1 lies within the 4 bytes that have arrived, so the count must not change.
    EXPECT_EQ(playback.waits, waits);
    EXPECT_EQ(device.seek(0, std::ios_base::end), 8);
    EXPECT_EQ(device.seek(-3, std::ios_base::cur), 5);
    // From position 5 of 8 only 3 bytes are left, although 4 are asked for.
    EXPECT_EQ(device.read(buffer, 4), 3);
    EXPECT_EQ(std::string(buffer, 3), "567");
}

TEST(HttpStreamDevice, SeekingPastTheEndOfAWholeBodyInMemoryFails) {
    Playback playback;
    HttpStreamDevice device = playback.Device({"abc", ScriptedProvider::End{}});
    device.seek(0, std::ios_base::end);
    // The body is complete, so there is nothing to wait for; the in-memory stream refuses position
    // 10 of 3, and the buffer's exception mask turns that into a throw.
    EXPECT_THROW(device.seek(10, std::ios_base::beg), std::ios_base::failure);
}

TEST(HttpStreamDevice, TheTransfersFailureReachesTheReader) {
    Playback playback;
    HttpStreamDevice device = playback.Device({"abc", std::runtime_error("connection reset")});
    char buffer[8];
    // Exactly the 3 bytes that arrive before the failure, so this read succeeds and the error
    // waits for the next one.
    EXPECT_EQ(device.read(buffer, 3), 3);
    EXPECT_THROW(device.read(buffer, 8), std::runtime_error);
}

TEST(HttpStreamDevice, ALargeBodyMovesOnceToATemporaryFileAndReadsBackWhole) {
    struct Case {
        std::size_t pieces;
        bool inFile;
    };
    const std::string piece(1 << 20, 'x');
    // Nine pieces of 1 MiB stay under the limit of 10485760 bytes; with twelve, the tenth reaches
    // it and causes the move.
    for (const Case& c : {Case{9, false}, Case{12, true}}) {
        SCOPED_TRACE(c.pieces);
        std::deque<ScriptedProvider::Step> steps;
        std::string expected;
        for (std::size_t i = 0; i < c.pieces; ++i) {
            std::string bytes = piece;
            // A different first letter in each piece makes a lost, repeated or reordered piece
            // visible in the comparison.
            bytes[0] = static_cast<char>('a' + i);
            expected += bytes;
            steps.emplace_back(std::move(bytes));
        }
        steps.emplace_back(ScriptedProvider::End{});
        Playback playback;
        HttpStreamDevice device = playback.Device(std::move(steps));
        char head[3];
        ASSERT_EQ(device.read(head, 3), 3);
        // The move happens while reading on: the read position must survive it.
        EXPECT_TRUE(ReadAll(device) == expected.substr(3));
        EXPECT_EQ(device.InTempFile(), c.inFile);
        EXPECT_EQ(device.seek(0, std::ios_base::end), static_cast<std::streamoff>(expected.size()));
        // Going back to the start proves that bytes read before the move were copied into the file
        // too.
        EXPECT_EQ(device.seek(1, std::ios_base::beg), 1);
        EXPECT_EQ(device.read(head, 2), 2);
        EXPECT_EQ(std::string(head, 2), expected.substr(1, 2));
    }
}

TEST(HttpStreamDevice, DestroyingTheDeviceStopsTheProvider) {
    Playback playback;
    { HttpStreamDevice device = playback.Device({"abc"}); }
    EXPECT_TRUE(playback.stopped);
}

// Bytes that cannot be stored (here: a file size limit standing in for a full disk) must
// not read back as a whole, shorter body.
TEST(HttpStreamDevice, AFailedWriteMakesTheReaderFailInsteadOfSeeingTheEnd) {
    // The file size limit applies to a whole process, so it is set in a child and leaves the other
    // tests alone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond 12 MiB fails with an error instead of killing the
        // child. The limit lies above the 10 MiB move and below the 16 MiB body, so the move
        // succeeds and a later append fails.
        const rlimit limit{12 << 20, 12 << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        std::deque<ScriptedProvider::Step> steps;
        for (int i = 0; i < 16; ++i) steps.emplace_back(std::string(1 << 20, 'y'));
        steps.emplace_back(ScriptedProvider::End{});
        Playback playback;
        HttpStreamDevice device = playback.Device(std::move(steps));
        try {
            ReadAll(device);
            ::_exit(11);
        } catch (const std::exception&) {
        }
        ::_exit(device.WriteFailed() ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 means the limit could not be set, 11 that the body read to its end without an error, and
    // 12 that the read threw but WriteFailed was false.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ovra::communication
