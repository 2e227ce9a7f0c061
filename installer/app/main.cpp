// Entry point of KvetAdminInstaller_linux. For now it answers --version; the full start-up
// (program folder, logs, options, shells) is built on top of this.
#include <cstring>
#include <iostream>

namespace {

bool AskedForVersion(int argc, char** argv) {
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) version = true;
        if (std::strcmp(argv[i], "--no-version") == 0) return false;
    }
    return version;
}

}  // namespace

int main(int argc, char** argv) {
    if (AskedForVersion(argc, argv)) {
        std::wcout << L"" OVRA_INSTALLER_VERSION << std::endl;
        return 0;
    }
    std::wcerr << L"KvetAdminInstaller_linux: only --version is available in this build" << std::endl;
    return 1;
}
