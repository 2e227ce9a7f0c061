// Finding the next whole frame of a binary log package past damage (see binary_file_sink.h
// for the frame layout), in time that grows with the bytes searched, not with their number
// times the frame lengths that garbage claims.
//
//   void Resume(std::istream& stream, uint64_t offset, uint64_t fileSize) {
//       if (auto found = ovra::log::detail::FindWholeFrame(stream, offset + 1, fileSize)) {
//           ovra::log::Submit(std::move(found->record));   // `stream` now stands behind it
//       }
//   }
//
// Every offset is a candidate whose 8 bytes read as a length of 1 to kMaxLogPackFrame that
// fits the file. The file is read in order, each byte once, into a window that the search
// slides forward; a candidate is judged from the bytes there: first the layout of the record
// its payload would hold (the items' sizes, the end tag exactly at the payload's end), and
// only a payload of that layout is decoded. What the layout walk learns about the chain of
// items from a place in the window is kept there, so garbage that many candidates claim is
// walked once.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>

#include "base/log/log_record.h"

namespace ovra::log::detail {

struct FoundFrame {
    uint64_t offset;  // where its 8 length bytes start
    uint64_t length;  // of its payload
    LogRecord record;
};

// The first frame at `from` or later, of a file of `size` bytes, whose payload decodes into
// a record that uses it up; the stream is then left right behind that frame. Nothing when
// there is none; the stream's position is then undefined. Reports nothing.
std::optional<FoundFrame> FindWholeFrame(std::istream& stream, uint64_t from, uint64_t size);

}  // namespace ovra::log::detail
