// The temporary files and folders the installer removes before it ends: stages register
// what they create, the clean-up stage runs the list (or disarms it when the files must
// stay), and a list that still names files when it is destroyed removes them then.
//
//   TempCleanup cleanup;
//   cleanup.Add(downloadFolder);   // removed by Run, or when `cleanup` is destroyed
//   cleanup.Disarm();              // ... unless disarmed
//
// The list runs from the newest entry to the oldest. One thread at a time uses a list.
#pragma once

#include <boost/filesystem/path.hpp>
#include <deque>
#include <functional>
#include <variant>
#include <vector>

namespace ovra::zenkard {

class TempCleanup {
public:
    TempCleanup() = default;
    TempCleanup(const TempCleanup&) = delete;
    TempCleanup& operator=(const TempCleanup&) = delete;
    // Run(false): removes what is still listed. Never throws: an action that throws is
    // logged.
    ~TempCleanup();

    // Puts the path at the front of the list; logs DEBUG "Will cleanup %1% at exit".
    void Add(const boost::filesystem::path& path);
    void Add(boost::filesystem::path&& path);
    // Puts an action at the front of the list; Run calls it in its turn.
    void AddAction(std::function<void()> action);

    // Removes (recursively) every listed path that exists, newest first, and calls the
    // listed actions. A path that cannot be removed stays listed and is reported at
    // WARNING; a path that is gone already counts as cleaned. Returns false when entries
    // are left and `ignoreLeftovers` is not set. File-system errors never leave; an action
    // that throws ends the run with its exception and leaves the list as it was.
    bool Run(bool ignoreLeftovers);

    // Forgets every entry without touching the files; logs DEBUG "Disarmed, won't clean %1%
    // items".
    void Disarm();

    // Forgets every path entry equal to `path` (element by element); files are not touched.
    void Remove(const boost::filesystem::path& path);

    // Moves all of `other`'s entries, in their order, to the front of this list; `other`
    // is left empty.
    void TakeOver(TempCleanup& other);

    std::size_t Size() const { return entries_.size(); }
    // The listed paths, newest first.
    std::vector<boost::filesystem::path> Paths() const;

private:
    using Entry = std::variant<boost::filesystem::path, std::function<void()>>;

    std::deque<Entry> entries_;
};

}  // namespace ovra::zenkard
