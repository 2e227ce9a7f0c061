// Entry point of KvetAdminInstaller_linux: the start-up's status goes to QuickExit, which
// flushes the logs and ends the process without running static destructors.
#include "base/process/quick_exit.h"
#include "installer/app/startup.h"

int main(int argc, char** argv) { QuickExit(MainImpl(argc, argv)); }
