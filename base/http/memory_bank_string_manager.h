// ovra::MemoryBankStringManager: an append-only store of short texts in fixed banks of N
// characters, the first bank inside the object. Texts are never freed one by one; their
// space comes back only with Reset or destruction. A text is found again through the
// ovra::BankPointer that Store returned.
//
//   #include "base/text/string_view.h"
//   ovra::MemoryBankStringManager<wchar_t, 600> bank;
//   ovra::BankPointer p = bank.Store(L"gzip", 4, nullptr);
//   ovra::StringView text(bank.Resolve(p), p.length);   // L"gzip"
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

namespace detail {
[[noreturn]] void ThrowTooManyLongTexts();
}

// The place of one text in a bank manager.
struct BankPointer {
    // kNoText marks an empty slot; kLongText a text kept as its own string (offset = its
    // index among the long texts); kInlineBank the manager's own bank; 0 and up a further
    // bank by its number.
    static constexpr int16_t kNoText = -10;
    static constexpr int16_t kLongText = -2;
    static constexpr int16_t kInlineBank = -1;

    int16_t bank = kNoText;
    uint16_t offset = 0;
    uint32_t length = 0;
    // Characters that may be written over this place later (see Store's hint).
    uint32_t capacity = 0;

    bool operator==(const BankPointer&) const = default;
};

template <class C, unsigned short N>
class MemoryBankStringManager {
public:
    struct Bank {
        uint16_t used = 0;
        C cells[N] = {};
    };
    // Bank numbers fit int16_t; long texts are told apart by a 16-bit offset.
    static constexpr std::size_t kMaxBanks = 32768;
    static constexpr std::size_t kMaxLongTexts = 65536;

    MemoryBankStringManager() = default;
    // Every pointer valid in `other` is valid in the copy.
    MemoryBankStringManager(const MemoryBankStringManager& other)
        : used(other.used), banks(other.banks), longTexts(other.longTexts) {
        std::memcpy(cells, other.cells, sizeof(cells));
        RebuildBankIndex();
    }
    MemoryBankStringManager& operator=(const MemoryBankStringManager& other) {
        if (this != &other) {
            used = other.used;
            std::memcpy(cells, other.cells, sizeof(cells));
            banks = other.banks;
            longTexts = other.longTexts;
            RebuildBankIndex();
        }
        return *this;
    }

    // Stores `length` characters and a NUL. With a hint whose place (in a bank, not a long
    // text) has room, the text is written over the hinted place. Texts of N or more
    // characters, and every text once kMaxBanks further banks are full, become long texts.
    // Throws ovra::Exception when kMaxLongTexts long texts are already held.
    BankPointer Store(const C* text, uint32_t length, const BankPointer* hint) {
        if (length >= N) return StoreLong(text, length);
        if (hint && hint->capacity >= length &&
            (hint->bank == BankPointer::kInlineBank || hint->bank >= 0)) {
            C* place = MutableText(*hint);
            Copy(place, text, length);
            return BankPointer{hint->bank, hint->offset, length, hint->capacity};
        }
        if (Room(used) > length + 1)
            return StoreIn(used, cells, BankPointer::kInlineBank, text, length);
        if (!banks) {
            banks.emplace();
            bankIndex.emplace();
        }
        int16_t number = 0;
        for (Bank& bank : *banks) {
            if (Room(bank.used) > length + 1)
                return StoreIn(bank.used, bank.cells, number, text, length);
            ++number;
        }
        if (banks->size() < kMaxBanks) {
            Bank& bank = banks->emplace_back();
            bankIndex->push_back(&bank);
            return StoreIn(bank.used, bank.cells, static_cast<int16_t>(banks->size() - 1), text,
                           length);
        }
        return StoreLong(text, length);
    }

    // The first character of the text; null for an empty slot.
    const C* Resolve(const BankPointer& p) const {
        return const_cast<MemoryBankStringManager*>(this)->MutableText(p);
    }
    C* MutableText(const BankPointer& p) {
        switch (p.bank) {
            case BankPointer::kNoText:
                return nullptr;
            case BankPointer::kLongText:
                return (*longTexts)[p.offset].data();
            case BankPointer::kInlineBank:
                return cells + p.offset;
            default:
                return (*bankIndex)[static_cast<std::size_t>(p.bank)]->cells + p.offset;
        }
    }
    // Whether p designates `p.length` characters that this manager holds.
    bool Holds(const BankPointer& p) const {
        switch (p.bank) {
            case BankPointer::kNoText:
                return p.length == 0;
            case BankPointer::kLongText:
                return longTexts && p.offset < longTexts->size() &&
                       (*longTexts)[p.offset].size() == p.length;
            case BankPointer::kInlineBank:
                return uint64_t{p.offset} + p.length < N;
            default:
                return p.bank >= 0 && bankIndex &&
                       static_cast<std::size_t>(p.bank) < bankIndex->size() &&
                       uint64_t{p.offset} + p.length < N;
        }
    }

    // Forgets every text.
    void Reset() {
        used = 0;
        banks.reset();
        bankIndex.reset();
        longTexts.reset();
    }
    void RebuildBankIndex() {
        if (!banks) {
            bankIndex.reset();
            return;
        }
        bankIndex.emplace();
        bankIndex->reserve(banks->size());
        for (Bank& bank : *banks) bankIndex->push_back(&bank);
    }

    uint16_t used = 0;
    C cells[N] = {};
    std::optional<std::list<Bank>> banks;
    // Entry n points to bank number n of `banks`.
    std::optional<std::vector<Bank*>> bankIndex;
    std::optional<std::vector<std::basic_string<C>>> longTexts;

private:
    static uint32_t Room(uint16_t bankUsed) { return uint32_t{N} - bankUsed; }
    static void Copy(C* place, const C* text, uint32_t length) {
        if (length) std::memmove(place, text, length * sizeof(C));
        place[length] = C(0);
    }
    static BankPointer StoreIn(uint16_t& bankUsed, C* bankCells, int16_t number, const C* text,
                               uint32_t length) {
        const uint16_t offset = bankUsed;
        Copy(bankCells + offset, text, length);
        bankUsed = static_cast<uint16_t>(bankUsed + length + 1);
        return BankPointer{number, offset, length, length};
    }
    BankPointer StoreLong(const C* text, uint32_t length) {
        if (!longTexts) longTexts.emplace();
        if (longTexts->size() >= kMaxLongTexts) detail::ThrowTooManyLongTexts();
        longTexts->emplace_back(text, length);
        return BankPointer{BankPointer::kLongText, static_cast<uint16_t>(longTexts->size() - 1),
                           length, length};
    }
};

}  // namespace ovra
