/*
 * Trims a target's storage to its written end when the last hold goes, throws the overflow error
 * for fixed buffers, and instantiates the adapter templates that the header declares extern.
 */
#include "base/text/allocator.h"

#include "base/text/exception.h"

namespace ovra {

void BasicAllocator::ImplCommit() const {
    if (end != capacity) {
        buffer = ImplRealloc(end);
        capacity = end;
    }
}

namespace detail {

void ThrowStaticAllocatorOverflow() {
    throw Exception(L"Превышение размера выделеного для статического алокатора");
}

}  // namespace detail

template class StaticAllocator<wchar_t>;
template class StaticAllocator<char>;
template class StlContainerAllocator<std::wstring>;
template class StlContainerAllocator<std::string>;
template class StlContainerAllocator<std::vector<unsigned char>>;

}  // namespace ovra
