// Test helpers of the install pipelines: schema documents served by the local test server,
// an application archive whose program records how it was started, and a recorder of the
// status events and exit codes of one run.
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "installer/app/event_system.h"
#include "installer/app/events.h"
#include "installer/app/installation_properties_dialog_state.h"
#include "installer/platform/archive_test_support.h"

namespace ovra::zenkard::testing {

// A test server path whose body is `text`.
inline std::string TextPath(const std::string& text) {
    std::string encoded = "/text?body=";
    for (const unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
    }
    return encoded;
}

// Whether the window's failure page says what failed: it has a title and a text.
inline bool FailurePageHasTexts(const InstallationPropertiesDialogState& window) {
    return window.page == InstallationPropertiesDialogState::Failure && window.error_texts &&
           !window.error_texts->title.empty() && !window.error_texts->subtitle.empty() &&
           !window.error_texts->description.empty();
}

// The schema document of the client application with its archive and its rpm package.
inline std::string SchemaDocument(const std::string& archive = "KvetAdmin.tar.gz",
                                  const std::string& rpm = "kvetadmin.rpm") {
    return R"({"product_name": "KvetAdmin", "linux": {"download_name": ")" + archive +
           R"(", "executable_name": "KvetAdmin"}, "linux_rpm": {"download_name": ")" + rpm +
           R"(", "executable_name": "KvetAdmin"}})";
}

// A fake application "KvetAdmin" that writes its own path and its arguments, one per line,
// to `record` once started.
inline std::string RecordingScript(const boost::filesystem::path& record) {
    const std::string file = record.string();
    return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + file + ".part' && mv '" + file +
           ".part' '" + file + "'\n";
}

// A tar.gz holding the fake application at its top level.
inline void MakeAppArchive(const boost::filesystem::path& archive,
                           const boost::filesystem::path& record) {
    std::string script;
    for (const char c : RecordingScript(record)) {
        if (c == '\\' || c == '\'') script += '\\';
        script += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    MakeArchive(archive, "TAR([('KvetAdmin', 'f', '" + script + "', 0o755)])");
}

// The lines the fake application recorded: its path, then its arguments. The program runs
// detached: waits (up to a minute) for the record.
inline std::vector<std::string> WaitForRecord(const boost::filesystem::path& record) {
    for (int i = 0; i < 6000 && !boost::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::string text = ovra::test::TempFolder::ReadFile(record);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The status events and exit requests of one run, in order.
struct StatusRecorder {
    explicit StatusRecorder(EventSystem& bus) : connector(bus) {
        connector.Connect<status::Done>([this](const status::Done& e) {
            dones.push_back({e.ok, static_cast<int>(e.code)});
        });
        connector.Connect<status::Progress>(
            [this](const status::Progress& e) { progress.push_back(e.percent); });
        connector.Connect<status::Finished>(
            [this](const status::Finished& e) { finished.push_back(e.code); });
        connector.Connect<events::ShouldClose>(
            [this](const events::ShouldClose& e) { closes.push_back(e.code); });
    }

    std::vector<std::pair<bool, int>> dones;
    std::vector<int> progress;
    std::vector<int> finished;
    std::vector<int> closes;
    EventConnector connector;
};

}  // namespace ovra::zenkard::testing
