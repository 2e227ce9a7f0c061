// Rows are records scattered over the heap, so a sort is bound by fetching them rather than
// by comparing. Runs small enough to stay in the cache are sorted with a merge sort; the
// runs are then merged in one pass through a tournament tree, whose contenders stay in the
// cache, so every row leaves main memory once in that pass instead of once per merge level.
#include "base/recordset/row_order_sort.h"

#include <algorithm>

namespace ovra::detail {
namespace {

using Less = std::function<bool(const Record&, const Record&)>;
using Order = std::vector<const Record*>;

// Rows per cache-sized run: their records, storage and values stay in the cache while the
// run is sorted.
constexpr std::size_t kRunRows = 4096;

// Merges [first, middle) and [middle, end) into `out`, the first run winning ties.
void Merge(const Record* const* first, const Record* const* middle, const Record* const* end,
           const Record** out, const Less& less) {
    const Record* const* left = first;
    const Record* const* right = middle;
    while (left != middle && right != end) {
        if (left + 1 != middle) PrefetchRow(left[1]);
        if (right + 1 != end) PrefetchRow(right[1]);
        if (less(**right, **left)) {
            *out++ = *right++;
        } else {
            *out++ = *left++;
        }
    }
    out = std::copy(left, middle, out);
    std::copy(right, end, out);
}

// A stable top-down merge sort of items[low, high), `scratch` being room of the same size.
// It asks fewer questions than a quicksort, which matters when each one reads records.
void MergeSort(Order& items, Order& scratch, std::size_t low, std::size_t high, const Less& less) {
    if (high - low < 2) return;
    const std::size_t middle = low + (high - low) / 2;
    MergeSort(items, scratch, low, middle, less);
    MergeSort(items, scratch, middle, high, less);
    Merge(items.data() + low, items.data() + middle, items.data() + high, scratch.data() + low,
          less);
    std::copy(scratch.data() + low, scratch.data() + high, items.data() + low);
}

// Merges sorted runs of `items` (run r is [r * kRunRows, ...)) into `out` with a loser
// tree: each inner node keeps the run that lost there, so a row taken out costs one
// question per level on the way from its run's leaf to the root.
class RunMerger {
public:
    RunMerger(const Order& items, const Less& less) : items_(items), less_(less) {
        const std::size_t runs = (items.size() + kRunRows - 1) / kRunRows;
        while (leaves_ < runs) leaves_ *= 2;
        next_.resize(leaves_);
        end_.resize(leaves_);
        for (std::size_t r = 0; r < leaves_; ++r) {
            next_[r] = std::min(r * kRunRows, items.size());
            end_[r] = std::min(next_[r] + kRunRows, items.size());
            for (std::size_t i = 0; i < kRowsAhead && next_[r] + i < end_[r]; ++i)
                PrefetchRow(items[next_[r] + i]);
        }
        losers_.resize(leaves_);
        winner_ = Play(1);
    }

    void MergeInto(Order& out) {
        for (const Record*& row : out) {
            const std::size_t run = winner_;
            row = items_[next_[run]++];
            if (next_[run] + kRowsAhead < end_[run]) PrefetchRow(items_[next_[run] + kRowsAhead]);
            winner_ = Replay(run);
        }
    }

private:
    bool Exhausted(std::size_t run) const { return next_[run] == end_[run]; }

    // Whether run a's next row goes out before run b's; ties go to the lower run, which
    // keeps the merge stable.
    bool Beats(std::size_t a, std::size_t b) const {
        if (Exhausted(a)) return false;
        if (Exhausted(b)) return true;
        const Record& row_a = *items_[next_[a]];
        const Record& row_b = *items_[next_[b]];
        return a < b ? !less_(row_b, row_a) : less_(row_a, row_b);
    }

    // Plays the subtree under `node` from scratch; answers its winner.
    std::size_t Play(std::size_t node) {
        if (node >= leaves_) return node - leaves_;
        const std::size_t left = Play(2 * node);
        const std::size_t right = Play(2 * node + 1);
        if (Beats(right, left)) {
            losers_[node] = left;
            return right;
        }
        losers_[node] = right;
        return left;
    }

    // Plays `run`'s new next row up from its leaf against the losers kept on the way.
    std::size_t Replay(std::size_t run) {
        std::size_t contender = run;
        for (std::size_t node = (run + leaves_) / 2; node >= 1; node /= 2) {
            if (Beats(losers_[node], contender)) std::swap(losers_[node], contender);
        }
        return contender;
    }

    const Order& items_;
    const Less& less_;
    std::size_t leaves_ = 1;
    std::vector<std::size_t> next_;
    std::vector<std::size_t> end_;
    std::vector<std::size_t> losers_;
    std::size_t winner_ = 0;
};

}  // namespace

void SortRowOrder(Order& order, const Less& less) {
    if (order.size() < 2) return;
    Order scratch(order.size());
    for (std::size_t low = 0; low < order.size(); low += kRunRows)
        MergeSort(order, scratch, low, std::min(low + kRunRows, order.size()), less);
    if (order.size() <= kRunRows) return;
    RunMerger(order, less).MergeInto(scratch);
    order.swap(scratch);
}

}  // namespace ovra::detail
