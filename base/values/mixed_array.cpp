/*
 * Implements construction, element access, positional editing and comparison over one shared
 * vector. Members that hand out or make changes go through Detach, so a write does not reach other
 * handles; read-only ones go through Held, which keeps the sharing.
 */
#include "base/values/mixed_array.h"

#include <string>

#include "base/values/copy_on_write.h"

namespace ovra {

namespace {

[[noreturn]] void ThrowIndexOutOfRange(unsigned long index, unsigned long size) {
    throw MixedArrayIndexOutOfRangeException(
        L"Индекс массива находится за пределами допустимых значений: " + std::to_wstring(index) +
        L". Максимум: " + std::to_wstring(size));
}

[[noreturn]] void ThrowGetItemOutOfRange() { throw Exception(L"GetItem: out of range"); }

}  // namespace

MixedArray::MixedArray() : data_(std::make_shared<Data>()) {}

MixedArray::MixedArray(FromList, std::initializer_list<const AnyValue*> values) {
    auto data = std::make_shared<Data>();
    // The list carries pointers because initializer_list elements are themselves copies; this way
    // each value is copied just once, into the vector.
    for (const AnyValue* value : values) data->items.push_back(*value);
    data_ = std::move(data);
}

MixedArray::Queue& MixedArray::Detach() { return detail::DetachedStorage(data_).items; }

MixedArray::Queue& MixedArray::Held() const { return detail::HeldStorage(data_).items; }

AnyValue& MixedArray::operator[](unsigned long index) {
    // Detaching comes before the range check, so even a failed or read-only use of this overload
    // ends the sharing.
    Queue& items = Detach();
    if (index >= items.size()) ThrowIndexOutOfRange(index, items.size());
    return items[index];
}

AnyValue MixedArray::operator[](unsigned long index) const {
    const Queue& items = Held();
    if (index >= items.size()) ThrowIndexOutOfRange(index, items.size());
    return items[index];
}

AnyValue& MixedArray::GetItem(unsigned long index) {
    Queue& items = Detach();
    if (index >= items.size()) ThrowGetItemOutOfRange();
    return items[index];
}

const AnyValue& MixedArray::GetItem(unsigned long index) const {
    const Queue& items = Held();
    if (index >= items.size()) ThrowGetItemOutOfRange();
    return items[index];
}

void MixedArray::Insert(unsigned long pos, const AnyValue& value) {
    Queue& items = Detach();
    // A position equal to the size gives end(), which appends.
    items.insert(items.begin() + static_cast<long>(pos), value);
}

void MixedArray::Delete(unsigned long pos) {
    Queue& items = Detach();
    // Later elements move down one: deleting 1 from [a, b, c] leaves c at 1.
    items.erase(items.begin() + static_cast<long>(pos));
}

bool MixedArray::operator==(const MixedArray& other) const {
    const Queue& mine = Held();
    const Queue& theirs = other.Held();
    // The loop is bounded by this array's size alone, so equal sizes keep theirs[i] in range.
    if (mine.size() != theirs.size()) return false;
    for (unsigned long i = 0; i < mine.size(); ++i)
        if (!(mine[i] == theirs[i])) return false;
    return true;
}

}  // namespace ovra
