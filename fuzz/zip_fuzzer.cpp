// ZIP archives on any bytes, in the name code page the input's length picks. Opening,
// listing and extracting fail only with the library's errors and result codes. An entry
// extracted into memory without error holds exactly its declared size; an entry stream
// delivers at most its declared size; extracting every entry into a folder writes nothing
// outside it and no more bytes than the entries declare. Every decoder stops past 16 MiB of
// output, so a small input that expands without end is no finding of its own.
#include <boost/filesystem/operations.hpp>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/archive/unzip.h"
#include "base/text/exception.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

constexpr uint64_t kOutputCap = 16 << 20;
// Entries looked at one by one; the rest are still listed and extracted as a whole.
constexpr std::size_t kEntries = 16;

// Counts what is written and fails past the cap.
class CountingBuffer : public std::streambuf {
public:
    uint64_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        if (count + static_cast<uint64_t>(n) > kOutputCap) return 0;
        count += static_cast<uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return xsputn(nullptr, 1) == 1 ? c : traits_type::eof();
    }
};

template <class Call>
void Try(Call&& call) {
    try {
        call();
    } catch (const Exception&) {
    }
}

// What the stream delivers, counted up to the cap.
uint64_t Drain(std::istream& stream) {
    char block[16384];
    uint64_t count = 0;
    while (count <= kOutputCap && stream.read(block, sizeof block)) count += sizeof block;
    return count + static_cast<uint64_t>(stream.gcount());
}

void CheckEntry(UnZip& zip, const std::wstring& name) {
    (void)zip.HasItem(name);
    UnZip::EntryInfo info;
    try {
        info = zip.GetInfo(name);
    } catch (const Exception&) {
        return;
    }
    CountingBuffer counted;
    std::ostream out(&counted);
    if (zip.Extract(out, name) == 0) OVRA_FUZZ_CHECK(counted.count == info.size);
    for (const bool raw : {false, true}) {
        Try([&] {
            const StreamData data = zip.Extract(name, raw);
            OVRA_FUZZ_CHECK(data.size == info.size);
            if (!data.stream) return;
            const uint64_t delivered = Drain(*data.stream);
            OVRA_FUZZ_CHECK(delivered <= (raw ? info.compressedSize : info.size));
        });
    }
}

// The bytes of the regular files under the folder; nothing else but folders may be there.
uint64_t FolderBytes(const boost::filesystem::path& folder) {
    uint64_t bytes = 0;
    for (boost::filesystem::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const auto status = it->symlink_status();
        OVRA_FUZZ_CHECK(boost::filesystem::is_regular_file(status) ||
                        boost::filesystem::is_directory(status));
        if (boost::filesystem::is_regular_file(status)) bytes += boost::filesystem::file_size(*it);
    }
    return bytes;
}

void CheckExtractAll(UnZip& zip) {
    uint64_t declared = 0;
    if (zip.UncompressedSize(declared) != 0 || declared > kOutputCap) return;
    const boost::filesystem::path base = boost::filesystem::path(fuzz::TemporaryFolder()) / "zip";
    boost::filesystem::remove_all(base);
    boost::filesystem::create_directories(base);
    zip.SetLogCallback([](const std::wstring&) {});
    Try([&] { (void)zip.ExtractAll(base / "out"); });
    // Nothing beside the target folder.
    for (boost::filesystem::directory_iterator it(base), end; it != end; ++it) {
        OVRA_FUZZ_CHECK(it->path().filename() == "out");
    }
    if (boost::filesystem::exists(base / "out")) {
        OVRA_FUZZ_CHECK(FolderBytes(base / "out") <= declared);
    }
    boost::filesystem::remove_all(base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> archive(data, data + size);
    // The length picks the name code page and the __MACOSX flag: every byte stays archive.
    const auto decoding = static_cast<UnZip::NameDecoding>(size % 4);
    const int flags = static_cast<int>((size / 4) % 2);
    UnZip zip;
    int opened = -1;
    try {
        opened = zip.Init(archive, decoding, flags);
    } catch (const Exception&) {
        return 0;
    }
    if (opened != 0) return 0;
    const std::vector<std::wstring> names = zip.ListFiles();
    OVRA_FUZZ_CHECK(names.size() == zip.Count());
    uint64_t total = 0;
    (void)zip.UncompressedSize(total);
    Try([&] { (void)zip.GetFirstFile(); });
    for (std::size_t i = 0; i < names.size() && i < kEntries; ++i) CheckEntry(zip, names[i]);
    // Entry streams left unread hold the reader until it is closed.
    zip.Close();
    UnZip again;
    Try([&] {
        if (again.Init(archive, decoding, flags) == 0) CheckExtractAll(again);
    });
    return 0;
}
