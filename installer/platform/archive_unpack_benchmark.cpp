// Unpacking a tar.gz package of about 200 MB (many small files and a few large ones) with
// the archive deployer, against "tar -xzf" on the same file in the same run. Prints both
// times and the ratio ours / tar (goal: at most 1.1).
//
// Optional argument: the parent folder of the temporary working folder (default: the
// system's temporary folder).
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "base/process/process.h"
#include "installer/app/path_text.h"
#include "installer/platform/deployers.h"

namespace {

namespace fs = boost::filesystem;
using ovra::zenkard::PathToWide;

// File sizes are drawn from 1024 to 9215 bytes, so the small files come to about 100 MB before
// packing.
constexpr int kSmallFiles = 20000;
constexpr int kLargeFiles = 4;
// 72 MiB, or 75,497,472 bytes, for each large file.
constexpr std::size_t kLargeSize = 72u << 20;

// Text-like content (compresses like program files) or random bytes (like media).
std::string Content(std::mt19937_64& random, std::size_t size, bool compressible) {
    // The random branch writes whole 8-byte values only, so the last size % 8 bytes keep this zero
    // fill: of 1030 bytes, 1024 are random and 6 stay zero.
    std::string data(size, '\0');
    if (compressible) {
        static const char* const kWords[] = {"install ", "package ", "remote ", "assist ",
                                             "window\n", "value=",   "0x1f ",   "{ } "};
        for (std::size_t i = 0; i < size;) {
            // The modulus must equal the number of words in the table.
            const char* word = kWords[random() % 8];
            // The last word is cut off where the requested size ends.
            for (; *word && i < size; ++word) data[i++] = *word;
        }
    } else {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const uint64_t value = random();
            std::memcpy(&data[i], &value, 8);
        }
    }
    return data;
}

void MakeTree(const fs::path& root) {
    // The fixed seed gives the same tree on each run, so results from different runs compare like
    // with like.
    std::mt19937_64 random(42);
    for (int i = 0; i < kSmallFiles; ++i) {
        // 200 and 7 share no factor, so the files spread over 1400 folders, about 14 in each; file
        // 205 goes to module5/part2.
        const fs::path folder =
            root / "app" / ("module" + std::to_string(i % 200)) / ("part" + std::to_string(i % 7));
        fs::create_directories(folder);
        std::ofstream((folder / ("file" + std::to_string(i) + ".dat")).string(), std::ios::binary)
            << Content(random, 1024 + random() % 8192, i % 3 != 0);
    }
    // Needs the "app" folder that the loop above created. Files 0 and 2 are compressible, 1 and 3
    // random.
    for (int i = 0; i < kLargeFiles; ++i) {
        std::ofstream((root / "app" / ("large" + std::to_string(i) + ".bin")).string(),
                      std::ios::binary)
            << Content(random, kLargeSize, i % 2 == 0);
    }
}

// True only when the program ended with exit code 0; waits without a time limit.
bool Run(const std::wstring& program, const std::vector<std::wstring>& args) {
    ovra::Process child = ovra::Process::Run(program, args, 0, L"", false);
    return child.Wait(boost::posix_time::pos_infin) && child.GetExitCode() == 0;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const fs::path work = parent / fs::unique_path("archive-bench-%%%%-%%%%");
    fs::create_directories(work / "tree");
    std::printf("making the package in %s...\n", work.c_str());
    MakeTree(work / "tree");
    const fs::path package = work / "package.tar.gz";
    if (!Run(L"tar", {L"-czf", PathToWide(package), L"-C", PathToWide(work / "tree"), L"app"})) {
        std::fprintf(stderr, "tar -czf failed\n");
        return 1;
    }
    fs::remove_all(work / "tree");
    std::printf("package: %.1f MB, %d small and %d large files\n",
                static_cast<double>(fs::file_size(package)) / (1 << 20), kSmallFiles, kLargeFiles);

    // Alternate the two sides so that neither always finds a warmer cache.
    double ours = 1e9;
    double tar = 1e9;
    for (int round = 0; round < 3; ++round) {
        const fs::path tarTarget = work / "tar";
        // tar does not create the folder given to -C, so it is made here, before the clock starts.
        fs::create_directories(tarTarget);
        auto start = std::chrono::steady_clock::now();
        if (!Run(L"tar", {L"-xzf", PathToWide(package), L"-C", PathToWide(tarTarget)})) return 1;
        tar = std::min(tar, Seconds(std::chrono::steady_clock::now() - start));
        fs::remove_all(tarTarget);

        // This folder is deliberately not created: the deployer gives its result the target's name
        // only when nothing stands there, and the cleanup below removes just that name.
        const fs::path ourTarget = work / "ours";
        auto deployer = ovra::zenkard::deployers::CreateArchiveDeployer(
            std::make_unique<ovra::zenkard::LibArchiveOpener>(), package);
        start = std::chrono::steady_clock::now();
        if (!deployer->Install(ourTarget, false)) return 1;
        ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - start));
        // Removal stays outside the timed span and frees the name for the next round.
        fs::remove_all(ourTarget);
    }
    fs::remove_all(work);
    std::printf("tar -xzf:        %.3f s\n", tar);
    std::printf("ArchiveDeployer: %.3f s\n", ours);
    std::printf("ratio ours / tar: %.2f (goal: at most 1.1)\n", ours / tar);
    return 0;
}
