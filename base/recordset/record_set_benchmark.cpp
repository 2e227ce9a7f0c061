// A record set against plain containers doing the same work in one run: building 1,000,000
// rows of 5 columns (with the key index), sorting them by one column (the index following),
// then two phases of 100,000 key look-ups: "index" finds the row position of each key (the
// key index against std::unordered_map::at, both answering a position), "lookup" also reads
// a cell of each row found (a typed, null-checked read through the row's storage against a
// struct member). A look-up phase takes a tenth of a second, so one busy moment of a shared
// machine would decide it: each is the best of five passes, every pass over keys of its own
// so that no pass finds the cache warmed for it. The plain side is a std::vector of structs,
// std::sort and a std::unordered_map index rebuilt after the sort. Prints the time of each
// phase on both sides and the ratios record set / plain (goal: at most 3).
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

struct Row {
    long id;
    long amount;
    double price;
    std::wstring name;
    int count;
};

constexpr int kPasses = 5;

struct Inputs {
    std::vector<long> ids;                           // a shuffled permutation: keys are unique
    std::vector<long> amounts;                       // the sort column
    std::vector<std::vector<long>> lookups;          // one set of keys per pass
    std::vector<std::vector<long>> positionLookups;  // likewise
};

Inputs MakeInputs(unsigned long rows, unsigned long lookups) {
    std::mt19937_64 random(42);
    Inputs inputs;
    inputs.ids.resize(rows);
    for (unsigned long i = 0; i < rows; ++i) inputs.ids[i] = static_cast<long>(i) * 3 + 1;
    std::shuffle(inputs.ids.begin(), inputs.ids.end(), random);
    inputs.amounts.resize(rows);
    for (long& amount : inputs.amounts) amount = static_cast<long>(random() % 1000000);
    for (auto* sets : {&inputs.lookups, &inputs.positionLookups}) {
        sets->assign(kPasses, std::vector<long>(lookups));
        for (std::vector<long>& keys : *sets)
            for (long& key : keys) key = inputs.ids[random() % rows];
    }
    return inputs;
}

// The shortest of the passes, each `pass` called with the next set of keys.
template <class Pass>
double BestPass(const std::vector<std::vector<long>>& key_sets, Pass pass) {
    double best = 0;
    for (const std::vector<long>& keys : key_sets) {
        const Clock::time_point start = Clock::now();
        pass(keys);
        const double seconds = SecondsSince(start);
        if (best == 0 || seconds < best) best = seconds;
    }
    return best;
}

// Room for the positions every index pass finds.
std::vector<std::vector<unsigned long>> PositionRoom(const Inputs& inputs) {
    return std::vector<std::vector<unsigned long>>(
        kPasses, std::vector<unsigned long>(inputs.positionLookups.front().size()));
}

struct Times {
    double build = 0;
    double sort = 0;
    double index = 0;
    double lookup = 0;
    long checksum = 0;
    // Whether every position found by key holds that key. std::sort and the record set's
    // stable sort may order rows of equal amounts differently, so the positions themselves
    // differ between the sides.
    bool positionsRight = true;
    double Total() const { return build + sort + index + lookup; }
};

Times RunPlain(const Inputs& inputs) {
    Times times;
    Clock::time_point start = Clock::now();
    std::vector<Row> rows;
    rows.reserve(inputs.ids.size());
    for (std::size_t i = 0; i < inputs.ids.size(); ++i) {
        rows.push_back(Row{inputs.ids[i], inputs.amounts[i], 0.5 * static_cast<double>(i),
                           L"row " + std::to_wstring(i), static_cast<int>(i % 1000)});
    }
    std::unordered_map<long, std::size_t> index;
    index.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) index[rows[i].id] = i;
    times.build = SecondsSince(start);

    start = Clock::now();
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.amount < b.amount; });
    for (std::size_t i = 0; i < rows.size(); ++i) index[rows[i].id] = i;
    times.sort = SecondsSince(start);

    std::vector<std::vector<unsigned long>> positions = PositionRoom(inputs);
    int pass = 0;
    times.index = BestPass(inputs.positionLookups, [&](const std::vector<long>& keys) {
        std::vector<unsigned long>& found = positions[pass++];
        for (std::size_t i = 0; i < keys.size(); ++i) found[i] = index.at(keys[i]);
    });
    times.lookup = BestPass(inputs.lookups, [&](const std::vector<long>& keys) {
        for (const long key : keys) times.checksum += rows[index.at(key)].amount;
    });

    for (int p = 0; p < kPasses; ++p)
        for (std::size_t i = 0; i < positions[p].size(); ++i)
            if (rows[positions[p][i]].id != inputs.positionLookups[p][i])
                times.positionsRight = false;
    return times;
}

Times RunRecordSet(const Inputs& inputs) {
    auto format = ovra::CreateRecFormat();
    format->Add(std::wstring(L"id"), ovra::ftINT64, 0);
    format->Add(std::wstring(L"amount"), ovra::ftINT64, 0);
    format->Add(std::wstring(L"price"), ovra::ftDOUBLE, 0);
    format->Add(std::wstring(L"name"), ovra::ftSTRING, 0);
    format->Add(std::wstring(L"count"), ovra::ftINT32, 0);

    Times times;
    Clock::time_point start = Clock::now();
    ovra::RecordSet set(format);
    for (std::size_t i = 0; i < inputs.ids.size(); ++i) {
        ovra::Record& row = set.AddRow();
        row[0ul].Set(inputs.ids[i]);
        row[1ul].Set(inputs.amounts[i]);
        row[2ul].Set(0.5 * static_cast<double>(i));
        row[3ul].Set(ovra::StringView(L"row " + std::to_wstring(i)));
        row[4ul].Set(static_cast<int>(i % 1000));
    }
    set.SetKeyName(L"id");
    times.build = SecondsSince(start);

    start = Clock::now();
    set.SortRows([](const ovra::Record& a, const ovra::Record& b) {
        return a[1ul].To<long>() < b[1ul].To<long>();
    });
    times.sort = SecondsSince(start);

    const ovra::RecordSet& reader = set;
    std::vector<std::vector<unsigned long>> positions = PositionRoom(inputs);
    int pass = 0;
    times.index = BestPass(inputs.positionLookups, [&](const std::vector<long>& keys) {
        std::vector<unsigned long>& found = positions[pass++];
        for (std::size_t i = 0; i < keys.size(); ++i) found[i] = reader.IndexByKey(keys[i]);
    });
    times.lookup = BestPass(inputs.lookups, [&](const std::vector<long>& keys) {
        for (const long key : keys) times.checksum += reader.RowByKey(key)[1ul].To<long>();
    });

    for (int p = 0; p < kPasses; ++p)
        for (std::size_t i = 0; i < positions[p].size(); ++i)
            if (reader.Get<long>(positions[p][i], 0) != inputs.positionLookups[p][i])
                times.positionsRight = false;
    return times;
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
    const Times plain = RunPlain(inputs);
    const Times ours = RunRecordSet(inputs);
    if (plain.checksum != ours.checksum) {
        std::fprintf(stderr, "checksums differ: %ld against %ld\n", ours.checksum, plain.checksum);
        return 1;
    }
    if (!plain.positionsRight || !ours.positionsRight) {
        std::fprintf(stderr, "a position found by key holds another key\n");
        return 1;
    }
    std::printf("%lu rows x 5 columns, %lu key lookups a pass, best of %d passes\n", rows, lookups,
                kPasses);
    std::printf("%-8s %12s %12s %8s\n", "phase", "record set", "plain", "ratio");
    const auto line = [](const char* phase, double a, double b) {
        std::printf("%-8s %11.3fs %11.3fs %8.2f\n", phase, a, b, a / b);
    };
    line("build", ours.build, plain.build);
    line("sort", ours.sort, plain.sort);
    line("index", ours.index, plain.index);
    line("lookup", ours.lookup, plain.lookup);
    line("total", ours.Total(), plain.Total());
    const auto met = [](double a, double b) { return a / b <= 3 ? "met" : "not met"; };
    std::printf("goal: ratio at most 3 -> total %s, index %s, lookup %s\n",
                met(ours.Total(), plain.Total()), met(ours.index, plain.index),
                met(ours.lookup, plain.lookup));
    return 0;
}
