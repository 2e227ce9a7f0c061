// Test helpers: archives made at test time by Python's zipfile and by 7-Zip, and small
// file reads.
#pragma once

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "base/process/process.h"
#include "base/text/encoding.h"

namespace ovra::test {

// Runs the program with the arguments; it must end with code 0.
inline void RunTool(const std::wstring& program, const std::vector<std::wstring>& args) {
    ovra::Process tool = ovra::Process::Run(program, args, 0, L"", false);
    ASSERT_TRUE(tool.Wait(boost::posix_time::seconds(120)));
    ASSERT_EQ(tool.GetExitCode(), 0) << std::string(program.begin(), program.end());
}

// Runs Python code with `out` set to the file to write.
inline void MakeZip(const boost::filesystem::path& file, const std::string& code) {
    const std::string program = "import io, os, sys, zipfile\nout = sys.argv[1]\n" + code + "\n";
    RunTool(L"python3",
            {L"-c",
             DecodeString(program.data(), program.size(), Encoding::UTF8, ExceptionThrowPolicy()),
             file.wstring()});
}

}  // namespace ovra::test
