#include "libs/installer/implementation/stages/set_real_install_path.h"

#include "installer/app/log_lines.h"

namespace ovra::zenkard::set_real_install_path {

bool SetForBrisel(PipelineContext& context) {
    if (context.install_path.empty()) {
        // In the update window the folder comes only from the command line.
        ZK_LOG_WARNING(L"SetRealInstallPath - no --install_path passed");
        return false;
    }
    context.installed_path = context.install_path;
    return true;
}

}  // namespace ovra::zenkard::set_real_install_path
