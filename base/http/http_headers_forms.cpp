/*
 * Turns a header set into wire text, log text, an array of name and value pairs, and a binary
 * image, and reads the last two back. The text and array writers walk the set through ForEach, and
 * the array reader goes through Add, so its checks apply there. The binary form copies slots and
 * string banks directly, past Add, so its reader has to test counts, pointers, characters, hashes
 * and text rooms itself before the result replaces the target. Its write and read sides must keep
 * the same field order and widths.
 */
#include "base/http/http_headers_forms.h"

#include <algorithm>
#include <boost/optional/optional.hpp>
#include <cstring>
#include <vector>

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/text/exception.h"

namespace ovra {

namespace {

// Hidden in every log text, whatever the caller's own private set says.
const PrivateHeaderSet& AlwaysHiddenHeaders() {
    // Built on the first call and shared by later ones; C++ makes the set-up of a local static
    // safe when several threads get here at once.
    static const PrivateHeaderSet set = [] {
        PrivateHeaderSet names;
        for (const wchar_t* name :
             {L"Authorization", L"Proxy-Authorization", L"Cookie", L"Set-Cookie"}) {
            names.Add(name);
        }
        return names;
    }();
    return set;
}

// Lowest byte first, whatever the machine's own byte order: 0x0102 in two bytes becomes 02 01.
// `bytes` may be at most 8, the width of the value.
void WriteLe(char* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t ReadLe(const char* at, int bytes) {
    uint64_t value = 0;
    // Starts at the highest byte, so 02 01 gives 0x01 and then 0x0102. Without the cast to
    // unsigned char, a byte of 0x80 or more could be sign-extended and set all the bits above it.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

// A slot is the 8-byte hash and two 12-byte pointers: 8 + 12 + 12 = 32, so a pack of 64 takes 2048
// bytes.
constexpr std::size_t kSlotBytes = 32;
constexpr std::size_t kPackBytes = kSlotBytes * HttpHeaders::kPackSize;
// Must equal the cell count of HttpHeaders::Manager, since whole banks are copied by it.
constexpr std::size_t kCells = 600;
// Two bytes of use, two bytes left zero, then four bytes per cell: 4 + 4 * 600 = 2404.
constexpr std::size_t kBankBytes = 4 + 4 * kCells;

void EncodePointer(char* at, const BankPointer& p) {
    // The bank number is signed. It travels as its 16-bit pattern, -2 as 0xFFFE for instance, and
    // DecodePointer casts back through uint16_t to int16_t to regain the sign.
    WriteLe(at, static_cast<uint16_t>(p.bank), 2);
    WriteLe(at + 2, p.offset, 2);
    WriteLe(at + 4, p.length, 4);
    WriteLe(at + 8, p.capacity, 4);
}

BankPointer DecodePointer(const char* at) {
    BankPointer p;
    p.bank = static_cast<int16_t>(static_cast<uint16_t>(ReadLe(at, 2)));
    p.offset = static_cast<uint16_t>(ReadLe(at + 2, 2));
    p.length = static_cast<uint32_t>(ReadLe(at + 4, 4));
    p.capacity = static_cast<uint32_t>(ReadLe(at + 8, 4));
    return p;
}

// Writes all 64 slots, used or not, so a pack has a fixed size; the header count written at the
// end of the form tells which slots matter.
void WritePack(bs::AbstractOStream& out, const HttpHeaders::Pack& pack) {
    char bytes[kPackBytes];
    for (std::size_t i = 0; i < pack.size(); ++i) {
        char* at = bytes + i * kSlotBytes;
        WriteLe(at, pack[i].nameHash, 8);
        EncodePointer(at + 8, pack[i].name);
        // 20 is 8 for the hash plus 12 for the name pointer; ReadPack uses the same offsets.
        EncodePointer(at + 20, pack[i].value);
    }
    out.Write(bytes, kPackBytes);
}

void ReadPack(bs::AbstractIStream& in, HttpHeaders::Pack& pack) {
    char bytes[kPackBytes];
    in.Read(bytes, kPackBytes);
    for (std::size_t i = 0; i < pack.size(); ++i) {
        const char* at = bytes + i * kSlotBytes;
        pack[i].nameHash = ReadLe(at, 8);
        pack[i].name = DecodePointer(at + 8);
        pack[i].value = DecodePointer(at + 20);
    }
}

void WriteBank(bs::AbstractOStream& out, uint16_t used, const wchar_t* cells) {
    // Zeroed because bytes 2 and 3 are not set below and would otherwise carry stray stack
    // contents into the stream.
    char bytes[kBankBytes] = {};
    WriteLe(bytes, used, 2);
    for (std::size_t i = 0; i < kCells; ++i) {
        WriteLe(bytes + 4 + 4 * i, static_cast<uint32_t>(cells[i]), 4);
    }
    out.Write(bytes, kBankBytes);
}

void ReadBank(bs::AbstractIStream& in, uint16_t& used, wchar_t* cells) {
    char bytes[kBankBytes];
    in.Read(bytes, kBankBytes);
    used = static_cast<uint16_t>(ReadLe(bytes, 2));
    for (std::size_t i = 0; i < kCells; ++i) {
        cells[i] = static_cast<wchar_t>(ReadLe(bytes + 4 + 4 * i, 4));
    }
}

void WriteFlag(bs::AbstractOStream& out, bool flag) {
    const char byte = flag ? 1 : 0;
    out.Write(&byte, 1);
}

bool ReadFlag(bs::AbstractIStream& in) {
    char byte = 0;
    in.Read(&byte, 1);
    return byte != 0;
}

[[noreturn]] void ThrowBadForm(const wchar_t* what) {
    throw Exception(0, std::wstring(L"Failed to read HttpHeaders binary form: ") + what);
}

// New texts go behind a bank's use: a use beyond its cells would place them outside.
void CheckBankUse(uint16_t used) {
    // A use of exactly 600 means a full bank and passes; 601 is refused.
    if (used > kCells) ThrowBadForm(L"bank use beyond its cells");
}

// A text in a bank may be written over within its room, which must lie in the bank.
bool HasRoomInBank(const BankPointer& p) {
    // Negative numbers other than the inline bank's name no bank of cells, so there is no room to
    // measure.
    if (p.bank != BankPointer::kInlineBank && p.bank < 0) return true;
    // Strictly less, because the cell at offset + capacity holds the closing NUL: offset 590 with
    // capacity 9 ends on cell 599 and passes, capacity 10 does not. The sum is made in 64 bits, as
    // a huge 32-bit capacity could otherwise wrap round to a small number.
    return p.capacity >= p.length && uint64_t{p.offset} + p.capacity < kCells;
}

bool HasUnsafeCharacter(const StringView& text) {
    return std::any_of(text.begin(), text.end(),
                       [](wchar_t c) { return c == L'\r' || c == L'\n' || c == L'\0'; });
}

}  // namespace

// The binary form reaches the set's slots and bank directly.
struct HttpHeadersBinaryAccess {
    // Read takes the fields in exactly this order, so a change here needs the same change there.
    // `textFlag` affects just the long texts, whose serializer receives it. A set on an external
    // bank writes its slots but no texts, and Read accepts such a form only with a count of zero.
    static void Write(bs::AbstractOStream& out, const HttpHeaders& headers, bool textFlag) {
        WritePack(out, headers.inlinePack_);
        WriteFlag(out, headers.morePacks_.has_value());
        WriteFlag(out, headers.OwnsMemoryManager());
        WriteFlag(out, headers.namePolicy_ == HttpHeaders::UpperCase);
        if (headers.morePacks_) {
            bs::detail::WriteUInt32(out, static_cast<uint32_t>(headers.morePacks_->size()));
            for (const auto& pack : *headers.morePacks_) WritePack(out, pack);
        }
        // An own bank not made yet is written as the empty bank it stands for.
        if (const HttpHeaders::Manager* bank =
                headers.OwnsMemoryManager() ? headers.manager_ : nullptr) {
            WriteBank(out, bank->used, bank->cells);
            WriteFlag(out, bank->banks.has_value());
            WriteFlag(out, bank->longTexts.has_value());
            if (bank->banks) {
                bs::detail::WriteUInt32(out, static_cast<uint32_t>(bank->banks->size()));
                for (const auto& more : *bank->banks) WriteBank(out, more.used, more.cells);
            }
            if (bank->longTexts) {
                bs::detail::WriteUInt32(out, static_cast<uint32_t>(bank->longTexts->size()));
                for (const auto& text : *bank->longTexts) {
                    bs::BinarySerialization<std::wstring>::ImplSerialize(out, text, textFlag);
                }
            }
        }
        bs::detail::WriteUInt64(out, headers.count_);
    }

    // A value is replaced in place within its text's room: rooms that overlapped, or that
    // reached past the part of the bank in use, would let a new value overwrite other texts.
    static void CheckRoomsApart(const HttpHeaders& read, const HttpHeaders::Manager& bank) {
        // The cells one text may occupy, both ends included. Ordering by bank and then by first
        // cell puts possible overlaps side by side.
        struct Room {
            int16_t bank;
            uint64_t first, last;
            bool operator<(const Room& o) const {
                return bank != o.bank ? bank < o.bank : first < o.first;
            }
        };
        std::vector<Room> rooms;
        // Two rooms per header, a name and a value; Read has already limited the count to the
        // slots present.
        rooms.reserve(2 * read.count_);
        for (std::size_t i = 0; i < read.count_; ++i) {
            const HttpHeaders::HeaderData& slot = read.Slot(i);
            for (const BankPointer* p : {&slot.name, &slot.value}) {
                if (p->bank != BankPointer::kInlineBank && p->bank < 0) continue;
                // Read has run Holds on these pointers and rebuilt the index for any further
                // banks, which this look-up by bank number depends on.
                const uint16_t used =
                    p->bank == BankPointer::kInlineBank
                        ? bank.used
                        : (*bank.bankIndex)[static_cast<std::size_t>(p->bank)]->used;
                // The room ends with the text's NUL.
                const uint64_t last = uint64_t{p->offset} + p->capacity;
                // With offset 10 and capacity 4 the NUL falls on cell 14, so the bank's use must
                // be at least 15.
                if (last >= used) ThrowBadForm(L"text room beyond the bank's use");
                rooms.push_back({p->bank, p->offset, last});
            }
        }
        std::sort(rooms.begin(), rooms.end());
        for (std::size_t i = 1; i < rooms.size(); ++i) {
            // Comparing neighbours is enough: if a room reaches a later one, it also reaches the
            // one right after it. Rooms 0-4 and 5-9 pass, 0-4 and 4-8 do not. An empty text still
            // takes the cell of its NUL.
            if (rooms[i].bank == rooms[i - 1].bank && rooms[i].first <= rooms[i - 1].last) {
                ThrowBadForm(L"text rooms that overlap");
            }
        }
    }

    // Everything is read into a local set and moved to the target last, so a form that throws
    // leaves the target as it was.
    static void Read(bs::AbstractIStream& in, HttpHeaders& target, bool textFlag) {
        HttpHeaders read;
        ReadPack(in, read.inlinePack_);
        const bool hasPacks = ReadFlag(in);
        const bool hasManager = ReadFlag(in);
        read.namePolicy_ = ReadFlag(in) ? HttpHeaders::UpperCase : HttpHeaders::AsIs;
        if (hasPacks) {
            read.morePacks_.emplace();
            const uint32_t packs = bs::detail::ReadUInt32(in);
            // One pack at a time: storage grows only with the bytes that arrive.
            for (uint32_t i = 0; i < packs; ++i) ReadPack(in, read.morePacks_->emplace_back());
        }
        // Fetched through WritableBank because a new set still points at the shared empty bank,
        // which must not be written to.
        HttpHeaders::Manager& bank = read.WritableBank();
        if (hasManager) {
            ReadBank(in, bank.used, bank.cells);
            CheckBankUse(bank.used);
            const bool hasBanks = ReadFlag(in);
            const bool hasLongTexts = ReadFlag(in);
            if (hasBanks) {
                bank.banks.emplace();
                const uint32_t banks = bs::detail::ReadUInt32(in);
                for (uint32_t i = 0; i < banks; ++i) {
                    auto& more = bank.banks->emplace_back();
                    ReadBank(in, more.used, more.cells);
                    CheckBankUse(more.used);
                }
                // Done after the last bank is added, and needed before any text is looked up by
                // bank number.
                bank.RebuildBankIndex();
            }
            if (hasLongTexts) {
                bank.longTexts.emplace();
                const uint32_t texts = bs::detail::ReadUInt32(in);
                for (uint32_t i = 0; i < texts; ++i) {
                    bs::BinarySerialization<std::wstring>::ImplDeserialize(
                        in, bank.longTexts->emplace_back(), textFlag);
                }
            }
        }
        const uint64_t count = bs::detail::ReadUInt64(in);
        // The inline pack counts too: one further pack gives 64 * 2 = 128 slots.
        const uint64_t slots = HttpHeaders::kPackSize * (1 + read.MorePackCount());
        if (count > slots) ThrowBadForm(L"more headers than slots");
        if (count > 0 && !hasManager) ThrowBadForm(L"headers without their texts");
        read.count_ = static_cast<std::size_t>(count);
        for (std::size_t i = 0; i < read.count_; ++i) {
            const HttpHeaders::HeaderData& slot = read.Slot(i);
            // The order of the tests matters: Resolve below follows the pointers, so they must
            // first be known to lie in the bank.
            if (!bank.Holds(slot.name) || !bank.Holds(slot.value) ||
                slot.name.bank == BankPointer::kNoText || slot.value.bank == BankPointer::kNoText) {
                ThrowBadForm(L"text outside the string bank");
            }
            if (!HasRoomInBank(slot.name) || !HasRoomInBank(slot.value)) {
                ThrowBadForm(L"text room outside the string bank");
            }
            // The slots were filled without Add, so its refusal of these characters is repeated
            // here.
            if (HasUnsafeCharacter(read.Resolve(slot.name)) ||
                HasUnsafeCharacter(read.Resolve(slot.value))) {
                ThrowBadForm(L"CR, LF or NUL in a header");
            }
            // Lookups go by the hash: one that is not the name's would hide the header.
            if (slot.nameHash != HttpHeaders::NameHash(read.Resolve(slot.name))) {
                ThrowBadForm(L"a name hash that is not its name's");
            }
        }
        CheckRoomsApart(read, bank);
        target = std::move(read);
    }
};

std::wstring HttpHeaders::ToHttpString(bool terminate) const {
    std::wstring text;
    ToHttpString(StlContainerAllocator<std::wstring>(text), terminate);
    return text;
}

// An empty set gives just "\r\n" with `terminate`, and nothing without it. Values go out unmasked,
// unlike in the log text.
StringView HttpHeaders::ToHttpString(const Allocator<wchar_t>& out, bool terminate) const {
    {
        detail::AllocatorAppendScope<wchar_t> scope(out);
        ForEach([&](const StringView& name, const StringView& value) {
            scope.Append(name.data(), name.size());
            scope.Append(L": ", 2);
            scope.Append(value.data(), value.size());
            scope.Append(L"\r\n", 2);
        });
        if (terminate) scope.Append(L"\r\n", 2);
    }
    // The inner block ends the append scope before the written text is asked for.
    return detail::WrittenText(out);
}

std::wstring HttpHeaders::ToString() const {
    std::wstring text;
    Stringify<HttpHeaders>::ToString(StlContainerAllocator<std::wstring>(text), *this);
    return text;
}

void Stringify<HttpHeaders>::ToString(const Allocator<wchar_t>& out, const HttpHeaders& headers,
                                      const PrivateHeaderSet* privateHeaders) {
    const PrivateHeaderSet& always = AlwaysHiddenHeaders();
    detail::AllocatorAppendScope<wchar_t> scope(out);
    bool first = true;
    headers.ForEach([&](const StringView& name, const StringView& value) {
        // The break goes before each header but the first, so the text does not end in one.
        if (!first) scope.Append(L"\n", 1);
        first = false;
        scope.Append(name.data(), name.size());
        scope.Append(L": ", 2);
        // The built-in set wins for the names it holds, so a caller's own set cannot uncover them;
        // for other names the caller's set decides.
        const PrivateHeaderSet* hidden = always.Contains(name) ? &always : privateHeaders;
        scope.Append([&](const Allocator<wchar_t>& target) {
            HideHeaderIfPrivate(target, name, value, hidden);
        });
    });
}

// Gives [[name, value], ...] rather than an object keyed by name, as names may repeat and their
// order counts. Values are written unmasked.
void Serialization<HttpHeaders>::Write(IObjectWriter& writer, const HttpHeaders& headers) {
    writer.BeginWriteArray();
    headers.ForEach([&](const StringView& name, const StringView& value) {
        writer.BeginWriteArray();
        writer.WriteElem(name);
        writer.WriteElem(value);
        writer.EndWriteArray();
    });
    writer.EndWriteArray();
}

// Clears the target first and fills it as it goes, so an exception part-way leaves the headers
// added up to then, unlike the binary reader.
void Serialization<HttpHeaders>::Read(const IObjectReader& reader, HttpHeaders& headers) {
    headers.Clear();
    reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& item) {
        boost::optional<std::wstring> name;
        boost::optional<std::wstring> value;
        item.IterateAll([&](boost::optional<StringView>, const IObjectReader& element) {
            // The two optionals also count the elements: the first fills the name, the second the
            // value, and a third throws.
            if (!name) {
                name = std::wstring();
                element.Read(*name);
            } else if (!value) {
                value = std::wstring();
                element.Read(*value);
            } else {
                throw Exception(0,
                                L"Failed to parse HttpHeaders object: extra data in single "
                                L"header array");
            }
        });
        // Tests presence, not length: ["X", ""] is accepted, while ["X"] and [] throw.
        if (!name || !value) {
            throw Exception(0,
                            L"Failed to parse HttpHeaders object: not enought data in single "
                            L"header array");
        }
        // Going through Add applies the target's name policy and the refusal of CR, LF and NUL.
        headers.Add(*name, *value);
    });
}

namespace bs {

AbstractOStream& BinarySerialization<HttpHeaders>::ImplSerialize(AbstractOStream& out,
                                                                 const HttpHeaders& headers,
                                                                 bool textFlag) {
    HttpHeadersBinaryAccess::Write(out, headers, textFlag);
    return out;
}

AbstractIStream& BinarySerialization<HttpHeaders>::ImplDeserialize(AbstractIStream& in,
                                                                   HttpHeaders& headers,
                                                                   bool textFlag) {
    HttpHeadersBinaryAccess::Read(in, headers, textFlag);
    return in;
}

}  // namespace bs

}  // namespace ovra
