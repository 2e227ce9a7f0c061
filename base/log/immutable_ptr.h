// A shared pointer to an object that nothing changes any more: a log context is built,
// frozen and then published through one, after which any number of records and threads
// share it without locking.
//
//   #include "base/log/log_context.h"
//   auto ctx = ovra::log::ThreadContext::CloneCurrent();
//   ctx->methodName.assign(L"Files.Read", 10);
//   ovra::log::ImmutablePtr<ovra::log::ThreadContext> published(std::move(ctx));  // frozen
#pragma once

#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra::log {

template <class T>
class ImmutablePtr {
public:
    ImmutablePtr() = default;
    // Freezes the object (when it is not frozen yet) and takes it over.
    explicit ImmutablePtr(std::unique_ptr<T> object) {
        if (object) {
            if (!object->frozen) object->Freeze();
            ptr_ = std::shared_ptr<const T>(std::move(object));
        }
    }

    const T* get() const { return ptr_.get(); }
    const T& operator*() const { return *ptr_; }
    const T* operator->() const { return ptr_.get(); }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() { ptr_.reset(); }
    long use_count() const { return ptr_.use_count(); }

    // Identity, not content: two pointers are equal when they share one object.
    bool operator==(const ImmutablePtr& other) const { return ptr_ == other.ptr_; }

private:
    std::shared_ptr<const T> ptr_;
};

}  // namespace ovra::log
