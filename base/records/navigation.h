// ovra::dbi::Navigation, the paging parameter of a query: a page of a given size, an offset
// and a count, the rows after or before a key record, one navigation per hierarchy root, or
// nothing. A value type holding one
// implementation object per kind; copies clone it.
//
//   ovra::dbi::Navigation page(ovra::dbi::NavigationPageTag{}, 20, 3, true);
//   page.Offset();                        // 60
//   page.SetPage(5);                      // Offset() 100
//
// An operation that a kind does not have raises ovra::Exception (code -1, logged as an
// internal error) "Свойство <operation> недоступно для навигации с типом <kind>".
#pragma once

#include <boost/optional/optional.hpp>
#include <map>
#include <memory>
#include <string>

#include "base/text/destringify.h"
#include "base/values/object_id.h"

namespace ovra {
class Record;
class RecordSet;
}  // namespace ovra

namespace ovra::dbi {

enum NavigationType { ntPAGE = 0, ntOFFSET = 1, ntPOSITION = 2, ntNULL = 3, ntMULTI_ROOT = 4 };

// One stored value read two ways: 0 forward / after, 1 backward / before, 2 both ways.
enum NavigationDirection { ndFORWARD = 0, ndBACKWARD = 1, ndBOTH_WAYS = 2 };
enum NavigationOrder { noAFTER = 0, noBEFORE = 1, noBOTH = 2 };

struct NavigationPageTag {};
struct NavigationOffsetTag {};
struct NavigationPositionTag {};
struct NavigationMultiRootTag {};

class Navigation;

// The kind's behaviour; the base is the kind without paging (ntNULL).
class NavigationImpl {
public:
    NavigationImpl(int type, bool has_more, unsigned long limit)
        : type(type), hasMore(has_more), limit(limit) {}
    virtual ~NavigationImpl() = default;

    virtual std::unique_ptr<NavigationImpl> Clone() const;
    virtual bool Equal(const NavigationImpl& other) const;
    virtual bool IsNext() const { return hasMore; }
    virtual bool HasMore() const { return hasMore; }
    virtual unsigned long Limit() const { return limit; }
    virtual int Offset() const;
    virtual unsigned long RecsOnPage() const;
    virtual int Page() const;
    virtual void SetPage(int page);
    virtual std::shared_ptr<Record> Position() const;
    virtual NavigationOrder Order() const;
    virtual NavigationDirection Direction() const;
    // The roots of a multi-root navigation keyed as asked, and their record set.
    virtual std::map<boost::optional<std::wstring>, Navigation> Roots() const;
    virtual std::map<boost::optional<long>, Navigation> RootsInt64() const;
    virtual std::map<ObjectId, Navigation> RootsObjectId() const;
    virtual const RecordSet& RootsRecordSet() const;

    int type;
    bool hasMore;
    unsigned long limit;

protected:
    // The property error for an operation the kind does not have.
    [[noreturn]] void Refuse(const wchar_t* operation) const;
};

class Navigation {
public:
    // No paging (ntNULL).
    Navigation();
    Navigation(NavigationPageTag, unsigned long records_on_page, int page, bool has_more);
    Navigation(unsigned long records_on_page, int page, bool has_more);
    Navigation(NavigationOffsetTag, int offset, unsigned long limit, bool has_more);
    // Keeps a copy of the key record.
    Navigation(NavigationPositionTag, const Record& position, unsigned long limit,
               NavigationDirection direction, bool has_more);
    Navigation(NavigationPositionTag, unsigned long limit, NavigationDirection direction,
               bool has_more);
    Navigation(NavigationPositionTag, unsigned long limit, NavigationOrder order, bool has_more);
    // One navigation per root: a record set with "id" and "nav" (type 53, or 20 holding a
    // paging record, converted with bl::GetNavigationParam); or a map whose keys fill "id"
    // (text 11, 64-bit integer 6 or identifier 48; an empty key a null "id"). A set without
    // "id" or "nav", or whose "nav" has another type, raises an internal error.
    Navigation(NavigationMultiRootTag, const RecordSet& roots);
    Navigation(NavigationMultiRootTag,
               const std::map<boost::optional<std::wstring>, Navigation>& roots);
    Navigation(NavigationMultiRootTag, const std::map<boost::optional<long>, Navigation>& roots);
    Navigation(NavigationMultiRootTag, const std::map<ObjectId, Navigation>& roots);
    // Read from the paging record "Навигация" (bl::GetNavigationParam).
    explicit Navigation(const Record& paging);
    Navigation(const Navigation& other);
    Navigation(Navigation&& other) noexcept = default;
    Navigation& operator=(const Navigation& other);
    Navigation& operator=(Navigation&& other) noexcept = default;
    ~Navigation();

    bool operator==(const Navigation& other) const { return impl_->Equal(*other.impl_); }
    bool operator!=(const Navigation& other) const { return !(*this == other); }
    int Type() const { return impl_->type; }
    bool IsNull() const { return impl_->type == ntNULL; }
    bool IsNext() const { return impl_->IsNext(); }
    bool HasMore() const { return impl_->HasMore(); }
    unsigned long Limit() const { return impl_->Limit(); }
    int Offset() const { return impl_->Offset(); }
    unsigned long RecsOnPage() const { return impl_->RecsOnPage(); }
    int Page() const { return impl_->Page(); }
    // The offset follows: page × records on page, refused beyond the 32-bit range.
    void SetPage(int page) { impl_->SetPage(page); }
    std::shared_ptr<Record> Position() const { return impl_->Position(); }
    NavigationOrder Order() const { return impl_->Order(); }
    NavigationDirection Direction() const { return impl_->Direction(); }
    // The roots of a multi-root navigation by key, row by row (of rows with one key the
    // first wins): text keys (a JSON "id" gives its text, or its JSON text), optional 64-bit
    // keys, object ids; and the roots record set itself.
    std::map<boost::optional<std::wstring>, Navigation> Roots() const;
    std::map<boost::optional<long>, Navigation> RootsInt64() const;
    std::map<ObjectId, Navigation> RootsObjectId() const;
    const RecordSet& RootsRecordSet() const { return impl_->RootsRecordSet(); }
    // The text form is empty, and every text reads back as no paging.
    std::wstring ToString() const { return std::wstring(); }
    void FromString(const std::wstring&) {}

private:
    std::unique_ptr<NavigationImpl> impl_;
};

}  // namespace ovra::dbi

namespace ovra {

// Every text reads as no paging (ntNULL); an ovra::Exception raised on the way reaches the
// caller as DeStringifyError.
template <>
struct DeStringify<dbi::Navigation> {
    static dbi::Navigation FromString(const StringView& text) {
        return detail::WithDeStringifyErrors([&] {
            dbi::Navigation navigation;
            navigation.FromString(std::wstring(text.data(), text.size()));
            return navigation;
        });
    }
};

}  // namespace ovra
