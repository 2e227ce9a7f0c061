// The asynchronous client against the curl command on the same local server in the same run:
// a 1 GB body into a file, and 1,000 small GETs with 16 in flight. Prints wall and CPU times
// of both sides and the ratios ours / curl (goal: at most 1.05 on both). The sides take turns;
// each figure is the least of its rounds, wall and CPU each on its own, so that a round slowed
// by other work on the machine counts for neither side.
//
// Optional argument: the parent folder of the temporary working folder (default: the
// system's temporary folder).
#include <sys/resource.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "base/text/encoding.h"
#include "communication/async_http/client.h"
#include "communication/async_http/test_http_server.h"

namespace {

namespace fs = boost::filesystem;
using ovra::communication::async_http::Client;
using ovra::communication::async_http::Request;
using ovra::communication::async_http::Response;

constexpr uint64_t kLargeBody = 1000ull * 1000 * 1000;
constexpr int kSmallRequests = 1000;
constexpr int kInFlight = 16;
constexpr int kLargeRounds = 3;
constexpr int kSmallRounds = 9;

struct Times {
    double wall = 1e9;
    double cpu = 1e9;

    void KeepLeast(const Times& round) {
        wall = std::min(wall, round.wall);
        cpu = std::min(cpu, round.cpu);
    }
};

double CpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <class F>
Times Measure(int who, F&& run) {
    const double cpu = CpuSeconds(who);
    const auto start = std::chrono::steady_clock::now();
    if (!run()) {
        std::fprintf(stderr, "run failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            CpuSeconds(who) - cpu};
}

bool Curl(const std::string& arguments) {
    const std::string command = "curl -s -f --no-progress-meter " + arguments;
    return std::system(command.c_str()) == 0;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool OursIntoFile(Client& client, const std::string& url, const fs::path& file) {
    auto sink = std::make_unique<std::fstream>(file.string(),
                                               std::ios::out | std::ios::binary | std::ios::trunc);
    auto future = client.Get(std::make_unique<Request>(Wide(url)), std::move(sink), 0);
    Response response = future.Get();
    return response.status == ovra::HttpStatus::Ok && fs::file_size(file) == kLargeBody;
}

bool OursSmall(Client& client, const std::string& url) {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0, done = 0, failed = 0;
    auto next = [&](auto& self) -> void {
        client.Get(
            std::make_unique<Request>(Wide(url)),
            [&, self](Response response) {
                std::unique_lock lock(mutex);
                ++done;
                if (response.status != ovra::HttpStatus::Ok) ++failed;
                if (started < kSmallRequests) {
                    ++started;
                    lock.unlock();
                    self(self);
                } else if (done == kSmallRequests) {
                    // Only the last answer wakes the waiting thread: a wake-up per answer
                    // would charge the benchmark's own thread switches to the client,
                    // which curl, running its transfers in one thread, never pays.
                    changed.notify_all();
                }
            },
            0);
    };
    {
        std::lock_guard lock(mutex);
        started = kInFlight;
    }
    for (int i = 0; i < kInFlight; ++i) next(next);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done == kSmallRequests; });
    return failed == 0;
}

void Print(const char* name, const Times& ours, const Times& curl) {
    std::printf("%s\n", name);
    std::printf("  curl:  wall %.3f s, cpu %.3f s\n", curl.wall, curl.cpu);
    std::printf("  ours:  wall %.3f s, cpu %.3f s\n", ours.wall, ours.cpu);
    std::printf("  ratio ours / curl: wall %.2f, cpu %.2f (goal: at most 1.05)\n",
                ours.wall / curl.wall, ours.cpu / curl.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const fs::path work = parent / fs::unique_path("http-bench-%%%%-%%%%");
    fs::create_directories(work);
    ovra::test::TestHttpServer server(false);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string large = base + "/bytes?n=" + std::to_string(kLargeBody);
    const std::string small = base + "/bytes?n=512";
    Client client(L"ovra-benchmark");

    // Warm both sides (connections, the server's threads, the page cache of the folder).
    OursSmall(client, small);
    Curl("-o /dev/null " + small);

    Times curlLarge, oursLarge;
    for (int round = 0; round < kLargeRounds; ++round) {
        const fs::path file = work / "body";
        const Times c = Measure(RUSAGE_CHILDREN, [&] {
            return Curl("-o " + file.string() + " " + large) && fs::file_size(file) == kLargeBody;
        });
        fs::remove(file);
        const Times o = Measure(RUSAGE_SELF, [&] { return OursIntoFile(client, large, file); });
        fs::remove(file);
        curlLarge.KeepLeast(c);
        oursLarge.KeepLeast(o);
    }

    const fs::path config = work / "urls.txt";
    {
        std::ofstream out(config.string());
        for (int i = 0; i < kSmallRequests; ++i)
            out << "url = \"" << small << "\"\noutput = \"/dev/null\"\n";
    }
    Times curlSmall, oursSmall;
    for (int round = 0; round < kSmallRounds; ++round) {
        const Times c = Measure(RUSAGE_CHILDREN, [&] {
            return Curl("--parallel --parallel-max " + std::to_string(kInFlight) + " -K " +
                        config.string());
        });
        // Each curl command opens its own connections: so does each of our rounds. The
        // close is a task the worker runs before the round's first request.
        client.CloseAllConnectionsAndClearCache();
        const Times o = Measure(RUSAGE_SELF, [&] { return OursSmall(client, small); });
        curlSmall.KeepLeast(c);
        oursSmall.KeepLeast(o);
    }
    fs::remove_all(work);

    Print("1 GB body into a file (least of three rounds)", oursLarge, curlLarge);
    Print("1,000 small GETs, 16 in flight (least of nine rounds)", oursSmall, curlSmall);
    return 0;
}
