// Test helper: a fake program that records how it was started (its argument words and its
// environment, one per line) and then marks that it has finished writing them.
//
//   RecordingApp app(folder, "KvetAdmin");
//   ... start app.Path() ...
//   ASSERT_TRUE(app.WaitUntilStarted());
//   EXPECT_EQ(app.Args(), (std::vector<std::string>{"--portable"}));
#pragma once

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/test_temp_folder.h"

namespace ovra::zenkard::testing {

class RecordingApp {
public:
    RecordingApp(const ovra::test::TempFolder& folder, const std::string& name)
        : path_(folder / name), record_(folder / (name + ".record")) {
        const std::string record = record_.string();
        // The record files appear complete: written aside, then the marker is made last.
        folder.Write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                               record + ".args'\nenv > '" + record + ".env'\ntouch '" + record +
                               ".done'\n");
        ::chmod(path_.c_str(), 0755);
    }

    const boost::filesystem::path& Path() const { return path_; }

    // The program runs detached: waits (up to a minute) for its marker.
    bool WaitUntilStarted() const {
        const boost::filesystem::path done = record_.string() + ".done";
        for (int i = 0; i < 6000 && !boost::filesystem::exists(done); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return boost::filesystem::exists(done);
    }

    std::vector<std::string> Args() const { return Lines(".args"); }
    std::vector<std::string> Env() const { return Lines(".env"); }

private:
    std::vector<std::string> Lines(const std::string& suffix) const {
        std::ifstream in(record_.string() + suffix);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    boost::filesystem::path path_;
    boost::filesystem::path record_;
};

}  // namespace ovra::zenkard::testing
