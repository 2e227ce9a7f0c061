// A record set against plain containers doing the same work in one run: building 1,000,000
// rows of 5 columns (with the key index), sorting them by one column (the index following),
// and looking up 100,000 keys reading a cell of each row found. The plain side is a
// std::vector of structs, std::sort and a std::unordered_map index rebuilt after the sort.
// Prints the time of each phase on both sides and the ratios record set / plain (goal: at
// most 3 in total).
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

struct Inputs {
    std::vector<long> ids;      // a shuffled permutation: keys are unique
    std::vector<long> amounts;  // the sort column
    std::vector<long> lookups;
};

Inputs MakeInputs(unsigned long rows, unsigned long lookups) {
    std::mt19937_64 random(42);
    Inputs inputs;
    inputs.ids.resize(rows);
    for (unsigned long i = 0; i < rows; ++i) inputs.ids[i] = static_cast<long>(i) * 3 + 1;
    std::shuffle(inputs.ids.begin(), inputs.ids.end(), random);
    inputs.amounts.resize(rows);
    for (long& amount : inputs.amounts) amount = static_cast<long>(random() % 1000000);
    inputs.lookups.resize(lookups);
    for (long& key : inputs.lookups) key = inputs.ids[random() % rows];
    return inputs;
}

struct Times {
    double build = 0;
    double sort = 0;
    double lookup = 0;
    long checksum = 0;
    double Total() const { return build + sort + lookup; }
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

    start = Clock::now();
    for (const long key : inputs.lookups) times.checksum += rows[index.at(key)].amount;
    times.lookup = SecondsSince(start);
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

    start = Clock::now();
    const ovra::RecordSet& reader = set;
    for (const long key : inputs.lookups) {
        times.checksum += reader.RowByKey(key)[1ul].To<long>();
    }
    times.lookup = SecondsSince(start);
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
    std::printf("%lu rows x 5 columns, %lu key lookups\n", rows, lookups);
    std::printf("%-8s %12s %12s %8s\n", "phase", "record set", "plain", "ratio");
    const auto line = [](const char* phase, double a, double b) {
        std::printf("%-8s %11.3fs %11.3fs %8.2f\n", phase, a, b, a / b);
    };
    line("build", ours.build, plain.build);
    line("sort", ours.sort, plain.sort);
    line("lookup", ours.lookup, plain.lookup);
    line("total", ours.Total(), plain.Total());
    std::printf("goal: total ratio at most 3 -> %s\n",
                ours.Total() / plain.Total() <= 3 ? "met" : "not met");
    return 0;
}
