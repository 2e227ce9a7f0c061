// Output buffers: the caller-supplied targets that every text-producing function of the
// library writes into.
//
//   std::wstring s = L"ab";
//   ovra::StlContainerAllocator<std::wstring> out(s);
//   ovra::StringView v = ovra::detail::WriteText(out, L"xyz", 3);  // s == L"abxyz", v == L"xyz"
//
// The writer contract: a writer takes `const Allocator<T>& out`, makes the storage hold
// out.start + n elements (calling ImplRealloc when that exceeds out.capacity or nobody holds
// the target), copies its n elements to buffer + start, sets end = start + n and returns a
// view of them. A writer that produces text in steps appends each step at `end`. Indices
// count elements from the target's own origin. Holding the target (AllocatorRef) keeps the
// storage pointer valid across writes; releasing the last hold trims storage to `end`.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/text/string_view.h"

namespace ovra {

// Polymorphic base of every target. Writers receive targets by const reference, so the
// state is mutable and ImplRealloc is const.
class BasicAllocator {
public:
    BasicAllocator() = default;
    BasicAllocator(const BasicAllocator&) = delete;
    BasicAllocator& operator=(const BasicAllocator&) = delete;
    // Destroying a target never commits.
    virtual ~BasicAllocator() = default;

    // Runs when the last hold is released: trims the storage to exactly `end`.
    virtual void ImplCommit() const;
    // Makes the storage hold exactly n elements from the origin; returns element 0.
    virtual void* ImplRealloc(uint64_t n) const = 0;

    mutable uint64_t start = 0;
    mutable uint64_t end = 0;
    mutable uint64_t capacity = 0;
    mutable int32_t refCount = 0;
    mutable void* buffer = nullptr;
};

template <class T>
class Allocator : public BasicAllocator {
public:
    using value_type = T;
    using View = typename detail::StringViewTypeHelper<T>::type;

    T* Buffer() const { return static_cast<T*>(buffer); }
};

namespace detail {

template <class C>
concept HasUninitializedResize = requires(C c) { c.uninitialized_resize(std::size_t{}); };

}  // namespace detail

// Appends after the existing content of a container (std::wstring, std::string, a vector of
// unsigned char, a stack string). The container's earlier text is never touched. The
// adapter must not outlive its container.
template <class C>
class StlContainerAllocator
    : public Allocator<std::conditional_t<std::is_same_v<typename C::value_type, wchar_t>, wchar_t,
                                          char>> {
public:
    using T = std::conditional_t<std::is_same_v<typename C::value_type, wchar_t>, wchar_t, char>;

    explicit StlContainerAllocator(C& container)
        : origin(container.size()), container(&container) {}

    void* ImplRealloc(uint64_t n) const override {
        if constexpr (detail::HasUninitializedResize<C>) {
            container->uninitialized_resize(origin + n);
        } else {
            container->resize(origin + n);
        }
        return reinterpret_cast<T*>(container->data()) + origin;
    }

    uint64_t origin;
    C* container;
};

// Writes into a fixed caller buffer of `size` elements; a larger request throws
// ovra::Exception and leaves the target and what was written before unchanged.
template <class T>
class StaticAllocator : public Allocator<T> {
public:
    StaticAllocator(T* buffer, uint64_t size) : fixedBuffer(buffer), fixedSize(size) {}

    void* ImplRealloc(uint64_t n) const override;

    T* fixedBuffer;
    uint64_t fixedSize;
};

namespace detail {

[[noreturn]] void ThrowStaticAllocatorOverflow();

// A hold on a target: storage calls are skipped while the target is held and large enough.
class AllocatorRef {
public:
    explicit AllocatorRef(const BasicAllocator& target) : target_(&target) { ++target_->refCount; }
    AllocatorRef(AllocatorRef&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
    AllocatorRef(const AllocatorRef&) = delete;
    AllocatorRef& operator=(const AllocatorRef&) = delete;
    ~AllocatorRef() { Release(); }

    void Release() {
        if (!target_) return;
        if (--target_->refCount == 0) target_->ImplCommit();
        target_ = nullptr;
    }

private:
    const BasicAllocator* target_;
};

// Makes the storage reach `required_end`, following the growth rule of the contract.
template <class T>
inline T* EnsureStorage(const Allocator<T>& out, uint64_t required_end) {
    if (required_end > out.capacity || out.refCount < 1) {
        out.buffer = out.ImplRealloc(required_end);
        out.capacity = required_end;
    }
    return out.Buffer();
}

// Reserves n elements at `start`, sets end = start + n and returns where to write them.
template <class T>
inline T* WriteUninitialized(const Allocator<T>& out, uint64_t n) {
    T* buf = EnsureStorage(out, out.start + n);
    out.end = out.start + n;
    return buf + out.start;
}

// The whole writer contract for a ready text: copies it at `start` and returns its view.
template <class T>
inline typename Allocator<T>::View WriteText(const Allocator<T>& out, const T* text, uint64_t n) {
    T* dst = WriteUninitialized(out, n);
    if (n) std::memcpy(dst, text, n * sizeof(T));
    return typename Allocator<T>::View(out.Buffer() + out.start, n);
}

template <class T>
inline typename Allocator<T>::View WriteText(const Allocator<T>& out,
                                             const BasicStringView<T>& text) {
    return WriteText(out, text.data(), text.size());
}

// Reserves k more elements at `end` for a writer that works in steps.
template <class T>
inline T* AppendUninitialized(const Allocator<T>& out, uint64_t k) {
    T* buf = EnsureStorage(out, out.end + k);
    T* dst = buf + out.end;
    out.end += k;
    return dst;
}

template <class T>
inline void AppendText(const Allocator<T>& out, const T* text, uint64_t k) {
    T* dst = AppendUninitialized(out, k);
    if (k) std::memcpy(dst, text, k * sizeof(T));
}

// The text a writer produced: from `start` to `end`.
template <class T>
inline typename Allocator<T>::View WrittenText(const Allocator<T>& out) {
    return typename Allocator<T>::View(out.Buffer() + out.start, out.end - out.start);
}

// Runs an inner writer after what is already written; returns the [offset, length) it
// produced, relative to the target's origin. `start` is restored, also on exceptions.
template <class T, class Writer>
std::pair<uint64_t, uint64_t> NestedWrite(const Allocator<T>& out, Writer&& writer) {
    struct Restore {
        const BasicAllocator& out;
        uint64_t saved;
        ~Restore() { out.start = saved; }
    } restore{out, out.start};
    out.start = out.end;
    writer(out);
    return {out.start, out.end - out.start};
}

// Gathers the output of several writers, one after the other, into one caller target.
template <class T>
class AllocatorAppendScope {
public:
    explicit AllocatorAppendScope(const Allocator<T>& target) : target_(&target), hold_(target) {}
    AllocatorAppendScope(const AllocatorAppendScope&) = delete;
    AllocatorAppendScope& operator=(const AllocatorAppendScope&) = delete;
    ~AllocatorAppendScope() {
        const Allocator<T>& t = *target_;
        t.end = t.start + written_;
        if (t.end > t.capacity || t.refCount < 1) {
            t.buffer = t.ImplRealloc(t.end);
            t.capacity = t.end;
        }
        if (t.capacity != t.end) {
            t.buffer = t.ImplRealloc(t.end);
            t.capacity = t.end;
        }
        hold_.Release();
    }

    // Calls writer(target) with the target's start moved past what was gathered so far.
    template <class Writer>
    void Append(Writer&& writer) {
        const Allocator<T>& t = *target_;
        struct Restore {
            const Allocator<T>& t;
            uint64_t saved;
            ~Restore() { t.start = saved; }
        } restore{t, t.start};
        t.start = restore.saved + written_;
        writer(t);
        written_ += t.end - t.start;
    }

    void Append(const T* text, uint64_t n) {
        Append([&](const Allocator<T>& t) { WriteText(t, text, n); });
    }

    uint64_t written() const { return written_; }

private:
    const Allocator<T>* target_;
    AllocatorRef hold_;
    uint64_t written_ = 0;
};

// The same scope over its own adapter: appends to the end of a container with no slack.
template <class C>
class ContainerAppendScope {
public:
    using T = typename StlContainerAllocator<C>::T;

    explicit ContainerAppendScope(C& container) : adapter_(container), hold_(adapter_) {}
    ContainerAppendScope(const ContainerAppendScope&) = delete;
    ContainerAppendScope& operator=(const ContainerAppendScope&) = delete;
    ~ContainerAppendScope() {
        adapter_.end = written_;
        if (adapter_.capacity != written_ || adapter_.refCount < 1) {
            adapter_.buffer = adapter_.ImplRealloc(written_);
            adapter_.capacity = written_;
        }
        hold_.Release();
    }

    template <class Writer>
    void Append(Writer&& writer) {
        struct Restore {
            const Allocator<T>& t;
            ~Restore() { t.start = 0; }
        } restore{adapter_};
        adapter_.start = written_;
        writer(static_cast<const Allocator<T>&>(adapter_));
        written_ += adapter_.end - adapter_.start;
    }

    uint64_t written() const { return written_; }

private:
    StlContainerAllocator<C> adapter_;
    AllocatorRef hold_;
    uint64_t written_ = 0;
};

}  // namespace detail

// Builds a string piece by piece through any writer; handed to trace writers.
template <class T, class S = std::basic_string<T>>
class StringBuilder {
public:
    explicit StringBuilder(S& target) : target_(&target) {}

    // Appends what `writer(const Allocator<T>&)` writes.
    template <class Writer>
    StringBuilder& AppendWith(Writer&& writer) {
        detail::ContainerAppendScope<S> scope(*target_);
        scope.Append(std::forward<Writer>(writer));
        return *this;
    }
    StringBuilder& Append(const detail::BasicStringView<T>& text) {
        target_->append(text.data(), text.size());
        return *this;
    }
    StringBuilder& Append(const T* text) { return Append(detail::BasicStringView<T>(text)); }
    StringBuilder& Append(T c) {
        target_->push_back(c);
        return *this;
    }
    StringBuilder& operator<<(const detail::BasicStringView<T>& text) { return Append(text); }
    StringBuilder& operator<<(const std::basic_string<T>& text) { return Append(text); }
    StringBuilder& operator<<(const T* text) { return Append(text); }
    StringBuilder& operator<<(T c) { return Append(c); }

    S& str() { return *target_; }
    const S& str() const { return *target_; }

private:
    S* target_;
};

using WStringBuilder = StringBuilder<wchar_t, std::wstring>;

template <class T>
void* StaticAllocator<T>::ImplRealloc(uint64_t n) const {
    if (n > fixedSize) detail::ThrowStaticAllocatorOverflow();
    return fixedBuffer;
}

extern template class StaticAllocator<wchar_t>;
extern template class StaticAllocator<char>;
extern template class StlContainerAllocator<std::wstring>;
extern template class StlContainerAllocator<std::string>;
extern template class StlContainerAllocator<std::vector<unsigned char>>;

}  // namespace ovra
