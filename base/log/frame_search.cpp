#include "base/log/frame_search.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/log/binary_package_names.h"
#include "base/log/log_record_binary_form.h"
#include "base/serialization/memory_stream.h"

namespace ovra::log::detail {

namespace {

constexpr uint64_t kHeader = 8;
constexpr std::size_t kSearchChunk = 64 * 1024;

uint64_t FrameLengthAt(const unsigned char* bytes) {
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | bytes[i];
    return length;
}

// The record of a candidate's payload: only one that decodes into a record and is used up
// by it counts. Nothing is reported: the search tries many.
LogRecord DecodeCandidate(const unsigned char* payload, uint64_t length) {
    try {
        bs::DataBufStream in(reinterpret_cast<const char*>(payload), length, false);
        LogRecord record;
        bs::BinarySerialization<LogRecord>::ImplDeserialize(in, record, true);
        if (in.Remaining() == 0) return record;
    } catch (...) {
    }
    return LogRecord();
}

// Where the chain of record items from some place leads: to the first end tag (`Ended`, at
// the offset just behind it), to an item the reader refuses (`Refused`), or, as far as it
// was followed, to an item not judged yet (`Open`, at that item's offset).
struct Reach {
    enum Kind { Ended, Refused, Open };
    Kind kind;
    uint64_t at;
};

// The bytes of the file from the search's place on, read in order and each once, and beside
// each byte what is known of the chain of items from there: 0 nothing; kRefused; else the
// distance to where it leads, shifted left by one, with the low bit set for `Ended`.
class Window {
public:
    Window(std::istream& stream, uint64_t from, uint64_t size)
        : stream_(stream), start_(from), size_(size) {
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(from));
    }

    // Makes the bytes [at, end) available, dropping what lies before `at`; false when the
    // file does not give them.
    bool Cover(uint64_t at, uint64_t end) {
        // Dropped only once the passed part is as large as the rest: each byte is moved a
        // bounded number of times.
        const uint64_t passed = at - start_;
        if (passed >= kSearchChunk && passed >= bytes_.size() / 2) Drop(passed);
        if (end <= End()) return true;
        if (end > size_) return false;
        const uint64_t want =
            std::min<uint64_t>(std::max<uint64_t>(end - End(), kSearchChunk), size_ - End());
        const std::size_t old = bytes_.size();
        bytes_.resize(old + want);
        stream_.read(reinterpret_cast<char*>(bytes_.data() + old),
                     static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(std::max<std::streamsize>(stream_.gcount(), 0));
        bytes_.resize(old + got);
        reach_.resize(bytes_.size(), 0);
        return end <= End();
    }

    const unsigned char* At(uint64_t offset) const { return bytes_.data() + (offset - start_); }
    uint64_t End() const { return start_ + bytes_.size(); }

    // Follows the chain of items from `at` up to `limit` (at most End()): where it leads.
    Reach Follow(uint64_t at, uint64_t limit) {
        path_.clear();
        Reach reach{Reach::Open, at};
        for (;;) {
            if (at >= limit) {
                reach = {Reach::Open, at};
                break;
            }
            const uint32_t known = reach_[at - start_];
            if (known == kRefused) {
                reach = {Reach::Refused, 0};
                break;
            }
            path_.push_back(at);
            if (known != 0) {
                at += known >> 1;
                if ((known & 1) != 0) {
                    reach = {Reach::Ended, at};
                    break;
                }
                continue;
            }
            const ItemExtent item = MeasureLogRecordItem(At(at), End() - at);
            if (item.kind == ItemExtent::End) {
                reach = {Reach::Ended, at + 1};
                break;
            }
            if (item.kind == ItemExtent::Invalid || item.size > size_ - at) {
                reach = {Reach::Refused, 0};  // refused, or it runs past the file's end
                break;
            }
            if (item.kind == ItemExtent::Short) {
                reach = {Reach::Open, at};  // its fixed part runs past the limit
                break;
            }
            at += item.size;
        }
        Remember(reach);
        return reach;
    }

private:
    static constexpr uint32_t kRefused = UINT32_MAX;
    static constexpr uint64_t kFarthest = UINT32_MAX >> 2;

    // Every place of the chain just followed leads where the chain led.
    void Remember(const Reach& reach) {
        for (const uint64_t place : path_) {
            if (reach.kind == Reach::Refused) {
                reach_[place - start_] = kRefused;
            } else if (reach.at > place && reach.at - place <= kFarthest) {
                const auto distance = static_cast<uint32_t>(reach.at - place);
                reach_[place - start_] = (distance << 1) | (reach.kind == Reach::Ended ? 1 : 0);
            }
        }
    }

    void Drop(uint64_t count) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
        reach_.erase(reach_.begin(), reach_.begin() + static_cast<std::ptrdiff_t>(count));
        start_ += count;
    }

    std::istream& stream_;
    uint64_t start_;
    uint64_t size_;
    std::vector<unsigned char> bytes_;
    std::vector<uint32_t> reach_;
    std::vector<uint64_t> path_;
};

}  // namespace

std::optional<FoundFrame> FindWholeFrame(std::istream& stream, uint64_t from, uint64_t size) {
    Window window(stream, from, size);
    for (uint64_t at = from; size >= kHeader && at <= size - kHeader; ++at) {
        if (!window.Cover(at, at + kHeader)) break;
        const uint64_t length = FrameLengthAt(window.At(at));
        if (length == 0 || length > kMaxLogPackFrame || length > size - at - kHeader) continue;
        const uint64_t payload = at + kHeader;
        const uint64_t end = payload + length;
        if (!window.Cover(at, end)) break;
        // The message text, then the items up to the end tag, which must be the last byte.
        const uint64_t text = MeasureLogText(window.At(payload), length);
        if (text == 0 || text >= length) continue;
        const Reach reach = window.Follow(payload + text, end);
        if (reach.kind != Reach::Ended || reach.at != end) continue;
        LogRecord record = DecodeCandidate(window.At(payload), length);
        if (!record) continue;
        stream.clear();
        stream.seekg(static_cast<std::streamoff>(end));
        return FoundFrame{at, length, std::move(record)};
    }
    return std::nullopt;
}

}  // namespace ovra::log::detail
