// The asynchronous client against the curl command on the same local servers in the same run:
// a 1 GB body into a file, 1,000 small GETs with 16 in flight, and a 600 MiB package decoded
// into a file, asked decoded against `curl --compressed`: nginx over HTTP/2 and TLS sends it
// as it keeps it, in br and in gzip, and in br compressed as it sends it. Prints wall and CPU
// times of both sides and the ratios ours / curl (goal: at most 1.05 on both), and for the
// package the peak resident memory of each side.
//
// Each case is measured in rounds: one run of each side per round, the side going first
// alternating, so that both sides see the same changes of the machine's load. A case prints
// the median wall and CPU time of each side and the medians of the rounds' own ratios.
// Our CPU is this process's (the client's threads; the benchmark's own thread only waits);
// curl's is that of the finished child command. The servers are child processes still
// running, so they count for neither side.
//
// Optional argument: the parent folder of the temporary working folder (default: the
// system's temporary folder).
#include <sys/resource.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/text/encoding.h"
#include "communication/async_http/client.h"
#include "communication/async_http/content_coding_test_support.h"
#include "communication/async_http/test_http_server.h"
#include "communication/async_http/test_nginx_server.h"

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
constexpr uint64_t kPackage = 600ull * 1024 * 1024;
constexpr int kPackageRounds = 9;

struct Times {
    double wall = 0;
    double cpu = 0;
    // Peak resident memory of the side, in bytes; 0 when not measured.
    double peak = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The rounds of one case: each side's times and the rounds' own ratios ours / curl.
struct Rounds {
    std::vector<double> oursWall, oursCpu, curlWall, curlCpu, wallRatio, cpuRatio;
    double oursPeak = 0, curlPeak = 0;

    void Add(const Times& ours, const Times& curl) {
        oursWall.push_back(ours.wall);
        oursCpu.push_back(ours.cpu);
        curlWall.push_back(curl.wall);
        curlCpu.push_back(curl.cpu);
        wallRatio.push_back(ours.wall / curl.wall);
        cpuRatio.push_back(ours.cpu / curl.cpu);
        oursPeak = std::max(oursPeak, ours.peak);
        curlPeak = std::max(curlPeak, curl.peak);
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

// The peak resident memory of this process from here on (Linux: /proc/self/clear_refs).
void RestartPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakResidentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) * 1024;
    }
    return 0;
}

// The largest peak of any curl command run so far.
double CurlPeakBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024;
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

// The package stored as it is and beside it in gzip and br, as a server keeps them.
void StorePackage(const fs::path& file) {
    namespace test = ovra::communication::async_http::test;
    const std::string package = test::PackageLike(kPackage);
    std::ofstream(file.string(), std::ios::binary) << package;
    std::ofstream(file.string() + ".gz", std::ios::binary) << test::Deflated(package, 31);
    std::ofstream(file.string() + ".br", std::ios::binary) << test::BrotliEncoded(package);
}

bool OursDecodedIntoFile(Client& client, const std::string& url, const fs::path& file) {
    auto sink = std::make_unique<std::fstream>(file.string(),
                                               std::ios::out | std::ios::binary | std::ios::trunc);
    auto request = std::make_unique<Request>(Wide(url));
    // The server's certificate is its own.
    ovra::communication::async_http::Settings settings;
    ovra::communication::ServerAuthOptions trust;
    trust.ignoreSslErrors = true;
    settings.serverOptions = trust;
    request->SetSettings(settings);
    Response response =
        client
            .Get(std::move(request), std::move(sink), ovra::communication::async_http::DECODED_BODY)
            .Get();
    return response.status == ovra::HttpStatus::Ok && fs::file_size(file) == kPackage;
}

// One case of the package: its URL decoded by each side into a file.
Rounds MeasurePackage(Client& client, const std::string& url, const fs::path& file) {
    return MeasureRounds(
        kPackageRounds,
        [&] {
            RestartPeakResident();
            Times ours =
                Measure(RUSAGE_SELF, [&] { return OursDecodedIntoFile(client, url, file); });
            ours.peak = PeakResidentBytes("VmHWM:");
            fs::remove(file);
            return ours;
        },
        [&] {
            Times curl = Measure(RUSAGE_CHILDREN, [&] {
                return Curl("-k --http2 --compressed -o " + file.string() + " " + url) &&
                       fs::file_size(file) == kPackage;
            });
            curl.peak = CurlPeakBytes();
            fs::remove(file);
            return curl;
        });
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
    if (rounds.oursPeak != 0) {
        std::printf(
            "  peak resident memory, the largest of the rounds: ours %.0f MiB, curl %.0f MiB\n",
            rounds.oursPeak / 1048576, rounds.curlPeak / 1048576);
    }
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

    // nginx serves the package from the system's temporary folder: it and its two
    // compressed forms take about 1.2 GB there.
    ovra::test::TestNginxServer nginx;
    StorePackage(nginx.Root() / "package");
    const std::string packageBase = "https://127.0.0.1:" + std::to_string(nginx.Port());
    const Rounds brRounds = MeasurePackage(client, packageBase + "/br/package", file);
    const Rounds gzipRounds = MeasurePackage(client, packageBase + "/gzip/package", file);
    const Rounds liveRounds = MeasurePackage(client, packageBase + "/br-live/package", file);
    fs::remove_all(work);

    Print("1 GB body into a file", largeRounds);
    Print("1,000 small GETs, 16 in flight", smallRounds);
    Print("600 MiB package stored in br, over HTTP/2, decoded into a file", brRounds);
    Print("600 MiB package stored in gzip, over HTTP/2, decoded into a file", gzipRounds);
    Print(
        "600 MiB package compressed in br as it is sent (nginx, level 1), over HTTP/2, decoded "
        "into a file",
        liveRounds);
    return 0;
}
