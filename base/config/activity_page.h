// The activity page of a service: the object that contributes the service's own texts to
// the HTML status page (CheckEventReportHTML). Services register their page class with the
// factory; the library registers a default page that lists the product and core versions.
//
//   class MyPage : public ovra::cloud_stat::BLActivityPage {
//   public:
//       std::wstring GetHeaderText() override { return L"<h1>Склад</h1>"; }
//       std::wstring GetParamsText() override { return L"<p>" + Version(L"ВерсияЯдра") + L"</p>"; }
//   };
//   static ovra::Factory::TemplateItem<ovra::cloud_stat::BLActivityPage, MyPage> item(
//       ovra::cloud_stat::GetBLActivityPageFactory());
#pragma once

#include <string>

#include "base/http/factory.h"

namespace ovra::cloud_stat {

class BLActivityPage : public Factory::BaseFactoryObject<BLActivityPage> {
public:
    ~BLActivityPage() override = default;
    // Markup placed above the page's logo; it is written as it is.
    virtual std::wstring GetHeaderText() = 0;
    // Markup placed in the page's parameters block; it is written as it is.
    virtual std::wstring GetParamsText() = 0;

    // The version text of "ВерсияПродукта" or "ВерсияЯдра" from the configuration store:
    // "<name>.НомерВерсии", then "-" and "<name>.НомерСборки", then " от " and
    // "<name>.ДатаСборки", each addition only when set. Empty without a version number, and
    // for any other name.
    std::wstring Version(const std::wstring& name) const;
};

// The factory of activity pages; its newest item's page is the one shown.
Factory::AbstractFactory& GetBLActivityPageFactory();

// The page shown now, or null when no page is registered.
BLActivityPage* CurrentBLActivityPage();

}  // namespace ovra::cloud_stat
