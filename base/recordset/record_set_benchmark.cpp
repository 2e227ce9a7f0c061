// A record set against plain containers doing the same work in one run: building 1,000,000
// rows of 5 columns (with the key index), sorting them by one column (the index following),
// then two kinds of 100,000 key look-ups: "index" finds the row position of each key (the
// key index against std::unordered_map::at, both answering a position), "lookup" also reads
// a cell of each row found (a typed, null-checked read through the row's storage against a
// struct member). The plain side is a std::vector of structs, std::sort and a
// std::unordered_map index rebuilt after the sort.
//
// A look-up pass takes a few milliseconds on the plain side, so one pass or one busy moment
// of a shared machine would decide the ratio. Both structures stay alive and the passes run
// in rounds, a pass of each side per round with the side going first alternating, each pass
// over keys of its own so that none finds the cache warmed for it; the figures are medians
// over the rounds, in nanoseconds per look-up. Every pass hands its results past a compiler
// barrier, and each round's positions and sums are checked against the inputs, so neither
// side's work can be dropped or moved out of its timing. Prints the build and sort times, the
// look-up medians and best passes, the ratios record set / plain (goal: at most 3) and the median
// of the per-round look-up ratios.
//
//   build/bin/record_set_benchmark [rows]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/records/record_format.h"
#include "base/recordset/record_set.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The value is taken as computed and memory counts as read and written: the work that made
// it stays before this point and cannot be dropped.
template <class T>
void KeepResult(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

struct Row {
    long id;
    long amount;
    double price;
    std::wstring name;
    int count;
};

// Odd, so that the median is one of the passes.
constexpr int kRounds = 21;

// Keys for every pass of one kind: one set per round and side.
using KeySets = std::vector<std::vector<long>>;

struct Inputs {
    std::vector<long> ids;      // a shuffled permutation: keys are unique
    std::vector<long> amounts;  // the sort column
    KeySets plainIndex, plainLookup, ownIndex, ownLookup;
};

Inputs MakeInputs(unsigned long rows, unsigned long lookups) {
    std::mt19937_64 random(42);
    Inputs inputs;
    inputs.ids.resize(rows);
    for (unsigned long i = 0; i < rows; ++i) inputs.ids[i] = static_cast<long>(i) * 3 + 1;
    std::shuffle(inputs.ids.begin(), inputs.ids.end(), random);
    inputs.amounts.resize(rows);
    for (long& amount : inputs.amounts) amount = static_cast<long>(random() % 1000000);
    for (KeySets* sets :
         {&inputs.plainIndex, &inputs.plainLookup, &inputs.ownIndex, &inputs.ownLookup}) {
        sets->assign(kRounds, std::vector<long>(lookups));
        for (std::vector<long>& keys : *sets)
            for (long& key : keys) key = inputs.ids[random() % rows];
    }
    return inputs;
}

class PlainSide {
public:
    void Build(const Inputs& inputs) {
        rows_.reserve(inputs.ids.size());
        for (std::size_t i = 0; i < inputs.ids.size(); ++i) {
            rows_.push_back(Row{inputs.ids[i], inputs.amounts[i], 0.5 * static_cast<double>(i),
                                L"row " + std::to_wstring(i), static_cast<int>(i % 1000)});
        }
        index_.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) index_[rows_[i].id] = i;
    }
    void Sort() {
        std::sort(rows_.begin(), rows_.end(),
                  [](const Row& a, const Row& b) { return a.amount < b.amount; });
        for (std::size_t i = 0; i < rows_.size(); ++i) index_[rows_[i].id] = i;
    }
    [[gnu::noinline]] void FindPositions(const std::vector<long>& keys,
                                         std::vector<unsigned long>& found) const {
        for (std::size_t i = 0; i < keys.size(); ++i) found[i] = index_.at(keys[i]);
        KeepResult(found.data());
    }
    [[gnu::noinline]] long SumCells(const std::vector<long>& keys) const {
        long sum = 0;
        for (const long key : keys) sum += rows_[index_.at(key)].amount;
        KeepResult(sum);
        return sum;
    }
    long IdAt(unsigned long position) const { return rows_[position].id; }

private:
    std::vector<Row> rows_;
    std::unordered_map<long, std::size_t> index_;
};

class RecordSetSide {
public:
    RecordSetSide() : set_(MakeFormat()) {}

    void Build(const Inputs& inputs) {
        for (std::size_t i = 0; i < inputs.ids.size(); ++i) {
            ovra::Record& row = set_.AddRow();
            row[0ul].Set(inputs.ids[i]);
            row[1ul].Set(inputs.amounts[i]);
            row[2ul].Set(0.5 * static_cast<double>(i));
            row[3ul].Set(ovra::StringView(L"row " + std::to_wstring(i)));
            row[4ul].Set(static_cast<int>(i % 1000));
        }
        set_.SetKeyName(L"id");
    }
    void Sort() {
        set_.SortRows([](const ovra::Record& a, const ovra::Record& b) {
            return a[1ul].To<long>() < b[1ul].To<long>();
        });
    }
    [[gnu::noinline]] void FindPositions(const std::vector<long>& keys,
                                         std::vector<unsigned long>& found) const {
        const ovra::RecordSet& reader = set_;
        for (std::size_t i = 0; i < keys.size(); ++i) found[i] = reader.IndexByKey(keys[i]);
        KeepResult(found.data());
    }
    [[gnu::noinline]] long SumCells(const std::vector<long>& keys) const {
        const ovra::RecordSet& reader = set_;
        long sum = 0;
        for (const long key : keys) sum += reader.RowByKey(key)[1ul].To<long>();
        KeepResult(sum);
        return sum;
    }
    long IdAt(unsigned long position) const { return set_.Get<long>(position, 0); }

private:
    static std::shared_ptr<ovra::RecordFormat> MakeFormat() {
        auto format = ovra::CreateRecFormat();
        format->Add(std::wstring(L"id"), ovra::ftINT64, 0);
        format->Add(std::wstring(L"amount"), ovra::ftINT64, 0);
        format->Add(std::wstring(L"price"), ovra::ftDOUBLE, 0);
        format->Add(std::wstring(L"name"), ovra::ftSTRING, 0);
        format->Add(std::wstring(L"count"), ovra::ftINT32, 0);
        return format;
    }

    ovra::RecordSet set_;
};

template <class Action>
double Timed(Action action) {
    const Clock::time_point start = Clock::now();
    action();
    return SecondsSince(start);
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double Least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// The seconds of every pass of one kind, per side, and whether every answer was right.
struct Passes {
    std::vector<double> own, plain;
    bool right = true;
};

// One pass of each side per round, the side going first alternating: `pass(is_own, keys)`
// runs one, timed; `check(round)` then answers whether both passes of the round were right.
template <class Pass, class Check>
Passes RunRounds(const KeySets& own_keys, const KeySets& plain_keys, Pass pass, Check check) {
    Passes passes;
    for (int round = 0; round < kRounds; ++round) {
        const auto runOwn = [&] {
            passes.own.push_back(Timed([&] { pass(true, own_keys[round]); }));
        };
        const auto runPlain = [&] {
            passes.plain.push_back(Timed([&] { pass(false, plain_keys[round]); }));
        };
        if (round % 2 == 0) {
            runOwn();
            runPlain();
        } else {
            runPlain();
            runOwn();
        }
        if (!check(round)) passes.right = false;
    }
    return passes;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned long rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const unsigned long lookups = std::min(rows, 100000ul);
    if (rows == 0) {
        std::fprintf(stderr, "usage: record_set_benchmark [rows > 0]\n");
        return 2;
    }
    const Inputs inputs = MakeInputs(rows, lookups);
    PlainSide plain;
    RecordSetSide own;
    const double plainBuild = Timed([&] { plain.Build(inputs); });
    const double ownBuild = Timed([&] { own.Build(inputs); });
    const double plainSort = Timed([&] { plain.Sort(); });
    const double ownSort = Timed([&] { own.Sort(); });

    // Positions found by key must hold that key; std::sort and the record set's stable sort
    // may order rows of equal amounts differently, so the positions themselves may differ.
    std::vector<unsigned long> ownFound(lookups), plainFound(lookups);
    const auto positionsHold = [](const auto& side, const std::vector<long>& keys,
                                  const std::vector<unsigned long>& found) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (side.IdAt(found[i]) != keys[i]) return false;
        return true;
    };
    const Passes index = RunRounds(
        inputs.ownIndex, inputs.plainIndex,
        [&](bool is_own, const std::vector<long>& keys) {
            if (is_own)
                own.FindPositions(keys, ownFound);
            else
                plain.FindPositions(keys, plainFound);
        },
        [&](int round) {
            return positionsHold(own, inputs.ownIndex[round], ownFound) &&
                   positionsHold(plain, inputs.plainIndex[round], plainFound);
        });

    // The sums each pass must find, taken from the inputs alone: ids are 3 i + 1.
    std::vector<long> amountById(rows);
    for (unsigned long i = 0; i < rows; ++i)
        amountById[static_cast<unsigned long>(inputs.ids[i] - 1) / 3] = inputs.amounts[i];
    const auto expectedSum = [&](const std::vector<long>& keys) {
        long sum = 0;
        for (const long key : keys) sum += amountById[static_cast<unsigned long>(key - 1) / 3];
        return sum;
    };
    long ownSum = 0, plainSum = 0;
    const Passes lookup = RunRounds(
        inputs.ownLookup, inputs.plainLookup,
        [&](bool is_own, const std::vector<long>& keys) {
            if (is_own)
                ownSum = own.SumCells(keys);
            else
                plainSum = plain.SumCells(keys);
        },
        [&](int round) {
            return ownSum == expectedSum(inputs.ownLookup[round]) &&
                   plainSum == expectedSum(inputs.plainLookup[round]);
        });
    if (!lookup.right) {
        std::fprintf(stderr, "a sum of cells found by key is wrong\n");
        return 1;
    }
    if (!index.right) {
        std::fprintf(stderr, "a position found by key holds another key\n");
        return 1;
    }

    std::vector<double> lookupRatios(kRounds);
    for (int round = 0; round < kRounds; ++round)
        lookupRatios[round] = lookup.own[round] / lookup.plain[round];

    std::printf("%lu rows x 5 columns, %lu key lookups a pass, %d rounds\n", rows, lookups,
                kRounds);
    std::printf("%-8s %12s %12s %8s\n", "phase", "record set", "plain", "ratio");
    const auto seconds = [](const char* phase, double a, double b) {
        std::printf("%-8s %11.3fs %11.3fs %8.2f\n", phase, a, b, a / b);
    };
    const double perLookup = 1e9 / static_cast<double>(lookups);
    const auto nanoseconds = [&](const char* phase, double a, double b) {
        std::printf("%-8s %10.1fns %10.1fns %8.2f\n", phase, a * perLookup, b * perLookup, a / b);
    };
    seconds("build", ownBuild, plainBuild);
    seconds("sort", ownSort, plainSort);
    std::printf("per look-up, median of %d passes (best pass in brackets):\n", kRounds);
    nanoseconds("index", Median(index.own), Median(index.plain));
    nanoseconds("lookup", Median(lookup.own), Median(lookup.plain));
    nanoseconds("(index)", Least(index.own), Least(index.plain));
    nanoseconds("(lookup)", Least(lookup.own), Least(lookup.plain));
    std::printf("lookup ratio, median of the rounds' own: %.2f\n", Median(lookupRatios));
    const double ownTotal = ownBuild + ownSort + Median(index.own) + Median(lookup.own);
    const double plainTotal = plainBuild + plainSort + Median(index.plain) + Median(lookup.plain);
    seconds("total", ownTotal, plainTotal);
    const auto met = [](double ratio) { return ratio <= 3 ? "met" : "not met"; };
    std::printf("goal: ratio at most 3 -> total %s, index %s, lookup %s\n",
                met(ownTotal / plainTotal), met(Median(index.own) / Median(index.plain)),
                met(Median(lookup.own) / Median(lookup.plain)));
    return 0;
}
