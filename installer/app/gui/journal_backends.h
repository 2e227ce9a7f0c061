// Test helper: back-ends that do nothing but note their teardown in a shared journal, and
// assembly steps that make them, so that tests can check which objects were made and in
// which order they went.
#pragma once

#include <imgui.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installer/app/gui/graphics_device.h"
#include "installer/app/gui/gui_backends.h"
#include "installer/app/gui/imgui_backends.h"
#include "installer/app/gui/interface_context.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/text_clipboard.h"
#include "installer/app/gui/window.h"

namespace ovra::zenkard::testing {

using Journal = std::vector<std::string>;

// Back-ends that note their teardown in a shared journal.
class JournalWindow final : public IWindow {
public:
    // Keeps only a reference: the journal must outlive the window, whose destructor still writes
    // to it.
    explicit JournalWindow(Journal& journal) : journal_(journal) {}
    ~JournalWindow() override { journal_.push_back("window"); }
    void Show(NativeWindowHandle) override {}
    void Hide(NativeWindowHandle) override {}
    bool IsIconified(NativeWindowHandle) override { return false; }
    void RequestAttention(NativeWindowHandle) override {}
    bool IsVSyncEnabled() override { return false; }
    int32_t GetRefreshRate() override { return 0; }
    bool ShouldClose() override { return false; }
    bool TakeCloseRequest() override { return false; }
    void PollEvents() override {}
    // Returns at once, so a loop that relies on this wait to pause would spin.
    void WaitEvents() override {}
    void PostEmptyEvent() override {}
    // The mapper is the process-wide null one, not owned by this window.
    const KeyMapper& GetKeyMapper() override { return NullKeyMapper::Instance(); }
    void Iconify(NativeWindowHandle) override {}
    void ToggleFullScreen(NativeWindowHandle, bool) const override {}
    void SetOpacity(NativeWindowHandle, float) override {}
    void ShowAndFocus(NativeWindowHandle) override {}
    bool RequestAttentionIfIconified(NativeWindowHandle) override { return false; }
    void SetAlwaysOnTop(NativeWindowHandle) override {}
    void SetWindowRect(NativeWindowHandle, int32_t, int32_t, int32_t, int32_t) override {}
    // Gives the object's own address as a non-null handle. It is no GLFW window and must not be
    // passed to GLFW.
    NativeWindowHandle GetHandle() override { return this; }
    void SetIcon(NativeWindowHandle, const void*, int32_t, int32_t) override {}
    // A note of its own, distinct from the destructor's "window", so that a test can check when
    // the window was told relative to the other teardowns.
    void OnContextDestroy() override { journal_.push_back("window told"); }

private:
    Journal& journal_;
};

// Adds the teardown note to any back-end interface that can be default-constructed, and leaves the
// interface's pure virtual methods to the derived class. The journal is private here, so derived
// classes cannot add other notes, as JournalWindow does with "window told".
template <class Base>
class Journaled : public Base {
public:
    Journaled(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    // Runs after the derived class's members are destroyed and before Base's destructor, so the
    // note marks the middle of the object's teardown.
    ~Journaled() override { journal_.push_back(name_); }

private:
    Journal& journal_;
    std::string name_;
};

class JournalDevice final : public Journaled<IGraphicsDevice> {
public:
    using Journaled::Journaled;
    void Clear(const ImVec4&) override {}
    // No texture is ever made, so code run against this device must cope with null.
    std::unique_ptr<Texture> CreateTexture(uint32_t, uint32_t, TextureFormat, uint32_t) override {
        return nullptr;
    }
    void Present() override {}
};

class JournalInterface final : public Journaled<IInterfaceContext> {
public:
    using Journaled::Journaled;
    void Initialize() override {}
    void NewFrame() override {}
    void Render() override {}
    // Null is the interface's answer for draw data that is not valid.
    ImDrawData* GetDrawData() override { return nullptr; }
    void LoadFonts(const std::vector<ui::EmbeddedFont>&, const std::vector<ui::Font>&) override {}
    const std::vector<ui::LoadedFont>& GetFonts() const override { return fonts_; }

private:
    // Stays empty, since LoadFonts ignores its requests; it exists because GetFonts must return a
    // reference to something that lives on.
    std::vector<ui::LoadedFont> fonts_;
};

class JournalPlatform final : public Journaled<IPlatform> {
public:
    using Journaled::Journaled;
    void NewFrame() override {}
};

class JournalRenderer final : public Journaled<IRenderer> {
public:
    using Journaled::Journaled;
    void NewFrame() override {}
    void RenderDrawData(ImDrawData*) override {}
};

class JournalClipboard final : public Journaled<ITextClipboard> {
public:
    using Journaled::Journaled;
    // Reports failure and stores nothing, so GetText has no text to give even after a SetText.
    bool SetText(const char*) override { return false; }
    std::optional<std::string> GetText() override { return std::nullopt; }
};

// Steps that make journal back-ends and note each call as "make <object>"; the step named
// in `failing` gives null instead.
inline GlfwOpenGL2Steps JournalSteps(Journal& journal, const std::string& failing = "") {
    // The steps outlive this function, so each keeps its own copy of `made` and with it of
    // `failing`; the journal is held by reference and must outlive the steps and what they make.
    // The call is noted before the name is compared, so a failing step is recorded too: with
    // `failing` as "device", the journal gets "make device" but no later "device".
    auto made = [&journal, failing](const std::string& name) {
        journal.push_back("make " + name);
        return name != failing;
    };
    GlfwOpenGL2Steps steps;
    // The configuration is ignored. JournalWindow writes its teardown name itself, so it takes
    // only the journal.
    steps.window = [&journal, made](const GUIContextConfiguration&) -> std::unique_ptr<IWindow> {
        if (!made("window")) return nullptr;
        return std::make_unique<JournalWindow>(journal);
    };
    // The name given here is the teardown note and matches the one passed to `made`, so "make
    // device" pairs with "device". The steps below follow the same pattern.
    steps.graphicsDevice = [&journal, made](IWindow&) -> std::unique_ptr<IGraphicsDevice> {
        if (!made("device")) return nullptr;
        return std::make_unique<JournalDevice>(journal, "device");
    };
    steps.clipboard = [&journal, made](IWindow&) -> std::unique_ptr<ITextClipboard> {
        if (!made("clipboard")) return nullptr;
        return std::make_unique<JournalClipboard>(journal, "clipboard");
    };
    steps.interfaceContext = [&journal, made]() -> std::unique_ptr<IInterfaceContext> {
        if (!made("interface")) return nullptr;
        return std::make_unique<JournalInterface>(journal, "interface");
    };
    // The handle is not used, so this step works with whatever window the assembly made.
    steps.platform = [&journal, made](NativeWindowHandle) -> std::unique_ptr<IPlatform> {
        if (!made("platform")) return nullptr;
        return std::make_unique<JournalPlatform>(journal, "platform");
    };
    steps.renderer = [&journal, made]() -> std::unique_ptr<IRenderer> {
        if (!made("renderer")) return nullptr;
        return std::make_unique<JournalRenderer>(journal, "renderer");
    };
    return steps;
}

}  // namespace ovra::zenkard::testing
