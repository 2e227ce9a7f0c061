// The installer window's state: written only by the dialog controller's handlers on the
// logic thread, read by the view on the main thread, both under the UI mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "installer/app/application_version.h"

namespace ovra::zenkard {

// The three texts of the failure page, UTF-8.
struct ErrorTexts {
    std::string title;
    std::string subtitle;
    std::string description;

    friend bool operator==(const ErrorTexts&, const ErrorTexts&) = default;
};

struct InstallationPropertiesDialogState {
    // The page shown.
    enum Page : int32_t {
        Preferences = 0,
        UpdateOffer = 1,
        Progress = 2,
        Finished = 3,
        Failure = 4
    };

    bool preferences_received = false;
    bool full_install = false;       // true: full version, false: simple version
    std::string install_path;        // UTF-8
    bool path_buffer_dirty = false;  // the view must copy install_path into its input buffer
    bool form_enabled = true;        // the install button's state
    bool path_input_active = false;
    bool visible = true;  // the view draws nothing while false
    int32_t page = Preferences;
    int32_t progress = -1;  // percent; -1 before anything started
    bool cancel_popup = false;
    bool finishing = false;  // cancelled: the run ends with the installation under way
    bool success = false;   // outcome of the last status::Done
    bool deployed = false;  // a failed last status::Done came after the update's deployment
    std::optional<ErrorTexts> error_texts;
    int32_t path_issue = 0;  // 0 none, 1 no rights, 2 path missing or unreachable
    ApplicationVersion local_version;
    ApplicationVersion remote_version;
};

}  // namespace ovra::zenkard
