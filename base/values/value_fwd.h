// Forward declarations of the dynamic value types (ovra::AnyValue, ovra::MixedArray,
// ovra::HashTable) and what their three headers share, so that the containers can be defined
// before the value that holds them in place.
#pragma once

#include <functional>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

class AnyValue;
class MixedArray;
class HashTable;

template <class T, class Enable>
struct Stringify;
template <class T, class Enable>
struct DeStringify;

namespace detail {

// The JSON readers and writers, which fill containers in place.
struct JsonAccess;

// Receives the complete message of a reader's error.
using ValueErrorCallback = std::function<void(const std::wstring&)>;
// The result of the text readers when they read no value.
inline constexpr unsigned long kValueNpos = 18446744073709551614ul;

}  // namespace detail

}  // namespace ovra
