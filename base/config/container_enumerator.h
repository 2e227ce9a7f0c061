// Enumerators over the strings of a std::vector<std::wstring>, for code that walks a list of
// texts through the ovra::IEnumerator interface (the joined-text writer among others).
//
//   std::vector<std::wstring> names{L"a", L"b"};
//   ovra::detail::StringContainerEnumeratorImpl e(names);
//   while (e.MoveNext()) std::wcout << e.GetCurrent();   // views of "a", then "b"
//
// The enumerator refers to the vector, which must outlive it and stay unchanged meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text/array_view.h"
#include "base/text/string_view.h"

namespace ovra::detail {

// Throws ovra::Exception "No current value in container".
[[noreturn]] void ThrowNoCurrentValueInContainer();

// Position shared by both enumerators: before the first element, on one, or past the last.
class ContainerPosition {
public:
    explicit ContainerPosition(uint64_t size) : size_(size) {}

    bool MoveNext() {
        if (index_ == kBeforeFirst) {
            index_ = 0;
        } else if (index_ < size_) {
            ++index_;
        }
        return index_ < size_;
    }
    // The current index; throws when not positioned on an element.
    uint64_t Current() const {
        if (index_ >= size_) ThrowNoCurrentValueInContainer();
        return index_;
    }

private:
    static constexpr uint64_t kBeforeFirst = ~uint64_t{0};
    uint64_t size_;
    uint64_t index_ = kBeforeFirst;
};

// Views of the vector's strings, in order.
class StringContainerEnumeratorImpl final : public IEnumerator<StringView> {
public:
    explicit StringContainerEnumeratorImpl(const std::vector<std::wstring>& items)
        : items_(&items), position_(items.size()) {}

    // Throws ovra::Exception before the first MoveNext() and after the end.
    StringView GetCurrent() const override { return StringView((*items_)[position_.Current()]); }
    bool MoveNext() override { return position_.MoveNext(); }

private:
    const std::vector<std::wstring>* items_;
    ContainerPosition position_;
};

// Copies of the vector's strings, in order.
class GenericContainerEnumeratorImpl final : public IEnumerator<std::wstring> {
public:
    explicit GenericContainerEnumeratorImpl(const std::vector<std::wstring>& items)
        : items_(&items), position_(items.size()) {}

    // Throws ovra::Exception before the first MoveNext() and after the end.
    std::wstring GetCurrent() const override { return (*items_)[position_.Current()]; }
    bool MoveNext() override { return position_.MoveNext(); }

private:
    const std::vector<std::wstring>* items_;
    ContainerPosition position_;
};

}  // namespace ovra::detail
