/*
 * Runs the console shell: Create gathers and logs the system information, and Execute builds the
 * controller and then works through the task queue on the calling thread. The loop alternates
 * between running a batch of tasks and waiting for new ones, until an exit event sets stop_ and
 * leaves its code behind. RequestExit uses that same event, so both ways of ending a run meet in
 * the handlers connected by Execute.
 */
#include "installer/app/application.h"

#include <exception>

#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "installer/platform/information_collectors.h"

namespace ovra::zenkard {

namespace detail {

informers::InfoDataStorage CollectSystemInformation(const ApplicationCreateInfo& info,
                                                    const char* site) {
    informers::InfoDataStorage storage =
        informers::CollectAll(informers::CreateDefaultCollectors());
    storage.push_back(std::make_unique<informers::AppVersionInfoData>(info.version));
    if (info.revision) {
        storage.push_back(std::make_unique<informers::RevisionInfoData>(*info.revision));
    }
    std::wstring text = L"\n";
    for (const auto& record : storage) {
        // An empty record is not dereferenced; it only leaves a blank line in the message.
        if (record) text += record->ToString();
        text += L"\n";
    }
    ZK_LOG_FOR(site, INFO, text);
    return storage;
}

}  // namespace detail

std::unique_ptr<Application> Application::Create(ApplicationCreateInfo&& info,
                                                 MakeControllerFunctionType makeController) {
    // The signature is taken here, so the log line names Application::Create and not the helper
    // that writes it.
    informers::InfoDataStorage storage =
        detail::CollectSystemInformation(info, __PRETTY_FUNCTION__);
    return std::make_unique<Application>(std::move(makeController), std::move(storage));
}

Application::Application(MakeControllerFunctionType makeController, informers::InfoDataStorage info)
    : makeController_(std::move(makeController)), info_(std::move(info)) {}

std::int32_t Application::Execute() noexcept {
    // Declared so that they go in the reverse order: the controller first, then the queue
    // (tasks still queued are dropped unrun), the coroutine stack, the connections last.
    std::int32_t exitCode = 0;
    EventConnector connector(eventSystem_);
    CoroutineStack coroutines;
    task_queue::TaskQueueSystem taskQueue;
    task_queue::QueueHandle queueHandle{&taskQueue};
    std::unique_ptr<IController> controller =
        makeController_(eventSystem_, queueHandle, info_, coroutines, taskQueue);
    if (!controller) {
        ZK_LOG_ERROR(L"Could not instantiate main app controller");
        return 1;
    }

    // Each run starts with the flag cleared, and the handlers are connected only now. An exit
    // emitted earlier, for example while the factory was running, is therefore not remembered.
    stop_.exchange(false);
    exitCode = 0;
    connector.Connect<Events::System::Exit>([this, &exitCode](const Events::System::Exit& e) {
        stop_.exchange(true);
        exitCode = e.code;
    });
    // Wakes the loop when the exit comes from a thread other than the loop's own.
    connector.Connect<Events::System::Exit>(
        [&taskQueue](const Events::System::Exit&) { taskQueue.Push(task_queue::Task([] {})); });

    std::shared_ptr<task_queue::Waiter> waiter;
    while (!stop_.load()) {
        try {
            waiter = taskQueue.ProcessTasks();
        } catch (const std::exception& e) {
            ZK_LOG_ERROR(L"Исключение при обработке очереди: %1%",
                         DecodeToWString(BinaryStringView(e.what()), Encoding::UTF8));
            // Goes straight back to the queue, since tasks behind the failed one are still to be
            // run. Waiting is not possible here either: ProcessTasks returned nothing, and on the
            // first pass waiter is still null.
            continue;
        } catch (...) {
            ZK_LOG_ERROR(L"Неизвестное исключение");
            continue;
        }
        // The batch just run may have contained the exit, so the flag is checked again before
        // going to sleep.
        if (stop_.load()) break;
        waiter->Wait();
    }

    ZK_LOG_TRACE(L"EXITING THE APPLICATION");
    return exitCode;
}

void Application::RequestExit() {
    ZK_LOG_INFO(L"Exit requested");
    eventSystem_.Emit<Events::System::Exit>(0);
}

}  // namespace ovra::zenkard
