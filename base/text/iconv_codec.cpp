// The code pages converted through iconv. Each thread opens its own descriptors on first
// use (one per direction and code page) and keeps them until it ends.
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text/encoding.h"
#include "base/text/encoding_codecs.h"

namespace ovra::detail {

namespace {

// The in-memory form of wchar_t text on this platform.
constexpr char kWideName[] = "UTF-32LE";
constexpr int kIconvPages = 5;

int PageIndex(Encoding::Type type) {
    switch (type) {
        case Encoding::FileSystem:
            return 0;
        case Encoding::Windows1251:
            return 1;
        case Encoding::CP866:
            return 2;
        case Encoding::UTF16BE:
            return 3;
        case Encoding::KOI8R:
            return 4;
        default:
            std::abort();  // the dispatcher sends only these five here
    }
}

constexpr const char* kIconvNames[kIconvPages] = {"UTF-8", "CP1251", "CP866", "UTF-16BE", "KOI8-R"};

const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);

// Kept trivially destructible so that a conversion made by another thread-exit destructor
// still finds a usable table; the closer releases what is open when the thread ends.
thread_local iconv_t tls_descriptors[2][kIconvPages];
thread_local bool tls_opened[2][kIconvPages];

struct DescriptorCloser {
    ~DescriptorCloser() {
        for (int direction = 0; direction < 2; ++direction) {
            for (int page = 0; page < kIconvPages; ++page) {
                if (tls_opened[direction][page]) {
                    iconv_close(tls_descriptors[direction][page]);
                    tls_opened[direction][page] = false;
                }
            }
        }
    }
};

std::wstring WidenSystemText(const char* text) {
    const std::size_t n = std::mbstowcs(nullptr, text, 0);
    if (n != static_cast<std::size_t>(-1)) {
        std::wstring wide(n, L'\0');
        std::mbstowcs(wide.data(), text, n + 1);
        return wide;
    }
    return DecodeExceptionMessage(BinaryStringView(text));
}

// The error for an iconv failure, chosen by errno.
[[noreturn]] void ThrowIconvError(int error, bool opening) {
    switch (error) {
        case EINVAL:
            throw EncodeException(
                -1, L"Во входных данных встречена неполная многобайтовая последовательность.");
        case EILSEQ:
            throw EncodeException(-1,
                                  L"Во входных данных встречена недопустимая последовательность.");
        default:
            if (opening) throw Exception(-1, WidenSystemText(std::strerror(error)));
            throw EncodeException(-1, WidenSystemText(std::strerror(error)));
    }
}

enum Direction { kDecode = 0, kEncode = 1 };

iconv_t Descriptor(Direction direction, Encoding::Type type) {
    const int page = PageIndex(type);
    if (tls_opened[direction][page]) return tls_descriptors[direction][page];
    thread_local DescriptorCloser closer;
    (void)closer;
    const char* name = kIconvNames[page];
    const iconv_t cd =
        direction == kDecode ? iconv_open(kWideName, name) : iconv_open(name, kWideName);
    if (cd == kNotOpen) ThrowIconvError(errno, true);
    tls_descriptors[direction][page] = cd;
    tls_opened[direction][page] = true;
    return cd;
}

// Converts `size` input bytes (`unit` bytes per input character) into T elements, starting
// with room for `reserve` of them and doubling on E2BIG. A failure throws, or writes one
// replacement and skips one input character.
template <class T>
typename Allocator<T>::View Convert(const Allocator<T>& out, iconv_t cd, const char* data,
                                    std::size_t size, std::size_t unit, uint64_t reserve,
                                    const T* replacement) {
    ReservedOutput<T> output(out, reserve ? reserve : 1);
    uint64_t written = 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh conversion state
    char* in = const_cast<char*>(data);
    std::size_t in_left = size;
    while (in_left > 0) {
        char* out_ptr = reinterpret_cast<char*>(output.data() + written);
        const std::size_t room = (output.reserved() - written) * sizeof(T);
        std::size_t out_left = room;
        const std::size_t result = iconv(cd, &in, &in_left, &out_ptr, &out_left);
        const int error = errno;
        written += (room - out_left) / sizeof(T);
        if (result != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) {
            output.GrowByDoubling();
            continue;
        }
        if (!replacement) ThrowIconvError(error, false);
        if (written == output.reserved()) output.GrowByDoubling();
        output.data()[written++] = *replacement;
        const std::size_t skip = in_left < unit ? in_left : unit;
        in += skip;
        in_left -= skip;
    }
    return output.Finish(written);
}

}  // namespace

StringView DecodeIconv(const Allocator<wchar_t>& out, Encoding::Type type, const char* data,
                       std::size_t size, const wchar_t* replacement) {
    const iconv_t cd = Descriptor(kDecode, type);
    const uint64_t reserve = type == Encoding::UTF16BE ? size / 2 : size;
    return Convert<wchar_t>(out, cd, data, size, 1, reserve, replacement);
}

BinaryStringView EncodeIconv(const Allocator<char>& out, Encoding::Type type, const wchar_t* data,
                             std::size_t size, const char* replacement) {
    const iconv_t cd = Descriptor(kEncode, type);
    const bool two_bytes = type == Encoding::FileSystem || type == Encoding::UTF16BE;
    const uint64_t reserve = two_bytes ? uint64_t{size} * 2 : size;
    return Convert<char>(out, cd, reinterpret_cast<const char*>(data), size * sizeof(wchar_t),
                         sizeof(wchar_t), reserve, replacement);
}

}  // namespace ovra::detail
