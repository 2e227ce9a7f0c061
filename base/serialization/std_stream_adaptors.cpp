/*
 * Implements the input, output and two-way adaptors on four shared helpers that work on plain
 * stream references. Each adaptor makes its calls through the raw pointer stream_; owned_ and
 * shared_ serve only to keep the stream alive. Exact reads and writes throw on failure, while
 * ReadUpTo reports a short count and Reset makes the stream usable again after the end was met.
 */
#include "base/serialization/std_stream_adaptors.h"

#include <istream>
#include <ostream>
#include <string>

#include "base/text/error_log.h"

namespace ovra::bs {

namespace {

// A short read sets both eofbit and failbit, so the end is left out of the failure test and caught
// by the count. With 5 bytes left and 8 asked for, failed is false but gcount is 5, and the call
// throws.
void ReadFrom(std::istream& stream, char* data, unsigned long size) {
    stream.read(data, static_cast<std::streamsize>(size));
    const bool failed = (stream.fail() || stream.bad()) && !stream.eof();
    if (failed || static_cast<unsigned long>(stream.gcount()) != size)
        ovra::detail::ThrowInternalError(L"Unable to read " + std::to_wstring(size) +
                                         L" bytes from std stream");
}

// A short count leaves eofbit and failbit set, so the next read delivers 0 bytes until ResetStream
// clears them.
unsigned long ReadUpToFrom(std::istream& stream, char* data, unsigned long size) {
    stream.read(data, static_cast<std::streamsize>(size));
    return static_cast<unsigned long>(stream.gcount());
}

void ResetStream(std::istream& stream) {
    // Clearing comes first because seekg does nothing while failbit is set.
    stream.clear();
    stream.seekg(0, std::ios::beg);
}

void WriteTo(std::ostream& stream, const char* data, unsigned long size) {
    stream.write(data, static_cast<std::streamsize>(size));
    // Nothing is flushed here: success means that the stream accepted the bytes, which may still
    // sit in its buffer.
    if (!stream.good())
        ovra::detail::ThrowInternalError(L"Unable to write " + std::to_wstring(size) +
                                         L" bytes to std stream");
}

}  // namespace

// stream_ is declared before owned_ and so is initialized first, while the argument still holds
// the stream. With the members swapped, get() would run after the move and yield null.
StdIStreamAdaptor::StdIStreamAdaptor(std::unique_ptr<std::istream> stream)
    : stream_(stream.get()), owned_(std::move(stream)) {}

StdIStreamAdaptor::StdIStreamAdaptor(std::shared_ptr<std::istream> stream)
    : stream_(stream.get()), shared_(std::move(stream)) {}

StdIStreamAdaptor::StdIStreamAdaptor(std::istream& stream) : stream_(&stream) {}

StdIStreamAdaptor::~StdIStreamAdaptor() = default;

void StdIStreamAdaptor::Read(char* data, unsigned long size) { ReadFrom(*stream_, data, size); }

unsigned long StdIStreamAdaptor::ReadUpTo(char* data, unsigned long size) {
    return ReadUpToFrom(*stream_, data, size);
}

bool StdIStreamAdaptor::Reset() {
    ResetStream(*stream_);
    return true;
}

StdOStreamAdaptor::StdOStreamAdaptor(std::unique_ptr<std::ostream> stream)
    : stream_(stream.get()), owned_(std::move(stream)) {}

StdOStreamAdaptor::StdOStreamAdaptor(std::ostream& stream) : stream_(&stream) {}

StdOStreamAdaptor::~StdOStreamAdaptor() = default;

void StdOStreamAdaptor::Write(const char* data, unsigned long size) {
    WriteTo(*stream_, data, size);
}

StdIOStreamAdaptor::StdIOStreamAdaptor(std::unique_ptr<std::iostream> stream)
    : stream_(stream.get()), owned_(std::move(stream)) {}

StdIOStreamAdaptor::StdIOStreamAdaptor(std::iostream& stream) : stream_(&stream) {}

StdIOStreamAdaptor::~StdIOStreamAdaptor() = default;

void StdIOStreamAdaptor::Read(char* data, unsigned long size) { ReadFrom(*stream_, data, size); }

unsigned long StdIOStreamAdaptor::ReadUpTo(char* data, unsigned long size) {
    return ReadUpToFrom(*stream_, data, size);
}

bool StdIOStreamAdaptor::Reset() {
    ResetStream(*stream_);
    return true;
}

void StdIOStreamAdaptor::Write(const char* data, unsigned long size) {
    WriteTo(*stream_, data, size);
}

}  // namespace ovra::bs
