/*
 * Keeps a navigation result in one heap-allocated state, whose kind tells which alternative of the
 * payload is meant. Constructors set kind and payload together, and getters compare the kind
 * before they read the payload, so a wrong call ends in a readable error and not in a variant
 * access failure. Copies clone the whole state, while moves only pass the pointer on.
 */
#include "base/values/navigation_result.h"

#include "base/text/error_log.h"
#include "base/values/navigation_result_state.h"

namespace ovra::dbi {
namespace {

// Serves the error text only. A value outside the enumeration falls through the switch and is
// shown as its number, so 9 gives a text ending in "9".
std::wstring ResultKindName(NavigationResult::NavigationResultType kind) {
    switch (kind) {
        case NavigationResult::nrNONE:
            return L"nrNONE";
        case NavigationResult::nrIS_NEXT:
            return L"nrIS_NEXT";
        case NavigationResult::nrREC_COUNT:
            return L"nrREC_COUNT";
        case NavigationResult::nrHAVE_DATA:
            return L"nrHAVE_DATA";
        case NavigationResult::nrMULTI_ROOT:
            return L"nrMULTI_ROOT";
    }
    return Format(L"Результат навигации типа %1%", static_cast<int>(kind));
}

}  // namespace

// The kinds must match exactly; no kind stands in for another. The served kind and the method name
// come from the caller, so a new getter has to pass its own.
void CheckNavigationKind(NavigationResult::NavigationResultType actual,
                         NavigationResult::NavigationResultType served, const wchar_t* method) {
    if (actual == served) return;
    detail::ThrowInternalErrorFormat(
        L"Чтение результата навигации неподходящего типа. Метод \"%1%\" доступен только для "
        L"NavigationResult типа \"%2%\", а был вызван для типа \"%3%\"",
        std::wstring(method), ResultKindName(served), ResultKindName(actual));
}

NavigationResult::NavigationResult() : state_(std::make_unique<State>()) {}

NavigationResult::NavigationResult(bool isNext) : state_(std::make_unique<State>()) {
    state_->kind = nrIS_NEXT;
    state_->payload = isNext;
}

NavigationResult::NavigationResult(bool before, bool after) : state_(std::make_unique<State>()) {
    state_->kind = nrHAVE_DATA;
    state_->payload = std::make_pair(before, after);
}

NavigationResult::NavigationResult(unsigned long recCount) : state_(std::make_unique<State>()) {
    state_->kind = nrREC_COUNT;
    state_->payload = recCount;
}

// Copies the payload by value, nested roots included, so the two results share nothing. The source
// must still own a state, because its pointer is dereferenced unchecked.
NavigationResult::NavigationResult(const NavigationResult& other)
    : state_(std::make_unique<State>(*other.state_)) {}

// Leaves the source with a null state, on which getters and comparison must not be called.
NavigationResult::NavigationResult(NavigationResult&& other) noexcept = default;

NavigationResult& NavigationResult::operator=(const NavigationResult& other) {
    // The new state is complete before the old one is released, so an exception while copying
    // changes nothing here.
    if (this != &other) state_ = std::make_unique<State>(*other.state_);
    return *this;
}

NavigationResult& NavigationResult::operator=(NavigationResult&& other) noexcept {
    // The swap allocates nothing and is harmless on self-assignment. The source receives the
    // target's former state, which lives on until the source is destroyed or assigned to.
    state_.swap(other.state_);
    return *this;
}

// Defined here because unique_ptr needs the complete State type to delete it, and the public
// header only declares that type.
NavigationResult::~NavigationResult() = default;

NavigationResult::NavigationResultType NavigationResult::GetType() const { return state_->kind; }

bool NavigationResult::GetIsNext() const {
    // The check matters even though the variant guards its type: an nrNONE result also holds a
    // bool, false by default, and would otherwise pass for "no next page".
    CheckNavigationKind(state_->kind, nrIS_NEXT, L"GetIsNext");
    return std::get<bool>(state_->payload);
}

bool NavigationResult::HaveDataBefore() const {
    CheckNavigationKind(state_->kind, nrHAVE_DATA, L"HaveDataBefore");
    return std::get<std::pair<bool, bool>>(state_->payload).first;
}

bool NavigationResult::HaveDataAfter() const {
    CheckNavigationKind(state_->kind, nrHAVE_DATA, L"HaveDataAfter");
    return std::get<std::pair<bool, bool>>(state_->payload).second;
}

unsigned long NavigationResult::GetRecCount() const {
    CheckNavigationKind(state_->kind, nrREC_COUNT, L"GetRecCount");
    return std::get<unsigned long>(state_->payload);
}

bool NavigationResult::operator==(const NavigationResult& other) const {
    // The kind has to be compared as well, since an nrNONE result and NavigationResult(false) both
    // carry the payload false.
    return state_->kind == other.state_->kind && state_->payload == other.state_->payload;
}

}  // namespace ovra::dbi
