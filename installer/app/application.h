// The application shells: every run lives inside one, which owns the run's event system,
// creates the application controller through a factory handed to it by start-up, and
// returns the run's exit code from Execute. The console shell `Application` serves the
// modes without a window; the GUI shell (gui_application.h) the window modes.
//
//   std::unique_ptr<Application> shell = Application::CreateApplication<AppController>(
//       std::move(info), options);
//   if (shell) return shell->Execute();
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "installer/app/app_context.h"
#include "installer/app/application_version.h"
#include "installer/app/controller.h"

namespace ovra::zenkard {

// What start-up tells a shell about the application.
struct ApplicationCreateInfo {
    ApplicationVersion version;
    std::optional<std::wstring> revision;
    std::string applicationName;
};

template <class TShell>
class IApplication {
public:
    virtual ~IApplication() = default;

    // Runs the whole installation; the exit code.
    virtual std::int32_t Execute() = 0;
    // Ends the run with exit code 0: emits Events::System::Exit on the shell's event system,
    // synchronously, on the calling thread (the logic thread).
    virtual void RequestExit() = 0;

    // Builds the controller factory (a new TController from the parts the shell passes,
    // followed by `args`, which must outlive the shell) and calls the shell's Create.
    template <class TController, class TCreateInfo, class... TArgs>
    static std::unique_ptr<TShell> CreateApplication(TCreateInfo&& info, TArgs&... args) {
        typename TShell::MakeControllerFunctionType factory =
            [&args...](auto&... shellParts) -> std::unique_ptr<IController> {
            return std::make_unique<TController>(shellParts..., args...);
        };
        return TShell::Create(std::move(info), std::move(factory));
    }
};

// The console shell: the main thread itself runs the logic task queue until the run ends.
class Application : public IApplication<Application> {
public:
    using MakeControllerFunctionType = std::function<std::unique_ptr<IController>(
        EventSystem&, task_queue::QueueHandle&, informers::InfoDataStorage&, CoroutineStack&,
        task_queue::TaskQueueSystem&)>;

    // Collects and logs the system information, then builds the shell; never empty.
    static std::unique_ptr<Application> Create(ApplicationCreateInfo&& info,
                                               MakeControllerFunctionType makeController);

    Application(MakeControllerFunctionType makeController, informers::InfoDataStorage info);

    // Creates the controller and runs the queued tasks on the calling thread until
    // Events::System::Exit; returns its code (the last one when it came more than once), or
    // 1 when the factory yields no controller. A task's exception is logged and the loop
    // goes on. Any exception that leaves (an empty factory, a failing controller) ends the
    // process.
    std::int32_t Execute() noexcept override;
    void RequestExit() override;

private:
    MakeControllerFunctionType makeController_;
    informers::InfoDataStorage info_;
    EventSystem eventSystem_;
    std::atomic<bool> stop_{false};
};

namespace detail {

// The system information of a shell's creation: the default collectors' records, the
// application version and, when there is one, the revision; logged at INFO as one message
// from `site` (the calling function's signature).
informers::InfoDataStorage CollectSystemInformation(const ApplicationCreateInfo& info,
                                                    const char* site);

}  // namespace detail
}  // namespace ovra::zenkard
