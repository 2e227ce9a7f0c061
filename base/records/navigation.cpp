/*
 * Implements the paging value Navigation as a thin handle over one NavigationImpl object per kind.
 * The constructors choose the implementation class, the handle forwards its calls to it, and
 * copying a handle clones that object. The base class serves the kind without paging and refuses
 * the properties it lacks; the offset, page and position classes override those they support.
 * Equality compares type, limit and the has-more flag first, then the fields of the kind.
 */
#include "base/records/navigation.h"

#include <limits>

#include "base/records/paging_record.h"
#include "base/records/record.h"
#include "base/text/error_log.h"

namespace ovra::dbi {
namespace {

const wchar_t* NavigationTypeName(int type) {
    // Indexed by NavigationType, so the order must follow that enum.
    static const wchar_t* const names[] = {L"ntPAGE", L"ntOFFSET", L"ntPOSITION", L"ntNULL",
                                           L"ntMULTI_ROOT"};
    return type >= 0 && type < 5 ? names[type] : L"unknown";
}

class NavigationOffset : public NavigationImpl {
public:
    NavigationOffset(int offset, unsigned long limit, bool has_more)
        : NavigationImpl(ntOFFSET, has_more, limit), offset(offset) {}
    std::unique_ptr<NavigationImpl> Clone() const override {
        return std::make_unique<NavigationOffset>(*this);
    }
    // The base comparison must come first: it checks the type, and the cast is valid only once
    // that matches.
    bool Equal(const NavigationImpl& other) const override {
        return NavigationImpl::Equal(other) &&
               offset == static_cast<const NavigationOffset&>(other).offset;
    }
    int Offset() const override { return offset; }

    int offset;
};

// The offset of a page; a product outside the 32-bit range is refused rather than wrapped.
int PageOffset(int page, unsigned long records_on_page) {
    const long long offset = static_cast<long long>(page) * static_cast<long long>(records_on_page);
    if (records_on_page > static_cast<unsigned long>(std::numeric_limits<int>::max()) ||
        offset > std::numeric_limits<int>::max() || offset < std::numeric_limits<int>::min())
        detail::ThrowInternalError(L"Выход за пределы допустимых значений!");
    // Negative pages pass while the product fits: page -1 with 20 records gives -20.
    return static_cast<int>(offset);
}

// A page is an offset navigation whose offset is derived from the page number. It keeps the
// records per page in limit, so offset, page and limit have to change together.
class NavigationPage : public NavigationOffset {
public:
    NavigationPage(unsigned long records_on_page, int page, bool has_more)
        : NavigationOffset(PageOffset(page, records_on_page), records_on_page, has_more),
          page(page) {
        // The base constructor has set ntOFFSET. If that stayed, a plain offset with the same
        // numbers would pass the base comparison, and Equal would read page from an object that
        // has none.
        type = ntPAGE;
    }
    std::unique_ptr<NavigationImpl> Clone() const override {
        return std::make_unique<NavigationPage>(limit, page, hasMore);
    }
    bool Equal(const NavigationImpl& other) const override {
        return NavigationOffset::Equal(other) &&
               page == static_cast<const NavigationPage&>(other).page;
    }
    unsigned long RecsOnPage() const override { return limit; }
    int Page() const override { return page; }
    void SetPage(int value) override {
        // Computed before page is assigned: if the product is refused, the exception leaves both
        // fields as they were.
        offset = PageOffset(value, limit);
        page = value;
    }

    int page;
};

class NavigationPosition : public NavigationImpl {
public:
    NavigationPosition(std::shared_ptr<Record> position, unsigned long limit, int direction,
                       bool has_more)
        : NavigationImpl(ntPOSITION, has_more, limit),
          position(std::move(position)),
          direction(direction) {}
    std::unique_ptr<NavigationImpl> Clone() const override {
        // Copies the pointer, not the record, so a clone shares the key record and still equals
        // its source.
        return std::make_unique<NavigationPosition>(*this);
    }
    // The key record compares by identity: equal contents are not the same position.
    bool Equal(const NavigationImpl& other) const override {
        const auto& that = static_cast<const NavigationPosition&>(other);
        return NavigationImpl::Equal(other) && position == that.position &&
               direction == that.direction;
    }
    std::shared_ptr<Record> Position() const override { return position; }
    NavigationOrder Order() const override { return NavigationOrder(direction); }
    NavigationDirection Direction() const override { return NavigationDirection(direction); }

    // Null when the navigation was built without a key record; two such navigations with the same
    // limit, direction and flag are equal.
    std::shared_ptr<Record> position;
    // Kept as int because constructors pass either a NavigationDirection or a NavigationOrder; the
    // two enums use the same numbers.
    int direction;
};

}  // namespace

std::unique_ptr<NavigationImpl> NavigationImpl::Clone() const {
    // Copying through the base would slice a derived object, so a kind that does not override
    // Clone fails here instead of losing its fields.
    if (type != ntNULL)
        detail::ThrowInternalError(L"Не задан оператор копирования для данного типа навигации.");
    return std::make_unique<NavigationImpl>(*this);
}

bool NavigationImpl::Equal(const NavigationImpl& other) const {
    return type == other.type && limit == other.limit && hasMore == other.hasMore;
}

void NavigationImpl::Refuse(const wchar_t* operation) const {
    detail::ThrowInternalError(std::wstring(L"Свойство ") + operation +
                               L" недоступно для навигации с типом " + NavigationTypeName(type));
}

// These defaults are reached by kinds without the property: Page on an offset navigation, for
// instance, throws and names ntOFFSET. They need no return statement because Refuse is declared
// noreturn.
int NavigationImpl::Offset() const { Refuse(L"Offset"); }
unsigned long NavigationImpl::RecsOnPage() const { Refuse(L"RecsOnPage"); }
int NavigationImpl::Page() const { Refuse(L"Page"); }
void NavigationImpl::SetPage(int) { Refuse(L"SetPage"); }
std::shared_ptr<Record> NavigationImpl::Position() const { Refuse(L"Position"); }
NavigationOrder NavigationImpl::Order() const { Refuse(L"Order"); }
NavigationDirection NavigationImpl::Direction() const { Refuse(L"Direction"); }

Navigation::Navigation() : impl_(std::make_unique<NavigationImpl>(ntNULL, false, 0)) {}

Navigation::Navigation(NavigationPageTag, unsigned long records_on_page, int page, bool has_more)
    : impl_(std::make_unique<NavigationPage>(records_on_page, page, has_more)) {}

Navigation::Navigation(unsigned long records_on_page, int page, bool has_more)
    : Navigation(NavigationPageTag{}, records_on_page, page, has_more) {}

Navigation::Navigation(NavigationOffsetTag, int offset, unsigned long limit, bool has_more)
    : impl_(std::make_unique<NavigationOffset>(offset, limit, has_more)) {}

// Each call makes its own copy of the record. As positions compare by identity, two navigations
// built from the same record are not equal, while copies of one navigation are.
Navigation::Navigation(NavigationPositionTag, const Record& position, unsigned long limit,
                       NavigationDirection direction, bool has_more)
    : impl_(std::make_unique<NavigationPosition>(std::make_shared<Record>(position), limit,
                                                 direction, has_more)) {}

Navigation::Navigation(NavigationPositionTag, unsigned long limit, NavigationDirection direction,
                       bool has_more)
    : impl_(std::make_unique<NavigationPosition>(nullptr, limit, direction, has_more)) {}

Navigation::Navigation(const Record& paging) : Navigation(bl::GetNavigationParam(paging)) {}

Navigation::Navigation(NavigationPositionTag, unsigned long limit, NavigationOrder order,
                       bool has_more)
    : impl_(std::make_unique<NavigationPosition>(nullptr, limit, order, has_more)) {}

// The source must not have been moved from, since the defaulted move leaves its impl_ null.
Navigation::Navigation(const Navigation& other) : impl_(other.impl_->Clone()) {}

Navigation& Navigation::operator=(const Navigation& other) {
    // The clone is finished before the old object is released, so an exception from Clone leaves
    // this navigation unchanged.
    if (this != &other) impl_ = other.impl_->Clone();
    return *this;
}

Navigation::~Navigation() = default;

}  // namespace ovra::dbi
