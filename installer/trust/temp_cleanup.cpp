/*
 * Keeps a list of paths to delete and actions to call, and works through it when asked or, at the
 * latest, on destruction. New entries go to the front, so a run undoes the latest registration
 * first. A path that cannot be removed stays listed for the next run, while an action is dropped
 * once a run completes.
 */
#include "installer/trust/temp_cleanup.h"

#include <boost/filesystem/operations.hpp>
#include <exception>

#include "base/files/remove_tree.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {

// An exception leaving a destructor would end the process, so a throwing action is only logged
// here.
TempCleanup::~TempCleanup() {
    try {
        Run(false);
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Unable to clean temp files: %1%",
                     DecodeToWString(BinaryStringView(e.what()), Encoding::UTF8));
    } catch (...) {
        ZK_LOG_ERROR(L"Unable to clean temp files: Unknown error");
    }
}

void TempCleanup::Add(const boost::filesystem::path& path) {
    ZK_LOG_DEBUG(L"Will cleanup %1% at exit", PathToWide(path));
    entries_.emplace_front(path);
}

void TempCleanup::Add(boost::filesystem::path&& path) {
    ZK_LOG_DEBUG(L"Will cleanup %1% at exit", PathToWide(path));
    entries_.emplace_front(std::move(path));
}

void TempCleanup::AddAction(std::function<void()> action) {
    entries_.emplace_front(std::move(action));
}

// `ignoreLeftovers` changes only the result and the final error line: paths that could not be
// removed stay listed either way. If an action throws, those that ran before it are still listed
// and run again next time.
bool TempCleanup::Run(bool ignoreLeftovers) {
    ZK_LOG_DEBUG(L"Cleaning %1% items", static_cast<uint64_t>(entries_.size()));
    // The list is replaced only once every entry has been handled, so that an action that
    // throws leaves it as it was.
    std::deque<Entry> stay;
    for (const Entry& entry : entries_) {
        if (const auto* action = std::get_if<std::function<void()>>(&entry)) {
            // Calling an empty function would throw and cut the run short.
            if (*action) (*action)();
            continue;
        }
        const auto& path = std::get<boost::filesystem::path>(entry);
        boost::system::error_code error;
        // The entry itself, not what a link points to: a registered link is removed as a link.
        const boost::filesystem::file_status status =
            boost::filesystem::symlink_status(path, error);
        // A path already gone counts as done, which makes a repeated run harmless.
        if (error || !boost::filesystem::exists(status)) continue;
        ZK_LOG_TRACE(L"Cleaning %1%", PathToWide(path));
        ovra::filesystem::RemoveTree(path, error);
        if (error) {
            ZK_LOG_WARNING(L"Unable to clean %1%, error: %2%", PathToWide(path),
                           DecodeToWString(BinaryStringView(error.message()), Encoding::UTF8));
            stay.push_back(path);
        }
    }
    // With P2, an action and P1 listed, and only P1 failing, the list becomes just P1.
    entries_ = std::move(stay);

    const auto left = static_cast<uint64_t>(entries_.size());
    ZK_LOG_DEBUG(L"%1% items left", left);
    if (!ignoreLeftovers && left != 0) {
        // Nothing is scheduled: the entries stay listed and the next Run (at the latest
        // the destructor's) tries them again.
        ZK_LOG_DEBUG(L"Scheduling to remove %1% items later", left);
        ZK_LOG_ERROR(L"Unable to clean %1% temp files", left);
        return false;
    }
    return true;
}

void TempCleanup::Disarm() {
    ZK_LOG_DEBUG(L"Disarmed, won't clean %1% items", static_cast<uint64_t>(entries_.size()));
    entries_.clear();
}

// Drops every duplicate of `path`, comparing the paths without consulting the disk; actions stay.
void TempCleanup::Remove(const boost::filesystem::path& path) {
    std::erase_if(entries_, [&path](const Entry& entry) {
        const auto* listed = std::get_if<boost::filesystem::path>(&entry);
        return listed && *listed == path;
    });
}

// The other's entries go in front in their own order: D, C taken over by B, A gives D, C, B, A.
void TempCleanup::TakeOver(TempCleanup& other) {
    entries_.insert(entries_.begin(), std::make_move_iterator(other.entries_.begin()),
                    std::make_move_iterator(other.entries_.end()));
    // Moving leaves hollow entries behind, which the other's own run would otherwise still visit.
    other.entries_.clear();
}

std::vector<boost::filesystem::path> TempCleanup::Paths() const {
    std::vector<boost::filesystem::path> paths;
    for (const Entry& entry : entries_) {
        if (const auto* path = std::get_if<boost::filesystem::path>(&entry)) paths.push_back(*path);
    }
    return paths;
}

}  // namespace ovra::zenkard
