// ovra::HashTable, the object of the dynamic values: entries of a name and an ovra::AnyValue,
// names unique and visited in ascending ordinal order; and ovra::HashKey, which writes an
// entry as an assignment.
//
//   ovra::HashTable t(ovra::HashKey(L"b") = 1L, ovra::HashKey(L"a") = L"x");
//   t.Put(L"b", 2.5);                 // replaces; Emplace/Append keep an existing value
//   for (auto& [name, value] : std::as_const(t)) std::wcout << name;   // a, then b
//
// A table is a handle to shared storage: copies share the entries, and a change to shared
// storage first copies it (one level deep; nested containers stay shared until they change).
// A handle is used by one thread at a time; handles sharing storage may be on different
// threads. Any member may give a table without storage (moved from) new empty storage.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"
#include "base/values/value_fwd.h"

namespace ovra {

// A name missing from a table ("Ключ <name> не найден в ассоциативном массиве!").
class HashKeyNotFoundException : public Exception {
    OVRA_EXCEPTION_CLASS(HashKeyNotFoundException, Exception)
};

// A JSON object text that ovra::HashTable::FromString could not read (no callback given).
class HashTableBadStringException : public Exception {
    OVRA_EXCEPTION_CLASS(HashTableBadStringException, Exception)
};

namespace detail {

// Ordinal order of names: code units compared as signed 32-bit numbers, a proper prefix
// first. Transparent, so that lookups by view build no string.
struct OrdinalLess {
    using is_transparent = void;
    bool operator()(StringView a, StringView b) const { return a.compare_to(b) < 0; }
};

}  // namespace detail

class HashTable {
public:
    using Entry = std::pair<const std::wstring, AnyValue>;
    using Map = std::map<std::wstring, AnyValue, detail::OrdinalLess>;
    // The storage that handles share.
    struct Data {
        Map map;
    };
    using Iterator = Map::iterator;
    using ConstIterator = Map::const_iterator;
    using ErrorCallback = detail::ValueErrorCallback;

    // The result of the text readers when they read no value.
    static constexpr unsigned long NPOS = detail::kValueNpos;

    HashTable();
    // 1 to 20 entries, inserted in order; a repeated name keeps its first value. The value
    // type is incomplete here, so the entries go to a member function by address, and the
    // form of one entry takes nothing but an entry: the copy of a table must not look into
    // the entry type.
    template <class E, std::enable_if_t<std::is_same_v<E, Entry>, int> = 0>
    explicit HashTable(const E& p1) {
        Fill({std::addressof(p1)});
    }
    HashTable(const Entry& p1, const Entry& p2) { Fill({std::addressof(p1), std::addressof(p2)}); }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9,
              const Entry& p10) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13, const Entry& p14) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13), std::addressof(p14)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13, const Entry& p14,
              const Entry& p15) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13), std::addressof(p14), std::addressof(p15)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13, const Entry& p14,
              const Entry& p15, const Entry& p16) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13), std::addressof(p14), std::addressof(p15), std::addressof(p16)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13, const Entry& p14,
              const Entry& p15, const Entry& p16, const Entry& p17) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13), std::addressof(p14), std::addressof(p15), std::addressof(p16),
              std::addressof(p17)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13, const Entry& p14,
              const Entry& p15, const Entry& p16, const Entry& p17, const Entry& p18) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13), std::addressof(p14), std::addressof(p15), std::addressof(p16),
              std::addressof(p17), std::addressof(p18)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13, const Entry& p14,
              const Entry& p15, const Entry& p16, const Entry& p17, const Entry& p18,
              const Entry& p19) {
        Fill({std::addressof(p1), std::addressof(p2), std::addressof(p3), std::addressof(p4),
              std::addressof(p5), std::addressof(p6), std::addressof(p7), std::addressof(p8),
              std::addressof(p9), std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13), std::addressof(p14), std::addressof(p15), std::addressof(p16),
              std::addressof(p17), std::addressof(p18), std::addressof(p19)});
    }
    HashTable(const Entry& p1, const Entry& p2, const Entry& p3, const Entry& p4, const Entry& p5,
              const Entry& p6, const Entry& p7, const Entry& p8, const Entry& p9, const Entry& p10,
              const Entry& p11, const Entry& p12, const Entry& p13, const Entry& p14,
              const Entry& p15, const Entry& p16, const Entry& p17, const Entry& p18,
              const Entry& p19, const Entry& p20) {
        Fill({std::addressof(p1),  std::addressof(p2),  std::addressof(p3),  std::addressof(p4),
              std::addressof(p5),  std::addressof(p6),  std::addressof(p7),  std::addressof(p8),
              std::addressof(p9),  std::addressof(p10), std::addressof(p11), std::addressof(p12),
              std::addressof(p13), std::addressof(p14), std::addressof(p15), std::addressof(p16),
              std::addressof(p17), std::addressof(p18), std::addressof(p19), std::addressof(p20)});
    }
    HashTable(const HashTable& other) noexcept = default;
    HashTable(HashTable&& other) noexcept = default;
    HashTable& operator=(const HashTable& other) noexcept = default;
    HashTable& operator=(HashTable&& other) noexcept = default;
    ~HashTable() = default;

    // The value under a name. Missing: operator[] and Find throw HashKeyNotFoundException,
    // GetItem throws ovra::Exception "GetItem: key '<name>' does not exist", TryFind gives
    // End() and TryGetItem null. None of them creates an entry. The mutable forms first make
    // the storage this table's own.
    AnyValue& operator[](const std::wstring& name);
    AnyValue& operator[](const StringView& name);
    AnyValue& operator[](const wchar_t* name);
    AnyValue operator[](const std::wstring& name) const;
    AnyValue operator[](const StringView& name) const;
    AnyValue operator[](const wchar_t* name) const;
    Iterator Find(const std::wstring& name) { return FindOrThrow(name); }
    Iterator Find(const StringView& name) { return FindOrThrow(name); }
    Iterator Find(const wchar_t* name) { return FindOrThrow(StringView(name)); }
    ConstIterator Find(const std::wstring& name) const { return FindOrThrow(name); }
    ConstIterator Find(const StringView& name) const { return FindOrThrow(name); }
    ConstIterator Find(const wchar_t* name) const { return FindOrThrow(StringView(name)); }
    Iterator TryFind(const std::wstring& name);
    Iterator TryFind(const StringView& name);
    Iterator TryFind(const wchar_t* name);
    ConstIterator TryFind(const std::wstring& name) const;
    ConstIterator TryFind(const StringView& name) const;
    ConstIterator TryFind(const wchar_t* name) const;
    AnyValue& GetItem(StringView name);
    const AnyValue& GetItem(StringView name) const;
    AnyValue* TryGetItem(StringView name);
    const AnyValue* TryGetItem(StringView name) const;

    // Add (name, value) unless the name is present, in which case the entry stays as it was;
    // the result points at the entry under the name.
    Iterator Emplace(std::wstring name, AnyValue value);
    Iterator Append(std::wstring name, AnyValue value);
    Iterator Append(StringView name, AnyValue value);
    Iterator Append(const wchar_t* name, AnyValue value);
    Iterator Append(const Entry& entry);
    HashTable& operator+=(const Entry& entry);
    // Adds the entry, or replaces the value of an existing one.
    void Put(const std::wstring& name, const AnyValue& value);
    // Remove an entry; the result is the entry after it. A missing name changes nothing and
    // gives End(). The iterator form needs an iterator into this table's current, unshared
    // storage (from a mutable Begin, Find, TryFind or Emplace with no copy made since).
    Iterator Delete(const std::wstring& name) { return Delete(StringView(name)); }
    Iterator Delete(const StringView& name);
    Iterator Delete(const wchar_t* name) { return Delete(StringView(name)); }
    Iterator Delete(const Iterator& position);

    unsigned long Size() const { return Held().size(); }
    Iterator Begin() { return Detach().begin(); }
    Iterator End() { return Detach().end(); }
    ConstIterator Begin() const { return Held().begin(); }
    ConstIterator End() const { return Held().end(); }
    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator begin() const { return Begin(); }
    ConstIterator end() const { return End(); }

    // Same names with equal values (ovra::AnyValue equality).
    bool operator==(const HashTable& other) const;
    bool operator!=(const HashTable& other) const { return !(*this == other); }

    // JSON text of an object, as ovra::AnyValue writes and reads it. The readers throw
    // HashTableBadStringException when no callback is given; a successful read replaces all
    // entries, a failed one keeps them; a repeated name keeps its first value.
    std::wstring ToString() const;
    StringView ToString(const Allocator<wchar_t>& out) const;
    void ToStringWithIndent(const Allocator<wchar_t>& out, unsigned long indent,
                            unsigned long level) const;
    StringView ToHumanReadableString(const Allocator<wchar_t>& out, unsigned long indent) const;
    // The same as bytes in a code page. A character that the code page lacks is written as
    // a \u escape; one that survives that rewrite but is still not encodable throws
    // ovra::EncodeException.
    BinaryStringView ToString(const Allocator<char>& out, Encoding::Type encoding) const;
    void ToStringWithIndent(const Allocator<char>& out, Encoding::Type encoding,
                            unsigned long indent, unsigned long level) const;
    BinaryStringView ToHumanReadableString(const Allocator<char>& out, Encoding::Type encoding,
                                           unsigned long indent) const;
    unsigned long ReadFrom(const StringView& text, unsigned long pos, ErrorCallback onError = {});
    unsigned long ReadFrom(const std::wstring& text, unsigned long pos, ErrorCallback onError = {});
    unsigned long ReadFrom(const wchar_t* text, unsigned long pos, ErrorCallback onError = {}) {
        return ReadFrom(StringView(text), pos, std::move(onError));
    }
    unsigned long FromString(const StringView& text, ErrorCallback onError = {});
    unsigned long FromString(const std::wstring& text, ErrorCallback onError = {});
    unsigned long FromString(const wchar_t* text, ErrorCallback onError = {}) {
        return FromString(StringView(text), std::move(onError));
    }
    // Decodes all bytes from the code page (invalid bytes throw ovra::EncodeException),
    // then reads from position 0 of the decoded text.
    unsigned long FromString(const BinaryStringView& bytes, Encoding::Type encoding,
                             ErrorCallback onError = {});
    unsigned long FromString(const std::string& bytes, Encoding::Type encoding,
                             ErrorCallback onError = {});

private:
    friend struct detail::JsonAccess;
    // Adds the entries to new storage; a repeated name keeps its first value.
    void Fill(std::initializer_list<const Entry*> entries);

    // The storage, made unshared (copied when shared, created when absent).
    Map& Detach();
    // The storage as it is, created when absent.
    Map& Held() const;
    Iterator FindOrThrow(StringView name);
    ConstIterator FindOrThrow(StringView name) const;

    mutable std::shared_ptr<Data> data_;
};

// The compact JSON text as UTF-8; extraction reads one word (compact text only) as JSON,
// throwing HashTableBadStringException on an error.
std::ostream& operator<<(std::ostream& stream, const HashTable& value);
std::istream& operator>>(std::istream& stream, HashTable& value);
std::wostream& operator<<(std::wostream& stream, const HashTable& value);
std::wistream& operator>>(std::wistream& stream, HashTable& value);

template <>
struct Stringify<HashTable, void> {
    static void ToString(const Allocator<wchar_t>& out, const HashTable& value);
};

template <>
struct DeStringify<HashTable, void> {
    static HashTable FromString(const StringView& text);
};

// Writes table entries as assignments: HashKey(L"k") = value gives the entry (k, value).
class HashKey {
public:
    HashKey(const std::wstring& name);
    HashKey(const HashKey& other) noexcept = default;
    HashKey(HashKey&& other) noexcept = default;
    ~HashKey() = default;

    // The entry of the key's name and the value; the key does not change.
    HashTable::Entry operator=(const AnyValue& value) const;
    // Shares the other key's name.
    HashKey& operator=(const HashKey& other) noexcept = default;
    HashKey& operator=(HashKey&& other) noexcept = default;

    std::wstring ToString() const { return Name(); }
    operator std::wstring() const { return Name(); }

private:
    struct Data {
        std::wstring name;
    };
    // A moved-from key reads as the empty name.
    const std::wstring& Name() const;

    mutable std::shared_ptr<Data> data_;
};

}  // namespace ovra

// The value, and the members above that need it complete.
#include "base/values/any_value.h"
