// ovra::dbi::NavigationResult, what a paged query found out about the data around the page
// it returned: nothing, whether there is a next page, the total record count, whether there
// are data before and after the page, or one result per root of a query over several roots.
//
//   ovra::dbi::NavigationResult r(true, false);   // data before the page, none after
//   r.HaveDataBefore();                            // true
//   r.GetRecCount();                               // throws: the result is not a count
//
// A getter used on a result of another kind throws ovra::Exception (code -1, logged). A
// moved-from result may only be destroyed or assigned to.
#pragma once

#include <boost/optional/optional.hpp>
#include <map>
#include <memory>
#include <string>

#include "base/values/object_id.h"

namespace ovra::dbi {

class NavigationResult {
public:
    enum NavigationResultType : int {
        nrNONE = 0,
        nrIS_NEXT = 1,
        nrREC_COUNT = 2,
        nrHAVE_DATA = 3,
        nrMULTI_ROOT = 4,
    };

    // nrNONE.
    NavigationResult();
    // nrIS_NEXT: whether there is a next page.
    explicit NavigationResult(bool isNext);
    // nrHAVE_DATA: data before the page, data after it.
    NavigationResult(bool before, bool after);
    // nrREC_COUNT.
    explicit NavigationResult(unsigned long recCount);
    // nrMULTI_ROOT: one result per root, in the map's order; an absent key is a null root.
    explicit NavigationResult(
        const std::map<boost::optional<std::wstring>, NavigationResult>& roots);
    explicit NavigationResult(const std::map<boost::optional<long>, NavigationResult>& roots);
    explicit NavigationResult(const std::map<ObjectId, NavigationResult>& roots);

    NavigationResult(const NavigationResult& other);
    NavigationResult(NavigationResult&& other) noexcept;
    // A failed copy leaves the target as it was.
    NavigationResult& operator=(const NavigationResult& other);
    NavigationResult& operator=(NavigationResult&& other) noexcept;
    ~NavigationResult();

    NavigationResultType GetType() const;
    bool GetIsNext() const;
    bool HaveDataBefore() const;
    bool HaveDataAfter() const;
    unsigned long GetRecCount() const;

    // The roots of an nrMULTI_ROOT result keyed as asked; keys stored as another kind are
    // converted (a number to its text and back, text to an object id by its text form, a
    // number to an object id without name), and a key that does not convert throws. Of
    // several roots with one key the first wins.
    std::map<boost::optional<std::wstring>, NavigationResult> Roots() const;
    std::map<boost::optional<long>, NavigationResult> RootsInt64() const;
    std::map<ObjectId, NavigationResult> RootsObjectId() const;

    // Equal kinds and equal data.
    bool operator==(const NavigationResult& other) const;
    bool operator!=(const NavigationResult& other) const { return !(*this == other); }

    // Results have no text: always empty.
    std::wstring ToString() const { return std::wstring(); }
    // Does nothing.
    void FromString(const std::wstring&) {}

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace ovra::dbi
