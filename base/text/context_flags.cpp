/*
 * Serves each context's state from one static key; GetOrCreate, which throws when nothing keeps
 * the value, is tried only while a storage exists.
 */
#include "base/text/context_flags.h"

#include "base/text/context_specific_storage.h"

namespace ovra::detail {

namespace {

constinit ContextSpecificPtr<TextContextState> state_key;

}  // namespace

TextContextState& CurrentContextState() {
    if (TextContextState* state = state_key.get()) return *state;
    if (ContextSpecificStorage::Instance()) return state_key.GetOrCreate();
    thread_local TextContextState fallback;
    return fallback;
}

}  // namespace ovra::detail
