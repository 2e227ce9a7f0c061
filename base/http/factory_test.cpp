/*
 * Exercises the factory with items that hold small greeters, each identified by its word. The
 * current word shows which item is newest after items are added and removed in different orders.
 */
#include "base/http/factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ovra {
namespace {

struct IGreeter {
    virtual ~IGreeter() = default;
    virtual std::string Greet() const = 0;
};

struct Greeter : IGreeter {
    explicit Greeter(std::string word = "hello") : word(std::move(word)) {}
    std::string Greet() const override { return word; }
    std::string word;
};

using Item = Factory::TemplateItem<IGreeter, Greeter>;

// Turns the null result of an empty factory into a text that can be compared.
std::string Current(const Factory::AbstractFactory& f) {
    IGreeter* g = Factory::CurrentObject<IGreeter>(f);
    return g ? g->Greet() : "(none)";
}

TEST(Factory, NewestItemWinsAndUnregisteringRestoresTheOneBehind) {
    Factory::AbstractFactory factory;
    EXPECT_EQ(Current(factory), "(none)");
    auto a = std::make_unique<Item>(factory, "a");
    auto b = std::make_unique<Item>(factory, "b");
    auto c = std::make_unique<Item>(factory, "c");
    EXPECT_EQ(Current(factory), "c");
    b.reset();  // from the middle: the newest stays
    EXPECT_EQ(Current(factory), "c");
    c.reset();
    EXPECT_EQ(Current(factory), "a");  // b is no longer linked behind c
    // With no extra argument the greeter takes its default word.
    auto d = std::make_unique<Item>(factory);
    EXPECT_EQ(Current(factory), "hello");
    d.reset();
    a.reset();
    EXPECT_EQ(Current(factory), "(none)");
}

TEST(Factory, ExplicitRegisterAndUnregister) {
    Factory::AbstractFactory factory;
    Factory::AbstractFactory other;
    // Declared after both factories, so it is destroyed first and can still unlink itself from its
    // own.
    Item item(other, "x");
    EXPECT_EQ(Current(factory), "(none)");
    // The item has no newer neighbour and is not this factory's head, so the call returns early
    // and leaves the item's links alone.
    factory.Unregister(&item);  // not registered here: nothing changes
    EXPECT_EQ(Current(other), "x");
    EXPECT_EQ(item.Object()->Greet(), "x");
    EXPECT_EQ(&item.Implementation(), item.Object());
}

}  // namespace
}  // namespace ovra
