// The asynchronous client against the curl command on the same local server in the same run:
// a 1 GB body into a file, and 1,000 small GETs with 16 in flight. Prints wall and CPU times
// of both sides and the ratios ours / curl (goal: at most 1.05 on both).
//
// Each case is measured in rounds: one run of each side per round, the side going first
// alternating, so that both sides see the same changes of the machine's load. A case prints
// the median wall and CPU time of each side and the medians of the rounds' own ratios.
// Our CPU is this process's (the client's threads; the benchmark's own thread only waits);
// curl's is that of the finished child command. The server is a child process still running,
// so it counts for neither side.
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
#include <vector>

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
constexpr int kLargeRounds = 11;
constexpr int kSmallRounds = 21;

struct Times {
    double wall = 0;
    double cpu = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The rounds of one case: each side's times and the rounds' own ratios ours / curl.
struct Rounds {
    std::vector<double> oursWall, oursCpu, curlWall, curlCpu, wallRatio, cpuRatio;

    void Add(const Times& ours, const Times& curl) {
        oursWall.push_back(ours.wall);
        oursCpu.push_back(ours.cpu);
        curlWall.push_back(curl.wall);
        curlCpu.push_back(curl.cpu);
        wallRatio.push_back(ours.wall / curl.wall);
        cpuRatio.push_back(ours.cpu / curl.cpu);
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

// Runs `rounds` rounds of both sides, the side going first alternating.
template <class RunOurs, class RunCurl>
Rounds MeasureRounds(int rounds, RunOurs runOurs, RunCurl runCurl) {
    Rounds result;
    for (int round = 0; round < rounds; ++round) {
        Times ours, curl;
        if (round % 2 == 0) {
            ours = runOurs();
            curl = runCurl();
        } else {
            curl = runCurl();
            ours = runOurs();
        }
        result.Add(ours, curl);
    }
    return result;
}

void Print(const char* name, const Rounds& rounds) {
    std::printf("%s (medians of %zu rounds)\n", name, rounds.cpuRatio.size());
    std::printf("  curl:  wall %.3f s, cpu %.3f s\n", Median(rounds.curlWall),
                Median(rounds.curlCpu));
    std::printf("  ours:  wall %.3f s, cpu %.3f s\n", Median(rounds.oursWall),
                Median(rounds.oursCpu));
    std::printf(
        "  ratio ours / curl, median of the rounds' own: wall %.2f, cpu %.2f "
        "(goal: at most 1.05)\n",
        Median(rounds.wallRatio), Median(rounds.cpuRatio));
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

    const fs::path file = work / "body";
    const Rounds largeRounds = MeasureRounds(
        kLargeRounds,
        [&] {
            const Times ours =
                Measure(RUSAGE_SELF, [&] { return OursIntoFile(client, large, file); });
            fs::remove(file);
            return ours;
        },
        [&] {
            const Times curl = Measure(RUSAGE_CHILDREN, [&] {
                return Curl("-o " + file.string() + " " + large) &&
                       fs::file_size(file) == kLargeBody;
            });
            fs::remove(file);
            return curl;
        });

    const fs::path config = work / "urls.txt";
    {
        std::ofstream out(config.string());
        for (int i = 0; i < kSmallRequests; ++i)
            out << "url = \"" << small << "\"\noutput = \"/dev/null\"\n";
    }
    const Rounds smallRounds = MeasureRounds(
        kSmallRounds,
        [&] {
            // Each curl command opens its own connections: so does each of our rounds. The
            // close is a task the worker runs before the round's first request.
            client.CloseAllConnectionsAndClearCache();
            return Measure(RUSAGE_SELF, [&] { return OursSmall(client, small); });
        },
        [&] {
            return Measure(RUSAGE_CHILDREN, [&] {
                return Curl("--parallel --parallel-max " + std::to_string(kInFlight) + " -K " +
                            config.string());
            });
        });
    fs::remove_all(work);

    Print("1 GB body into a file", largeRounds);
    Print("1,000 small GETs, 16 in flight", smallRounds);
    return 0;
}
