// Test helper: a FULL_INSTALL run driven through the window's events, in-process.
#pragma once

#include <boost/filesystem.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/test_http_server.h"
#include "installer/app/events.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/log_capture.h"
#include "installer/controllers/install_pipeline_test_support.h"
#include "installer/controllers/pipeline_controllers.h"
#include "installer/controllers/routed_http_client.h"
#include "libs/installer/implementation/stages/update_urls_stage.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard::testing {

namespace fs = boost::filesystem;
using State = InstallationPropertiesDialogState;

// The client application's schema address.
inline std::string SchemaUrl() {
    return SetupUrls(ServerType::Production).Do(InstallerTarget::KvetAdmin).schema_url;
}

// A FULL_INSTALL run as the application controller sets it up: the dialog controller
// first, then the pipeline controller; the user acts through the window's events. The
// package is a local file given by archive_file, so the schema is all that is fetched.
class FullInstallRun {
public:
    FullInstallRun(ovra::test::TestHttpServer& server, const ovra::test::TempFolder& folder,
                   const fs::path& package, const std::string& schemaPath) {
        test_.shell.options.mode.value = InstallerMode::FULL_INSTALL;
        test_.shell.options.install_path.value = (folder / "given").wstring();
        test_.shell.options.archive_file.value = package.wstring();
        transfer_.SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        dialog_ = std::make_unique<InstallationPropertiesDialogController>(test_.context);
        auto client = std::make_unique<RoutedHttpClient>(
            server.Port(), std::map<std::string, std::string>{{SchemaUrl(), schemaPath}});
        client_ = client.get();
        controller_ =
            std::make_unique<FullInstallerPipelineController>(test_.context, std::move(client));
    }

    // Waits for the preferences, then chooses `path` and starts the installation.
    void StartWith(const fs::path& path) {
        RunUntil([&] { return dialog_->State().preferences_received; });
        Emit<events::SetInstallPath>(path.string());
        Emit<events::StartInstallClicked>();
    }

    template <class TEvent, class... Args>
    void Emit(Args&&... args) {
        test_.shell.eventSystem.Emit<TEvent>(std::forward<Args>(args)...);
    }
    void RunUntil(const std::function<bool()>& done) { test_.RunUntil(done); }
    void RunQueue() { test_.RunQueue(); }
    // The shell's end: the controllers go, the pipeline controller first.
    void TearDown() {
        controller_.reset();
        dialog_.reset();
    }

    const State& Window() const { return dialog_->State(); }
    const std::vector<int>& Exits() const { return test_.shell.exits; }
    const std::vector<std::string>& Requested() const { return client_->Requested(); }

    LogCapture capture;
    PipelineTestContext test_;
    StatusRecorder status{test_.shell.eventSystem};

private:
    EventConnector transfer_{test_.shell.eventSystem};
    std::unique_ptr<InstallationPropertiesDialogController> dialog_;
    const RoutedHttpClient* client_ = nullptr;
    std::unique_ptr<FullInstallerPipelineController> controller_;
};

}  // namespace ovra::zenkard::testing
