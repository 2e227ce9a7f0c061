// Streams that gzip-compress or gzip-decompress what passes through them, wrapped around a
// caller's std::istream (Input: read the result) or std::ostream (Output: write into it).
//
//   std::ostringstream packed;
//   namespace gz = ovra::gz;
//   {
//       gz::CompressionManager<gz::StreamDirection::Output, gz::CompressionDirection::Compress>
//           gzip(packed, gz::CompressionOptions<gz::CompressionDirection::Compress>{});
//       gzip.Data() << "a line of the log\n";
//   }   // the gzip trailer reaches `packed` when the manager is destroyed
//
// Errors of the gzip data or of the caller's stream show as the filter stream's failed or
// bad state. The caller's stream must outlive the manager.
#pragma once

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <istream>
#include <memory>
#include <ostream>
#include <type_traits>

#include "base/process/program_exit_step.h"

namespace ovra::gz {

enum class StreamDirection { Input = 0, Output = 1 };
enum class CompressionDirection { Compress = 0, Decompress = 1 };

template <CompressionDirection D>
struct CompressionOptions;

// The level selector: 0 zlib's default level, 1 best speed, 2 best compression; any other
// value the default level.
template <>
struct CompressionOptions<CompressionDirection::Compress> {
    int level = 0;

    int ZlibLevel() const {
        switch (level) {
            case 1:
                return 1;
            case 2:
                return 9;
            default:
                return -1;
        }
    }
};

template <>
struct CompressionOptions<CompressionDirection::Decompress> {};

template <StreamDirection S, CompressionDirection C>
class CompressionManager {
public:
    using Stream = std::conditional_t<S == StreamDirection::Input, std::istream, std::ostream>;

    CompressionManager(Stream& stream, CompressionOptions<C> options)
        : impl_(std::make_unique<Impl>(stream, options)) {}
    CompressionManager(const CompressionManager&) = delete;
    CompressionManager& operator=(const CompressionManager&) = delete;

    Stream& Data() { return impl_->filter; }

private:
    static constexpr std::streamsize kBufferSize = 4096;

    using Filter =
        std::conditional_t<C == CompressionDirection::Compress, boost::iostreams::gzip_compressor,
                           boost::iostreams::gzip_decompressor>;
    using FilteringStream =
        std::conditional_t<S == StreamDirection::Input, boost::iostreams::filtering_istream,
                           boost::iostreams::filtering_ostream>;

    struct Impl {
        Impl(Stream& stream, CompressionOptions<C> options) : filterObject(MakeFilter(options)) {
            filter.push(filterObject);
            filter.push(stream);
        }

        static Filter MakeFilter(CompressionOptions<C> options) {
            if constexpr (C == CompressionDirection::Compress) {
                return Filter(
                    boost::iostreams::gzip_params(options.ZlibLevel(), 8, 15, 8, 0, "", "", 0),
                    kBufferSize);
            } else {
                return Filter(15, kBufferSize);
            }
        }

        Filter filterObject;
        FilteringStream filter;
    };

    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra::gz
