// Interning of wide texts: equal texts asked for through one pool share one stored copy and
// are held through small references that compare by identity.
//
//   ovra::sp::StringPool pool;
//   ovra::sp::StringPoolReference a = pool.GetReference(L"Москва");
//   ovra::sp::StringPoolReference b = pool.GetReference(ovra::StringView(L"Москва"));
//   a == b;            // true: the same stored text
//   a.Get();           // L"Москва" as a view, valid while a reference holds it
//
// An owned text lives until its last reference is dropped. With the fast allocation
// strategy, texts of up to 16383 characters are copied into a block arena instead: they are
// not counted, references to them copy without locking, and they stay until the pool goes.
// References must not outlive their pool. Making, copying and dropping references is
// thread-safe; moving and destroying pools is not.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "base/text/string_view.h"

namespace ovra::sp {

// The stored text: a view into the pool's arena (alternative 0) or an owned copy (1).
using StringPoolElement = std::variant<StringView, std::wstring>;

namespace detail {

inline StringView TextOf(const StringPoolElement& element) {
    if (const StringView* view = std::get_if<StringView>(&element)) return *view;
    return StringView(std::get<std::wstring>(element));
}

// Characters compared as signed 32-bit values, then the shorter text first.
struct ElementLess {
    using is_transparent = void;
    bool operator()(const StringPoolElement& a, const StringPoolElement& b) const {
        return TextOf(a).compare_to(TextOf(b)) < 0;
    }
    bool operator()(const StringPoolElement& a, const StringView& b) const {
        return TextOf(a).compare_to(b) < 0;
    }
    bool operator()(const StringView& a, const StringPoolElement& b) const {
        return a.compare_to(TextOf(b)) < 0;
    }
};

}  // namespace detail

class StringPoolReference;

class StringPool {
public:
    // Elements and their use counts (arena elements keep 0).
    using Entries = std::map<StringPoolElement, uint32_t, detail::ElementLess>;
    using Position = Entries::iterator;

    struct Statistics {
        uint64_t elements = 0;
        uint64_t arenaBlocks = 0;  // blocks allocated besides the pool's own first one
        uint64_t overflowTexts = 0;
    };

    StringPool();
    // Takes the other pool's texts; the other must not be used until a pool is moved into it.
    StringPool(StringPool&& other) noexcept;
    StringPool& operator=(StringPool&& other) noexcept;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;
    ~StringPool();

    // The reference to the interned text; the empty text gives a null reference.
    // Allocation failures propagate with the pool unchanged.
    StringPoolReference GetReference(StringView text);
    StringPoolReference GetReference(const std::wstring& text);
    StringPoolReference GetReference(const wchar_t* text);

    // Whether texts interned from now on go into the arena (off in a new pool). Not locked:
    // set it before the pool is shared.
    void SetUseFastAllocationStrategyEnabled(bool enabled);
    bool GetUseFastAllocationStrategyEnabled() const;

    // Counting of owned elements, used by references; arena elements are left alone.
    void AddRef(Position position);
    void Release(Position position);

    Statistics GetStatistics() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

class StringPoolReference {
public:
    StringPoolReference() = default;
    StringPoolReference(StringPool* pool, StringPool::Position entry)
        : pool_(pool), entry_(entry) {}
    StringPoolReference(const StringPoolReference& other);
    StringPoolReference& operator=(const StringPoolReference& other);
    StringPoolReference(StringPoolReference&& other) noexcept;
    // Exchanges the two references.
    StringPoolReference& operator=(StringPoolReference&& other) noexcept;
    ~StringPoolReference() { Reset(); }

    // The text; empty for a null reference.
    StringView Get() const { return pool_ ? detail::TextOf(entry_->first) : StringView(); }
    bool IsNull() const { return pool_ == nullptr; }
    // Drops the element and makes the reference null.
    void Reset();

    // The same element (for one pool: the same text).
    bool operator==(const StringPoolReference& other) const;
    bool operator!=(const StringPoolReference& other) const { return !(*this == other); }
    // By text, a null reference counting as the empty text.
    bool operator<(const StringPoolReference& other) const {
        return Get().compare_to(other.Get()) < 0;
    }

private:
    StringPool* pool_ = nullptr;
    StringPool::Position entry_{};
};

}  // namespace ovra::sp
