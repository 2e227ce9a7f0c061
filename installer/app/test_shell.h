// Test helper: the objects a shell hands to the application controller, and a recorder of
// the exit and redraw events on the shell's bus.
#pragma once

#include <vector>

#include "installer/app/app_context.h"
#include "installer/app/events.h"

namespace ovra::zenkard::testing {

struct TestShell {
    EventSystem eventSystem;
    task_queue::TaskQueueSystem taskQueue;
    task_queue::QueueHandle queueHandle{&taskQueue};
    informers::InfoDataStorage infoStorage;
    CoroutineStack coroutines;
    InstallerProgramOptionsData options;

    // Records every exit code and counts redraw requests.
    std::vector<int> exits;
    int redraws = 0;
    EventConnector recorder{eventSystem};

    TestShell() {
        recorder.Connect<Events::System::Exit>(
            [this](const Events::System::Exit& e) { exits.push_back(e.code); });
        recorder.Connect<Events::System::RedrawUiEvent>(
            [this](const Events::System::RedrawUiEvent&) { ++redraws; });
    }
};

}  // namespace ovra::zenkard::testing
