// Input stream filters between wide and byte streams: StrEncoderStreamFilter presents a wide
// input stream as bytes in a code page, StrDecoderStreamFilter presents a byte input stream
// as wide text. A value that reads itself from one kind of stream can so be read from the
// other.
//
//   std::wistringstream wide(L"QUJD");
//   ovra::StrEncoderStreamFilter<ovra::Encoding::ASCII, std::wistream> bytes(wide);
//   std::string text;
//   bytes >> text;  // "QUJD"
//
// Input is converted in blocks of up to 4096 units, never across blocks. A block the code
// page cannot convert raises the converter's error inside the filter's stream buffer: none
// of that block is delivered; what came before stays delivered. A filter stream marks
// itself bad then and passes the error on when its exception mask includes badbit. The
// input stream must outlive the filter, which never closes it and may have read beyond
// what the filter's reader consumed.
#pragma once

#include <algorithm>
#include <boost/iostreams/concepts.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstring>
#include <ios>
#include <string>

#include "base/text/allocator.h"
#include "base/text/encoding.h"

namespace ovra {

namespace detail {

inline constexpr std::streamsize kFilterBlockSize = 4096;

// The source part shared by both directions: delivers pending output and refills it from
// the input one block at a time.
template <class Input, class Output, class Converter>
class TranscodingSource {
public:
    using char_type = Output;
    using category = boost::iostreams::source_tag;

    explicit TranscodingSource(std::basic_istream<Input>& input) : input_(&input) {}

    // Up to n units; -1 at the end.
    std::streamsize read(Output* s, std::streamsize n) {
        std::streamsize delivered = 0;
        for (;;) {
            const std::streamsize available = static_cast<std::streamsize>(pending_.size() - next_);
            const std::streamsize count = std::min(available, n - delivered);
            if (count > 0) {
                std::memcpy(s + delivered, pending_.data() + next_, count * sizeof(Output));
                next_ += static_cast<std::size_t>(count);
                delivered += count;
            }
            if (delivered == n || !Refill()) break;
        }
        return delivered > 0 ? delivered : -1;
    }

private:
    // False when the input has failed or ended.
    bool Refill() {
        if (input_->fail() || input_->bad()) return false;
        pending_.clear();
        next_ = 0;
        Input block[kFilterBlockSize];
        input_->read(block, kFilterBlockSize);
        const std::streamsize got = input_->gcount();
        if (got > 0) {
            std::basic_string<Output> converted;
            Converter::Convert(StlContainerAllocator<std::basic_string<Output>>(converted), block,
                               static_cast<std::size_t>(got));
            pending_.swap(converted);
        }
        return true;
    }

    std::basic_istream<Input>* input_;
    std::basic_string<Output> pending_;
    std::size_t next_ = 0;
};

template <Encoding::Type E>
struct EncodeBlock {
    static void Convert(const Allocator<char>& out, const wchar_t* data, std::size_t size) {
        EncodeString<E>(out, data, size, ExceptionThrowPolicy());
    }
};

template <Encoding::Type E>
struct DecodeBlock {
    static void Convert(const Allocator<wchar_t>& out, const char* data, std::size_t size) {
        DecodeString<E>(out, data, size, ExceptionThrowPolicy());
    }
};

// A device that reads through a source owned elsewhere, so the filter stream keeps its
// source (and its pending data) in one place.
template <class Source>
class SourceReference {
public:
    using char_type = typename Source::char_type;
    using category = boost::iostreams::source_tag;

    explicit SourceReference(Source& source) : source_(&source) {}
    std::streamsize read(char_type* s, std::streamsize n) { return source_->read(s, n); }

private:
    Source* source_;
};

template <class Source>
struct SourceHolder {
    Source source;
};

}  // namespace detail

// Reads a wide stream of type Stream and delivers its text encoded in code page E.
template <Encoding::Type E, class Stream>
class StrEncoderSource : public detail::TranscodingSource<wchar_t, char, detail::EncodeBlock<E>> {
public:
    explicit StrEncoderSource(Stream& input)
        : detail::TranscodingSource<wchar_t, char, detail::EncodeBlock<E>>(input) {}
};

// Reads a byte stream of type Stream and delivers its text decoded from code page E.
template <Encoding::Type E, class Stream>
class StrDecoderSource : public detail::TranscodingSource<char, wchar_t, detail::DecodeBlock<E>> {
public:
    explicit StrDecoderSource(Stream& input)
        : detail::TranscodingSource<char, wchar_t, detail::DecodeBlock<E>>(input) {}
};

// A byte input stream over a wide input stream.
template <Encoding::Type E, class Stream>
class StrEncoderStreamFilter
    : private detail::SourceHolder<StrEncoderSource<E, Stream>>,
      public boost::iostreams::stream<detail::SourceReference<StrEncoderSource<E, Stream>>> {
    using Holder = detail::SourceHolder<StrEncoderSource<E, Stream>>;
    using Base = boost::iostreams::stream<detail::SourceReference<StrEncoderSource<E, Stream>>>;

public:
    explicit StrEncoderStreamFilter(Stream& input)
        : Holder{StrEncoderSource<E, Stream>(input)},
          Base(detail::SourceReference<StrEncoderSource<E, Stream>>(Holder::source)) {}
};

// A wide input stream over a byte input stream.
template <Encoding::Type E, class Stream>
class StrDecoderStreamFilter
    : private detail::SourceHolder<StrDecoderSource<E, Stream>>,
      public boost::iostreams::stream<detail::SourceReference<StrDecoderSource<E, Stream>>> {
    using Holder = detail::SourceHolder<StrDecoderSource<E, Stream>>;
    using Base = boost::iostreams::stream<detail::SourceReference<StrDecoderSource<E, Stream>>>;

public:
    explicit StrDecoderStreamFilter(Stream& input)
        : Holder{StrDecoderSource<E, Stream>(input)},
          Base(detail::SourceReference<StrDecoderSource<E, Stream>>(Holder::source)) {}
};

}  // namespace ovra
