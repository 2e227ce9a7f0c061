// Test helper: counts the events the pages and popups post, once the test has run the
// logic queue's tasks.
#pragma once

#include "installer/app/event_system.h"
#include "installer/app/events.h"

namespace ovra::zenkard::testing {

struct PostedEvents {
    explicit PostedEvents(EventSystem& bus) : connector(bus) {
        Count<events::StartInstallClicked>(startInstall);
        Count<events::FinishInstallClicked>(finish);
        Count<events::WhatReadClickedEvent>(whatRead);
        Count<events::PathIssuePopupClose>(pathIssueClose);
        Count<events::CancelInstallDecision<false>>(keepInstalling);
        Count<events::CancelInstallDecision<true>>(abort);
        Count<Events::System::RedrawUiEvent>(redraw);
    }

    template <class E>
    void Count(int& counter) {
        connector.Connect<E>([&counter](const E&) { ++counter; });
    }

    EventConnector connector;
    int startInstall = 0;
    int finish = 0;
    int whatRead = 0;
    int pathIssueClose = 0;
    int keepInstalling = 0;
    int abort = 0;
    int redraw = 0;
};

}  // namespace ovra::zenkard::testing
