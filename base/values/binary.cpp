/*
 * Holds a block of bytes behind a shared pointer and moves it in and out through vectors, raw
 * memory and streams. Reads use the storage as it stands, while a change first detaches it from
 * other copies. With a source set, the source alone defines size and content; without one, the
 * byte vector does. Replacing the content therefore drops the source first, and loading fills the
 * vector before letting the source go. The hexadecimal helpers are independent of this.
 */
#include "base/values/binary.h"

#include <algorithm>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "base/text/format.h"
#include "base/text/scope_guard.h"
#include "base/values/copy_on_write.h"
#include "base/values/encoding_stream_filter.h"
#include "base/values/rpc_file.h"

namespace ovra {

namespace {

constexpr unsigned long kAll = std::numeric_limits<unsigned long>::max();
constexpr std::streamsize kReadStep = 4096;
// Limits the growth per read when a count is given: 70000 bytes are read as 65536 and then 4464.
constexpr std::size_t kBoundedStep = 64 * 1024;

// Lets a source write straight into memory the caller owns.
unsigned long WriteSourceInto(Binary::IDataSource& source, char* memory, unsigned long count) {
    boost::iostreams::stream<boost::iostreams::array_sink> sink(memory, count);
    source.WriteTo(sink, count);
    sink.flush();
    return count;
}

template <class Byte>
unsigned long CopyBinaryOut(const Binary::Data& data, std::vector<Byte>& out) {
    out.resize(data.Size());
    // An empty vector may have a null data pointer, so nothing is written for it. The raw-memory
    // overload used here leaves a source in place, and a later call asks it again.
    if (!out.empty()) data.WriteTo(reinterpret_cast<char*>(out.data()), out.size());
    return out.size();
}

}  // namespace

Binary::IDataSource::~IDataSource() = default;

Binary::Data::Data() = default;
Binary::Data::Data(const Data& other) : bytes(other.bytes), source(other.source) {}
Binary::Data::Data(std::shared_ptr<IDataSource> s) : source(std::move(s)) {}

void Binary::Data::ReadFrom(const std::vector<char>& in) {
    // With a source still set, Size and WriteTo would go on answering from it and the new bytes
    // would stay unseen.
    source.reset();
    bytes = in;
}

void Binary::Data::ReadFrom(const std::vector<unsigned char>& in) {
    source.reset();
    bytes.assign(in.begin(), in.end());
}

void Binary::Data::ReadFrom(const char* data, unsigned long n) {
    source.reset();
    bytes.assign(data, data + n);
}

void Binary::Data::ReadFrom(std::istream& in, unsigned long n) {
    source.reset();
    bytes.clear();
    const std::ios::iostate mask = in.exceptions();
    // Registered before the mask is changed, because that change itself throws on a stream that is
    // already bad. Restoring can throw too, when the caller's mask has failbit and the read ran
    // into the end.
    auto restore = CreateScopeExitAction([&] {
        try {
            in.exceptions(mask);
        } catch (const std::ios_base::failure&) {
            // The stream's own state already reports the failure to the caller.
        }
    });
    // Running out of bytes sets failbit and eofbit and is a normal end here, so only badbit may
    // throw. It also lets an exception from the stream's buffer through, since read rethrows one
    // only while badbit is in the mask.
    in.exceptions(std::ios::badbit);
    if (n > 0) {
        // n may come from a header that the stream does not live up to: grow with the bytes
        // that arrive, never to n at once.
        std::size_t total = 0;
        while (total < n) {
            const std::size_t step = std::min<std::size_t>(n - total, kBoundedStep);
            bytes.resize(total + step);
            in.read(bytes.data() + total, static_cast<std::streamsize>(step));
            const std::size_t got = static_cast<std::size_t>(in.gcount());
            total += got;
            // A short read means the stream has ended: with n = 10 and four bytes present, got is
            // 4 and the vector is cut to 4.
            if (got < step) break;
        }
        bytes.resize(total);
        return;
    }
    std::size_t total = 0;
    bytes.resize(kReadStep);
    in.read(bytes.data(), kReadStep);
    total += static_cast<std::size_t>(in.gcount());
    // A stream of exactly 4096 bytes is still good after the first read; the next one gets nothing
    // and ends the loop with total unchanged.
    while (in.good()) {
        bytes.resize(total + kReadStep);
        in.read(bytes.data() + total, kReadStep);
        total += static_cast<std::size_t>(in.gcount());
    }
    bytes.resize(total);
}

unsigned long Binary::Data::WriteTo(char* out, unsigned long capacity) const {
    if (source) {
        const unsigned long count = std::min(source->Size(), capacity);
        return count ? WriteSourceInto(*source, out, count) : 0;
    }
    const unsigned long count = std::min(static_cast<unsigned long>(bytes.size()), capacity);
    if (count) std::memcpy(out, bytes.data(), count);
    return count;
}

unsigned long Binary::Data::WriteTo(std::vector<char>& out) const {
    return CopyBinaryOut(*this, out);
}
unsigned long Binary::Data::WriteTo(std::vector<unsigned char>& out) const {
    return CopyBinaryOut(*this, out);
}

unsigned long Binary::Data::WriteTo(std::ostream& out) const {
    const std::streampos before = out.tellp();
    if (source) {
        source->WriteTo(out, kAll);
    } else {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return static_cast<unsigned long>(out.tellp() - before);
}

unsigned long Binary::Data::Size() const { return source ? source->Size() : bytes.size(); }

bool Binary::Data::Equal(const Data& other) const {
    // Different sizes settle the answer before any source content is read.
    if (Size() != other.Size()) return false;
    ReadItself();
    other.ReadItself();
    return bytes == other.bytes;
}

void Binary::Data::Reset() {
    source.reset();
    bytes.clear();
}

void Binary::Data::ReadItself() const {
    if (!source) return;
    bytes.resize(source->Size());
    if (!bytes.empty()) WriteSourceInto(*source, bytes.data(), bytes.size());
    // Dropped last: should the source's WriteTo throw, the source still defines size and content.
    source.reset();
}

// Leaves data_ null until first use. No move operations are declared, so moving a Binary copies
// the pointer and the moved-from value keeps its content.
Binary::Binary() = default;
Binary::Binary(const Binary& other) = default;
Binary& Binary::operator=(const Binary& other) = default;
Binary::Binary(std::shared_ptr<IDataSource> source)
    : data_(std::make_shared<Data>(std::move(source))) {}
Binary::Binary(const std::vector<unsigned char>& bytes) : data_(std::make_shared<Data>()) {
    data_->ReadFrom(bytes);
}
Binary::Binary(const RpcFile& file) : data_(std::make_shared<Data>()) {
    std::istream& stream = *file.Stream();
    data_->ReadFrom(stream, 0);
    // Reading to the end left failbit set, and seekg does nothing while it is set, so the state is
    // cleared first.
    stream.clear();
    stream.seekg(0);
}
Binary::~Binary() = default;

Binary::Data& Binary::SharedData() const { return detail::HeldStorage(data_); }

// A copied Data shares its source; the source's content is read only when needed.
Binary::Data& Binary::Detach() { return detail::DetachedStorage(data_); }

void Binary::ReadFrom(const std::vector<char>& bytes) { Detach().ReadFrom(bytes); }
void Binary::ReadFrom(const std::vector<unsigned char>& bytes) { Detach().ReadFrom(bytes); }
void Binary::ReadFrom(const char* data, unsigned long n) { Detach().ReadFrom(data, n); }
void Binary::ReadFrom(std::istream& in, unsigned long n) { Detach().ReadFrom(in, n); }

unsigned long Binary::WriteTo(char* out, unsigned long capacity) const {
    return SharedData().WriteTo(out, capacity);
}
unsigned long Binary::WriteTo(std::vector<char>& out) const { return SharedData().WriteTo(out); }
unsigned long Binary::WriteTo(std::vector<unsigned char>& out) const {
    return SharedData().WriteTo(out);
}
unsigned long Binary::WriteTo(std::ostream& out) const { return SharedData().WriteTo(out); }

unsigned long Binary::Size() const { return SharedData().Size(); }

bool Binary::Equal(const Binary& other) const { return SharedData().Equal(other.SharedData()); }

char* Binary::DataPtr() {
    // Detaching first makes a source load into this value's own storage. Take the pointer anew
    // after copying the value, since the copy shares these bytes and would show writes made
    // through the old pointer.
    Data& data = Detach();
    data.ReadItself();
    return data.bytes.empty() ? nullptr : data.bytes.data();
}

const char* Binary::DataPtr() const {
    // Loading happens in the storage the copies share, so one read of the source serves them all.
    const Data& data = SharedData();
    data.ReadItself();
    return data.bytes.empty() ? nullptr : data.bytes.data();
}

const std::vector<char>& Binary::Buffer() const {
    const Data& data = SharedData();
    data.ReadItself();
    return data.bytes;
}

std::wstring Binary::ToString() const { return Format(L"Двоичные данные, %1% байт", Size()); }

void Stringify<Binary>::ToString(const Allocator<wchar_t>& out, const Binary& value) {
    const std::wstring text = value.ToString();
    detail::WriteText(out, text.data(), text.size());
}

void Stringify<Binary>::ToString(const Allocator<char>& out, const Binary& value) {
    const unsigned long size = value.Size();
    char* target = detail::WriteUninitialized(out, size);
    if (size) value.WriteTo(target, size);
}

std::wistream& operator>>(std::wistream& in, Binary& value) {
    StrEncoderStreamFilter<Encoding::ASCII, std::wistream> bytes(in);
    value.ReadFrom(bytes, 0);
    return in;
}

std::wstring DataToHex(const std::vector<unsigned char>& bytes) {
    return DataToHex(bytes.data(), bytes.size());
}

std::wstring DataToHex(const unsigned char* data, unsigned long n) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    if (!data || n == 0) return text;
    text.resize(2 * n);
    for (unsigned long i = 0; i < n; ++i) {
        // 0xAB gives index 10 for A, then 11 for B; unsigned bytes keep the index within 0 to 15.
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 15];
    }
    return text;
}

}  // namespace ovra
