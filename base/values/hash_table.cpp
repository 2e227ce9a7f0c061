/*
 * Implements lookup, editing and comparison for a name-to-value table whose storage is shared
 * between copies. Lookups and edits take the map from Detach when they hand out mutable access or
 * change it, and from Held when they only read, then search it by string view. A miss ends in a
 * throwing helper, a null pointer or the end iterator, depending on the method.
 */
#include "base/values/hash_table.h"

#include "base/values/copy_on_write.h"

namespace ovra {

namespace {

[[noreturn]] void ThrowKeyNotFound(StringView name) {
    std::wstring message = L"Ключ ";
    message.append(name.data(), name.size());
    message += L" не найден в ассоциативном массиве!";
    throw HashKeyNotFoundException(message);
}

// Throws the base class, so a handler for HashKeyNotFoundException does not catch a GetItem miss.
[[noreturn]] void ThrowGetItemMissing(StringView name) {
    std::wstring message = L"GetItem: key '";
    message.append(name.data(), name.size());
    message += L"' does not exist";
    throw Exception(message);
}

}  // namespace

HashTable::HashTable() : data_(std::make_shared<Data>()) {}

// The map is built aside and installed last, so an exception while copying an entry leaves data_
// untouched.
void HashTable::Fill(std::initializer_list<const Entry*> entries) {
    auto data = std::make_shared<Data>();
    for (const Entry* entry : entries) data->map.emplace(*entry);  // the first value stays
    data_ = std::move(data);
}

HashTable::Map& HashTable::Detach() { return detail::DetachedStorage(data_).map; }

// Callers bind the result to a const reference: a write through it would reach every handle
// sharing the storage.
HashTable::Map& HashTable::Held() const { return detail::HeldStorage(data_).map; }

HashTable::Iterator HashTable::FindOrThrow(StringView name) {
    // Detaching comes before the search because an iterator found earlier would point into the old
    // shared map.
    Map& map = Detach();
    const auto it = map.find(name);
    if (it == map.end()) ThrowKeyNotFound(name);
    return it;
}

HashTable::ConstIterator HashTable::FindOrThrow(StringView name) const {
    const Map& map = Held();
    const auto it = map.find(name);
    if (it == map.end()) ThrowKeyNotFound(name);
    return it;
}

AnyValue& HashTable::GetItem(StringView name) {
    Map& map = Detach();
    const auto it = map.find(name);
    if (it == map.end()) ThrowGetItemMissing(name);
    return it->second;
}

const AnyValue& HashTable::GetItem(StringView name) const {
    const Map& map = Held();
    const auto it = map.find(name);
    if (it == map.end()) ThrowGetItemMissing(name);
    return it->second;
}

AnyValue* HashTable::TryGetItem(StringView name) {
    Map& map = Detach();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

const AnyValue* HashTable::TryGetItem(StringView name) const {
    const Map& map = Held();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

HashTable::Iterator HashTable::Emplace(std::wstring name, AnyValue value) {
    return Detach().try_emplace(std::move(name), std::move(value)).first;
}

void HashTable::Put(const std::wstring& name, const AnyValue& value) {
    Map& map = Detach();
    const auto it = map.find(StringView(name));
    if (it == map.end()) {
        map.emplace(name, value);
    } else {
        it->second = value;
    }
}

HashTable::Iterator HashTable::Delete(const StringView& name) {
    Map& map = Detach();
    const auto it = map.find(name);
    if (it == map.end()) return it;
    return map.erase(it);
}

bool HashTable::operator==(const HashTable& other) const {
    const Map& mine = Held();
    const Map& theirs = other.Held();
    // Names are unique, so equal sizes plus every name found in theirs mean equal name sets;
    // without this check {a} would equal {a, b}.
    if (mine.size() != theirs.size()) return false;
    for (const auto& [name, value] : mine) {
        const auto it = theirs.find(StringView(name));
        if (it == theirs.end() || !(value == it->second)) return false;
    }
    return true;
}

HashKey::HashKey(const std::wstring& name) : data_(std::make_shared<Data>(Data{name})) {}

// The reference points into the shared storage and lasts only while some key holds it.
const std::wstring& HashKey::Name() const { return detail::HeldStorage(data_).name; }

}  // namespace ovra
