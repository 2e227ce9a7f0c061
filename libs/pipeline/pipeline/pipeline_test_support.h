// Test helper: an application context over a test shell, and ways to run its task queue.
#pragma once

#include <functional>

#include "installer/app/app_context.h"
#include "installer/app/test_shell.h"

namespace ovra::zenkard::testing {

struct PipelineTestContext {
    TestShell shell;
    InstallerAppContext context{shell.eventSystem,
                                shell.queueHandle,
                                shell.infoStorage,
                                shell.coroutines,
                                shell.taskQueue,
                                shell.options,
                                nullptr};

    // Runs the queue for a number of passes; every pass runs all that was queued before it,
    // so chains of tasks shorter than that settle. Only for queues that no other thread
    // feeds.
    void RunQueue(int passes = 64) {
        for (int pass = 0; pass < passes; ++pass) shell.taskQueue.ProcessTasks();
    }

    // Runs tasks, sleeping on the queue between passes, until `done` holds.
    void RunUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::unique_ptr<task_queue::Waiter> waiter = shell.taskQueue.ProcessTasks();
            if (done()) return;
            waiter->Wait();
        }
    }
};

}  // namespace ovra::zenkard::testing

#include <string>
#include <vector>

#include "installer/app/log_capture.h"

namespace ovra::zenkard::testing {

// The captured lines that contain `marker`, each from the marker on.
inline std::vector<std::string> MessagesFrom(LogCapture& capture, const std::string& marker) {
    std::vector<std::string> messages;
    for (const std::string& line : capture.LinesWith(marker)) {
        messages.push_back(line.substr(line.find(marker)));
    }
    return messages;
}

}  // namespace ovra::zenkard::testing
