// The temporary files and folders the installer removes before it ends, newest first.
//
//   TempCleanup cleanup;
//   cleanup.Add(downloadFolder);   // removed when `cleanup` is destroyed
//   cleanup.Disarm();              // ... unless disarmed
#pragma once

#include <boost/filesystem/path.hpp>
#include <deque>

namespace ovra::zenkard {

class TempCleanup {
public:
    TempCleanup() = default;
    TempCleanup(const TempCleanup&) = delete;
    TempCleanup& operator=(const TempCleanup&) = delete;
    // Removes what is still listed.
    ~TempCleanup();

    void Add(const boost::filesystem::path& path) { paths_.push_front(path); }
    // Forgets every entry without touching the files.
    void Disarm() { paths_.clear(); }
    std::size_t Size() const { return paths_.size(); }

private:
    std::deque<boost::filesystem::path> paths_;
};

}  // namespace ovra::zenkard
