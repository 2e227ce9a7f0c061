/*
 * Checks which factory the registry picks, what a failed lookup leaves in place, and who destroys
 * a converter. Tagged factories note in a journal that they were asked, and the converters they
 * make carry the same tag, so a test can tell which one a parameter ended up with. Because
 * registrations last as long as the process, the journals they refer to are static and are emptied
 * when a test starts.
 */
#include "base/funclist/dynamic_converter_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/funclist/funclist_test_support.h"

namespace ovra {
namespace {

using detail::AbstractDynamicConverter;
using detail::DynamicConverterFactory;
using detail::DynamicConverterRegistry;
using detail::IParam;
using funclist_test::ValueParam;

// The registry is process-wide and keeps every factory: each test files its factories once,
// under target types of its own.
struct ConverterJournal {
    // Tags in the order the factories were asked, those that declined included.
    std::vector<std::wstring> asked;
    int destroyed = 0;
};

// Hands out its own tag as the converted value, which lets AttachedTag identify it, and counts its
// destruction in the journal.
class TaggedConverter : public AbstractDynamicConverter {
public:
    TaggedConverter(std::wstring tag, ConverterJournal& journal)
        : tag(std::move(tag)), journal_(journal) {}
    ~TaggedConverter() override { ++journal_.destroyed; }
    void WriteBack(IParam&) override {}
    void* TryConvert(IParam&, bool) override { return &tag; }
    std::wstring tag;

private:
    ConverterJournal& journal_;
};

class TaggedFactory : public DynamicConverterFactory {
public:
    TaggedFactory(std::wstring tag, bool accepts, ConverterJournal& journal)
        : tag_(std::move(tag)), accepts_(accepts), journal_(journal) {}
    std::unique_ptr<AbstractDynamicConverter> CreateConverter(IParam&) const override {
        journal_.asked.push_back(tag_);
        if (!accepts_) return nullptr;
        return std::make_unique<TaggedConverter>(tag_, journal_);
    }

private:
    std::wstring tag_;
    bool accepts_;
    ConverterJournal& journal_;
};

template <class Target>
void Register(const wchar_t* tag, bool accepts, ConverterJournal& journal) {
    DynamicConverterRegistry::Instance().RegisterConverter(
        typeid(Target), std::make_unique<TaggedFactory>(tag, accepts, journal));
}

// An empty string means that no converter is attached. The cast holds only for a TaggedConverter,
// whose TryConvert returns a std::wstring.
std::wstring AttachedTag(IParam& param) {
    auto* converter = param.Converter();
    return converter ? *static_cast<std::wstring*>(converter->TryConvert(param, false)) : L"";
}

TEST(DynamicConverterRegistry, AsksFactoriesInRegistrationOrderUntilOneAccepts) {
    // A type local to the test is a key no other test can register under.
    struct OrderTarget {};
    static ConverterJournal journal;
    journal = {};
    // The static initializer runs once, so repeating the test in one process does not file the
    // factories again and lengthen the expected list.
    [[maybe_unused]] static const bool registered = [] {
        Register<OrderTarget>(L"declines", false, journal);
        Register<OrderTarget>(L"first", true, journal);
        Register<OrderTarget>(L"second", true, journal);
        return true;
    }();
    ValueParam<long> param;
    EXPECT_TRUE(DynamicConverterRegistry::Instance().TryApplyConverter(typeid(OrderTarget), param));
    // "second" would accept as well but is missing, since the search ends at the first acceptance.
    EXPECT_EQ(journal.asked, (std::vector<std::wstring>{L"declines", L"first"}));
    EXPECT_EQ(AttachedTag(param), L"first");
    EXPECT_EQ(&DynamicConverterRegistry::Instance(), &DynamicConverterRegistry::Instance());
}

// A lookup fails in two ways: every factory declines, or none is registered for the type. Neither
// may touch the converter attached earlier.
TEST(DynamicConverterRegistry, FailureLeavesTheAttachedConverter) {
    struct Served {};
    struct Declined {};
    struct Unknown {};
    static ConverterJournal journal;
    journal = {};
    [[maybe_unused]] static const bool registered = [] {
        Register<Served>(L"served", true, journal);
        Register<Declined>(L"no", false, journal);
        Register<Declined>(L"no", false, journal);  // the same kind twice: both are kept
        return true;
    }();
    ValueParam<long> param;
    auto& registry = DynamicConverterRegistry::Instance();
    ASSERT_TRUE(registry.TryApplyConverter(typeid(Served), param));
    EXPECT_FALSE(registry.TryApplyConverter(typeid(Declined), param));
    EXPECT_FALSE(registry.TryApplyConverter(typeid(Unknown), param));
    // Both declining factories were asked, while the unknown type added no entry.
    EXPECT_EQ(journal.asked, (std::vector<std::wstring>{L"served", L"no", L"no"}));
    EXPECT_EQ(AttachedTag(param), L"served");
    EXPECT_EQ(journal.destroyed, 0);
}

TEST(DynamicConverterRegistry, ASecondConverterReplacesAndDestroysTheFirst) {
    struct First {};
    struct Second {};
    static ConverterJournal journal;
    journal = {};
    [[maybe_unused]] static const bool registered = [] {
        Register<First>(L"one", true, journal);
        Register<Second>(L"two", true, journal);
        return true;
    }();
    {
        ValueParam<long> param;
        auto& registry = DynamicConverterRegistry::Instance();
        ASSERT_TRUE(registry.TryApplyConverter(typeid(First), param));
        ASSERT_TRUE(registry.TryApplyConverter(typeid(Second), param));
        // Attaching "two" destroyed "one" at once, while the parameter is still alive.
        EXPECT_EQ(journal.destroyed, 1);
        EXPECT_EQ(AttachedTag(param), L"two");
    }
    EXPECT_EQ(journal.destroyed, 2);  // the parameter destroys its own
}

}  // namespace
}  // namespace ovra
