/*
 * Decodes a raw Deflate64 stream, pulling packed bytes through one callback and pushing decoded
 * bytes through another. Decoder buffers the input, hands it out bit by bit and picks the kind of
 * each block; Huffman takes its bits back through Decoder's Peek, Drop and Take. Codes turns the
 * symbols into literals or copies out of a circular 64 KiB window, which doubles as the output
 * buffer. An error at any depth throws Stop, which InflateDeflate64 turns into its return value.
 */
#include "base/archive/deflate64.h"

#include <array>
#include <vector>

namespace ovra::detail {
namespace {

constexpr std::size_t kWindowSize = 65536;
constexpr std::size_t kInputSize = 16384;
constexpr int kMaxBits = 15;
constexpr int kLengthCodes = 29;  // symbols 257 to 285
constexpr int kDistanceCodes = 32;

// Symbol 257 + i means a length of kLengthBase[i] plus the value of kLengthExtra[i] further bits.
// Symbol 266 gives i = 9: base 13 and one extra bit, so 13 or 14.
constexpr std::array<uint16_t, kLengthCodes> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<uint8_t, kLengthCodes> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<uint32_t, kDistanceCodes> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, kDistanceCodes> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// A block sends the lengths of its code length code in this order and may stop after the first 4;
// those not sent stay 0. The rarely needed lengths come last, so cutting the tail saves bits.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Thrown inside the decoder to end it with a result.
struct Stop {
    Inflate64Result result;
};

// A canonical Huffman code: how many codes each length has and the symbols in code order.
// Decoding takes a lookup table for codes of up to kFastBits bits and walks the lengths
// beyond that.
class Huffman {
public:
    static constexpr int kFastBits = 9;

    // False for an over-subscribed set of lengths; an incomplete set is allowed only for a
    // code of a single symbol (as deflate permits).
    bool Build(const uint8_t* lengths, int symbols) {
        count_.fill(0);
        for (int s = 0; s < symbols; ++s) ++count_[lengths[s]];
        count_[0] = 0;
        // `left` is the number of codes still free at the current length; each further bit doubles
        // it. Three codes of length 1 give 2 - 3 = -1, more than one bit can tell apart.
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - count_[len];
            if (left < 0) return false;
        }
        // offset[len] is where the symbols of that length start in symbol_. Lengths {2, 1, 2} give
        // offset[1] = 0 and offset[2] = 1, so symbol_ becomes {1, 0, 2} with the codes 0, 10 and
        // 11. The extra element takes the write to offset[len + 1] at the longest length.
        std::array<uint16_t, kMaxBits + 2> offset{};
        for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = offset[len] + count_[len];
        symbol_.assign(symbols, 0);
        for (int s = 0; s < symbols; ++s) {
            if (lengths[s] != 0) symbol_[offset[lengths[s]]++] = static_cast<uint16_t>(s);
        }
        // Fast table: entries hold symbol << 4 | length, 0 for codes longer than kFastBits.
        fast_.fill(0);
        int code = 0;
        int index = 0;
        for (int len = 1; len <= kFastBits; ++len) {
            for (int i = 0; i < count_[len]; ++i, ++code, ++index) {
                // Deflate sends codes most significant bit first; the table is indexed by
                // the bits as they arrive (least significant first).
                const int reversed = Reverse(code, len);
                // The bits above the code belong to whatever follows it, so each of their values
                // needs an entry. Code 10 of length 2 is reversed to 01 and fills 1, 5, 9 and so
                // on up to 509.
                for (int fill = reversed; fill < (1 << kFastBits); fill += 1 << len) {
                    fast_[fill] = static_cast<uint16_t>(symbol_[index] << 4 | len);
                }
            }
            code <<= 1;
        }
        return true;
    }

    template <class Bits>
    int Decode(Bits& bits) const {
        // Near the end of the input the peeked bits may be padding zeros; Drop then fails if the
        // matched code is longer than the bits really there.
        const uint32_t peek = bits.Peek(kFastBits);
        if (const uint16_t entry = fast_[peek]) {
            bits.Drop(entry & 15);
            return entry >> 4;
        }
        // Peek consumed nothing, so the walk starts again at the first bit. `first` is the lowest
        // code of the current length and `index` the place of its symbol. In the example of Build,
        // bits 1, 1 miss at length 1 and reach length 2 with code 3, first 2, index 1: symbol_[2],
        // which is 2.
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(bits.Take(1));
            const int count = count_[len];
            if (code - count < first) return symbol_[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw Stop{Inflate64Result::DataError};
    }

private:
    static int Reverse(int code, int length) {
        int reversed = 0;
        for (int i = 0; i < length; ++i, code >>= 1) reversed = reversed << 1 | (code & 1);
        return reversed;
    }

    std::array<uint16_t, kMaxBits + 1> count_{};
    std::vector<uint16_t> symbol_;
    std::array<uint16_t, 1 << kFastBits> fast_{};
};

class Decoder {
public:
    Decoder(const std::function<std::ptrdiff_t(unsigned char*, std::size_t)>& input,
            const std::function<bool(const unsigned char*, std::size_t)>& output)
        : input_(input), output_(output), in_(kInputSize), window_(kWindowSize) {}

    // Reads a last-block bit and a two-bit kind before each block. The input is fetched in whole
    // buffers, so bytes behind the last block may already have been taken from the caller's
    // source.
    void Run() {
        bool last = false;
        while (!last) {
            last = Take(1) != 0;
            switch (Take(2)) {
                case 0:
                    Stored();
                    break;
                case 1:
                    Fixed();
                    break;
                case 2:
                    Dynamic();
                    break;
                default:
                    throw Stop{Inflate64Result::DataError};
            }
        }
        Flush();
    }

    // Bit access, least significant bit first. Peek may look past the end of the input
    // (missing bits read as 0); Drop and Take fail when they would consume them.
    uint32_t Peek(int n) {
        // No call asks for more than 16 bits, so at most 23 are ever pending and bits_ has ample
        // room. For n = 0 the mask is 0, which lets Take(0) serve codes without extra bits.
        while (bitCount_ < n) {
            if (!FillByte()) break;
        }
        return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    }
    void Drop(int n) {
        if (bitCount_ < n) throw Stop{Inflate64Result::DataError};
        bits_ >>= n;
        bitCount_ -= n;
    }
    uint32_t Take(int n) {
        const uint32_t value = Peek(n);
        Drop(n);
        return value;
    }

private:
    // The end of the input is not remembered: after answering 0 the input function is asked again
    // at the next shortage and must be able to answer 0 again.
    bool FillByte() {
        if (inPos_ == inEnd_) {
            const std::ptrdiff_t got = input_(in_.data(), in_.size());
            if (got < 0) throw Stop{Inflate64Result::InputError};
            if (got == 0) return false;
            inPos_ = 0;
            inEnd_ = static_cast<std::size_t>(got);
        }
        bits_ |= uint64_t{in_[inPos_++]} << bitCount_;
        bitCount_ += 8;
        return true;
    }

    void Put(unsigned char byte) {
        window_[next_++] = byte;
        ++total_;
        if (next_ == kWindowSize) Flush();
    }

    // Hands out what lies between flushed_ and next_, and does not call the output when that is
    // empty. At the end of the window both return to 0 but the bytes stay, because later copies
    // still reach back to them.
    void Flush() {
        if (next_ != flushed_ && !output_(window_.data() + flushed_, next_ - flushed_)) {
            throw Stop{Inflate64Result::OutputStopped};
        }
        flushed_ = next_;
        if (next_ == kWindowSize) next_ = flushed_ = 0;
    }

    // Stored data starts at a byte boundary. Input is loaded in whole bytes, so bitCount_ % 8 is
    // the unused rest of the current byte: with 13 bits pending, 5 are dropped and a full byte is
    // kept.
    void Stored() {
        bits_ >>= bitCount_ % 8;
        bitCount_ -= bitCount_ % 8;
        const uint32_t length = Take(16);
        const uint32_t complement = Take(16);
        if ((length ^ 0xFFFF) != complement) throw Stop{Inflate64Result::DataError};
        for (uint32_t i = 0; i < length; ++i) Put(static_cast<unsigned char>(Take(8)));
    }

    // These lengths are set by the deflate format and use up the code space exactly, so the
    // results of Build need no check. Symbols 286 and 287 take part in the code, but Codes rejects
    // them.
    void Fixed() {
        std::array<uint8_t, 288 + kDistanceCodes> lengths{};
        for (int s = 0; s < 144; ++s) lengths[s] = 8;
        for (int s = 144; s < 256; ++s) lengths[s] = 9;
        for (int s = 256; s < 280; ++s) lengths[s] = 7;
        for (int s = 280; s < 288; ++s) lengths[s] = 8;
        for (int s = 0; s < kDistanceCodes; ++s) lengths[288 + s] = 5;
        Huffman literals;
        Huffman distances;
        literals.Build(lengths.data(), 288);
        distances.Build(lengths.data() + 288, kDistanceCodes);
        Codes(literals, distances);
    }

    void Dynamic() {
        const int literalCount = static_cast<int>(Take(5)) + 257;
        const int distanceCount = static_cast<int>(Take(5)) + 1;
        const int codeLengthCount = static_cast<int>(Take(4)) + 4;
        if (literalCount > 286) throw Stop{Inflate64Result::DataError};

        std::array<uint8_t, 19> codeLengths{};
        for (int i = 0; i < codeLengthCount; ++i)
            codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
        Huffman codeLengthCode;
        if (!codeLengthCode.Build(codeLengths.data(), 19)) throw Stop{Inflate64Result::DataError};

        // Literal and distance lengths arrive as one sequence, so a repeat may run from one into
        // the other. With literalCount 257, a repeat of 11 at index 255 also sets the first 9
        // distance lengths.
        std::array<uint8_t, 286 + kDistanceCodes> lengths{};
        int index = 0;
        while (index < literalCount + distanceCount) {
            const int symbol = codeLengthCode.Decode(*this);
            if (symbol < 16) {
                lengths[index++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            int repeat = 0;
            if (symbol == 16) {
                if (index == 0) throw Stop{Inflate64Result::DataError};
                value = lengths[index - 1];
                repeat = 3 + static_cast<int>(Take(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(Take(3));
            } else {
                repeat = 11 + static_cast<int>(Take(7));
            }
            // This check keeps the writes inside `lengths`, whose size is the largest sum the two
            // counts can reach, 286 + 32.
            if (index + repeat > literalCount + distanceCount)
                throw Stop{Inflate64Result::DataError};
            while (repeat-- > 0) lengths[index++] = value;
        }
        // Symbol 256 is the only way for Codes to return normally, so a block without a code for
        // it could not end.
        if (lengths[256] == 0) throw Stop{Inflate64Result::DataError};
        Huffman literals;
        Huffman distances;
        if (!literals.Build(lengths.data(), literalCount) ||
            !distances.Build(lengths.data() + literalCount, distanceCount)) {
            throw Stop{Inflate64Result::DataError};
        }
        Codes(literals, distances);
    }

    void Codes(const Huffman& literals, const Huffman& distances) {
        for (;;) {
            const int symbol = literals.Decode(*this);
            if (symbol < 256) {
                Put(static_cast<unsigned char>(symbol));
                continue;
            }
            if (symbol == 256) return;
            const int lengthCode = symbol - 257;
            if (lengthCode >= kLengthCodes) throw Stop{Inflate64Result::DataError};
            const uint32_t length = kLengthBase[lengthCode] + Take(kLengthExtra[lengthCode]);
            const int distanceCode = distances.Decode(*this);
            if (distanceCode >= kDistanceCodes) throw Stop{Inflate64Result::DataError};
            const uint32_t distance =
                kDistanceBase[distanceCode] + Take(kDistanceExtra[distanceCode]);
            // A distance beyond total_ would point before the first decoded byte, at window
            // content that was never written.
            if (distance > total_ || distance > kWindowSize) throw Stop{Inflate64Result::DataError};
            // Adding kWindowSize keeps the unsigned difference from wrapping: next_ 10 and
            // distance 20 give 65526. The copy goes byte by byte because source and target may
            // overlap; distance 1 repeats the last byte. At distance 65536 both are the same slot,
            // so the byte is read before Put.
            std::size_t from = (next_ + kWindowSize - distance) % kWindowSize;
            for (uint32_t i = 0; i < length; ++i) {
                const unsigned char byte = window_[from];
                from = (from + 1) % kWindowSize;
                Put(byte);
            }
        }
    }

    const std::function<std::ptrdiff_t(unsigned char*, std::size_t)>& input_;
    const std::function<bool(const unsigned char*, std::size_t)>& output_;
    std::vector<unsigned char> in_;
    std::size_t inPos_ = 0;
    std::size_t inEnd_ = 0;
    // The low bitCount_ bits are pending input, the next one lowest. The bits above them must be
    // 0, since FillByte ORs new bytes in and Peek shows them as missing bits.
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::vector<unsigned char> window_;
    std::size_t next_ = 0;     // where the next byte goes
    std::size_t flushed_ = 0;  // what lies before it has been handed out
    uint64_t total_ = 0;
};

}  // namespace

Inflate64Result InflateDeflate64(
    const std::function<std::ptrdiff_t(unsigned char* buffer, std::size_t size)>& input,
    const std::function<bool(const unsigned char* data, std::size_t size)>& output) {
    // Only Stop is caught; an exception thrown by a callback or by an allocation passes on to the
    // caller.
    try {
        Decoder(input, output).Run();
        return Inflate64Result::Done;
    } catch (const Stop& stop) {
        return stop.result;
    }
}

}  // namespace ovra::detail
