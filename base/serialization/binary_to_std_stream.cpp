/*
 * Lets code written for std::ostream and std::istream work on the abstract byte streams, by way of
 * Boost.Iostreams. Two small devices pass blocks of bytes on, and each adaptor owns a buffered
 * Boost stream built around one of them. The devices hold plain pointers, so the target or source
 * must outlive its adaptor.
 */
#include "base/serialization/binary_to_std_stream.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>

namespace ovra::bs {

namespace {

class AdaptorOutputDevice {
public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    explicit AdaptorOutputDevice(AbstractOStream& target) : target_(&target) {}

    std::streamsize write(const char* data, std::streamsize size) {
        target_->Write(data, static_cast<unsigned long>(size));
        // Write stores everything or throws, so the full size is the true result.
        return size;
    }

private:
    AbstractOStream* target_;
};

class AdaptorInputDevice {
public:
    using char_type = char;
    using category = boost::iostreams::source_tag;

    explicit AdaptorInputDevice(AbstractIStream& source) : source_(&source) {}

    std::streamsize read(char* data, std::streamsize size) {
        const unsigned long count = source_->ReadUpTo(data, static_cast<unsigned long>(size));
        // Boost.Iostreams expects -1 at the end of the data, where ReadUpTo returns 0.
        return count == 0 ? -1 : static_cast<std::streamsize>(count);
    }

private:
    AbstractIStream* source_;
};

using OutputStream = boost::iostreams::stream<AdaptorOutputDevice>;
using InputStream = boost::iostreams::stream<AdaptorInputDevice>;

}  // namespace

BinaryStreamToStdOStreamAdaptor::BinaryStreamToStdOStreamAdaptor(AbstractOStream& target)
    : stream_(std::make_unique<OutputStream>(AdaptorOutputDevice(target))) {}

BinaryStreamToStdOStreamAdaptor::~BinaryStreamToStdOStreamAdaptor() {
    try {
        // Bytes still buffered reach the target here. An exception leaving a destructor would end
        // the program, hence the try block.
        stream_->flush();
        stream_.reset();
    } catch (...) {
        // The target refused the last bytes; a destructor has no one to tell.
    }
}

// The Boost stream reads ahead in blocks, so the source may stand further on than what the user
// has extracted.
BinaryStreamToStdIStreamAdaptor::BinaryStreamToStdIStreamAdaptor(AbstractIStream& source)
    : stream_(std::make_unique<InputStream>(AdaptorInputDevice(source))) {}

BinaryStreamToStdIStreamAdaptor::~BinaryStreamToStdIStreamAdaptor() = default;

}  // namespace ovra::bs
