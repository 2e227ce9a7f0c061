/*
 * Keeps registered items in a doubly linked list whose head is the newest, so removing an item
 * needs no search.
 */
#include "base/http/factory.h"

namespace ovra::Factory {

void AbstractFactory::Register(FactoryItem* item) {
    FactoryItem* previous = newest_.load(std::memory_order_relaxed);
    item->older = previous;
    item->newer = nullptr;
    if (previous) previous->newer = item;
    // Stored last with release order, so a reader that acquires the pointer finds the item's links
    // already set.
    newest_.store(item, std::memory_order_release);
}

void AbstractFactory::Unregister(FactoryItem* item) {
    if (item->newer) {
        item->newer->older = item->older;
    } else if (newest_.load(std::memory_order_relaxed) == item) {
        newest_.store(item->older, std::memory_order_release);
    } else {
        return;  // not registered here
    }
    if (item->older) item->older->newer = item->newer;
    item->older = item->newer = nullptr;
}

FactoryItem::FactoryItem(AbstractFactory& owner) : factory(&owner) { owner.Register(this); }

FactoryItem::~FactoryItem() { factory->Unregister(this); }

}  // namespace ovra::Factory
