/*
 * Composes version texts from the configuration and keeps the factory from which the current
 * activity page is taken. A default page is put into that factory when it is first reached, so a
 * lookup has something to return even if no service adds its own.
 */
#include "base/config/activity_page.h"

#include "base/config/config.h"
#include "base/config/markup_escape.h"

namespace ovra::cloud_stat {

namespace {

// The library's own page: no header, and the versions in its parameters block.
class LoopbackBLPage : public BLActivityPage {
public:
    std::wstring GetHeaderText() override { return std::wstring(); }
    std::wstring GetParamsText() override {
        // The status page writes this markup unescaped, so the configured versions have to be
        // escaped here.
        std::wstring text;
        if (const std::wstring product = Version(L"ВерсияПродукта"); !product.empty())
            text += L"\u2022 Версия продукта: " + detail::EscapeMarkup(product) + L"<br>";
        if (const std::wstring core = Version(L"ВерсияЯдра"); !core.empty())
            text += L"\u2022 Версия ядра: " + detail::EscapeMarkup(core) + L"<br>";
        return text;
    }
};

// Function-local statics make the factory and its default item ready for a caller in another
// file's static initialisation. The default is thus registered ahead of items added through this
// accessor. The item is never deleted, so it is not unregistered at exit.
Factory::AbstractFactory& PageFactoryWithDefault() {
    static Factory::AbstractFactory factory;
    [[maybe_unused]] static auto* const defaultItem =
        new Factory::TemplateItem<BLActivityPage, LoopbackBLPage>(factory);
    return factory;
}

// Registered while the library loads, before any service registers its own page.
[[maybe_unused]] Factory::AbstractFactory& g_pageAtLoad = PageFactoryWithDefault();

}  // namespace

std::wstring BLActivityPage::Version(const std::wstring& name) const {
    if (name != L"ВерсияПродукта" && name != L"ВерсияЯдра") return std::wstring();
    const Config& config = Config::Instance();
    // With number 22.7200, build 15 and date 2024-01-02 the result is "22.7200-15 от 2024-01-02";
    // without the build it is "22.7200 от 2024-01-02".
    std::wstring version = config.Get<std::wstring>(name + L".НомерВерсии", std::wstring());
    if (version.empty()) return version;
    if (const std::wstring build = config.Get<std::wstring>(name + L".НомерСборки", std::wstring());
        !build.empty())
        version += L"-" + build;
    if (const std::wstring date = config.Get<std::wstring>(name + L".ДатаСборки", std::wstring());
        !date.empty())
        version += L" от " + date;
    return version;
}

Factory::AbstractFactory& GetBLActivityPageFactory() { return PageFactoryWithDefault(); }

BLActivityPage* CurrentBLActivityPage() {
    return Factory::CurrentObject<BLActivityPage>(GetBLActivityPageFactory());
}

}  // namespace ovra::cloud_stat
