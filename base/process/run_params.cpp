/*
 * Builds up the settings for starting a child process: the constructor takes the program and its
 * arguments, and each setter replaces one field and returns the same object for chaining.
 */
#include "base/process/run_params.h"

namespace ovra {

RunParams::RunParams(std::wstring command, std::vector<std::wstring> args)
    : command_(std::move(command)), args_(std::move(args)) {}

RunParams RunParams::BuildConsoleRunParams(const std::wstring& commandLine) {
    // The whole text stays one argument, so sh does the splitting: "ls | wc" arrives as "-c", "ls
    // | wc".
    return RunParams(L"sh", {L"-c", commandLine});
}

RunParams& RunParams::SetEnvironment(std::vector<std::wstring> environment) {
    environment_ = std::move(environment);
    return *this;
}

RunParams& RunParams::SetEnvironmentBytes(std::vector<std::string> environment) {
    environmentBytes_ = std::move(environment);
    return *this;
}

RunParams& RunParams::SetIPC(int ipc) {
    ipc_ = ipc;
    return *this;
}

RunParams& RunParams::SetCurrentDir(std::wstring currentDir) {
    currentDir_ = std::move(currentDir);
    return *this;
}

RunParams& RunParams::SetBreakawayFromJob(bool breakaway) {
    breakawayFromJob_ = breakaway;
    return *this;
}

}  // namespace ovra
