// For tests of the log files: a temporary application-data folder set in the configuration
// store, the log file prefix restored afterwards, and readers of what landed in the files.
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "base/config/config.h"
#include "base/datetime/date_time.h"
#include "base/files/test_temp_folder.h"
#include "base/log/log_file_location.h"
#include "base/log/log_record.h"
#include "base/log/test_log_lines.h"

namespace ovra::log::testing {

class LogFolderTest : public ::testing::Test {
protected:
    static constexpr const wchar_t* kDataFolderKey = L"Ядро.Сервер приложений.КаталогДанных";

    void SetUp() override {
        prefix_ = logging::LogFilePrefix();
        logging::SetLogFilePrefix(L"");
        Config::Instance().Set(kDataFolderKey, data_.wstr());
    }
    void TearDown() override {
        Config::Instance().Set(kDataFolderKey, L"");
        logging::SetLogFilePrefix(prefix_);
    }

    boost::filesystem::path Logs() const { return data_ / "logs"; }
    static std::string Today(const wchar_t* format) {
        const std::wstring text = DateTime::Now().ToString(format);
        return std::string(text.begin(), text.end());
    }
    // <logs>/<YYYYMMDD>/<YYYY-MM-DD>_<stream>.log
    boost::filesystem::path TodaysFile(const std::string& stream) const {
        return Logs() / Today(L"%Y%m%d") / (Today(L"%Y-%m-%d") + "_" + stream + ".log");
    }
    // The file's lines reduced to message type and message.
    static std::string Lines(const boost::filesystem::path& file) {
        return TypeAndMessage(test::TempFolder::ReadFile(file));
    }
    // The names of the entries of a folder, sorted.
    static std::vector<std::string> Names(const boost::filesystem::path& folder) {
        std::vector<std::string> names;
        boost::system::error_code ignored;
        for (boost::filesystem::directory_iterator it(folder, ignored), end; it != end;
             it.increment(ignored)) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static LogRecord Record(const std::wstring& message, int type = Info) {
        auto record = LogRecord::Create(logging::Minimal, message);
        record.SetMessageType(type);
        return record;
    }

    test::TempFolder data_;

private:
    std::wstring prefix_;
};

}  // namespace ovra::log::testing
