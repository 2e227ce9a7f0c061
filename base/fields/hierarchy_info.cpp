#include "base/fields/hierarchy_info.h"

#include "base/records/fld_format.h"
#include "base/records/record_format.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

constexpr uint64_t kPrimaryKey = 1u << 2;
constexpr uint64_t kHierarchy = (1u << 3) | (1u << 7);

}  // namespace

HierarchyInfo::HierarchyInfo(const std::vector<const IFldFormat*>& formats) {
    boost::optional<std::wstring> id;
    bool markedKey = false;
    std::wstring parent;
    for (const IFldFormat* format : formats) {
        const std::wstring& name = format->Name();
        const uint64_t options = format->Options();
        if (options & kPrimaryKey) {
            if (markedKey)
                detail::ThrowInternalErrorFormat(
                    StringView(L"В формате найдено более одного первичного ключа (%1%, %2%)"), *id,
                    name);
            id = name;
            markedKey = true;
        } else if (options & kHierarchy) {
            if (!parent.empty())
                detail::ThrowInternalErrorFormat(
                    StringView(L"В формате найдено более одного поля иерархии (%1%, %2%)"), parent,
                    name);
            parent = name;
        } else if (!id && !name.empty() && name[0] == L'@') {
            id = name;
        }
    }
    if (!id) detail::ThrowInternalError(L"В формате не найдено поле первичного ключа");
    if (parent.empty()) detail::ThrowInternalError(L"В формате не найдено поле иерархии");
    impl_ = std::make_shared<const Impl>(Impl{id, parent, parent + L"@", parent + L"$"});
}

HierarchyInfo::HierarchyInfo(const RecordFormat& format)
    : HierarchyInfo([&] {
          std::vector<const IFldFormat*> formats;
          for (const IFldFormat& field : format) formats.push_back(&field);
          return formats;
      }()) {}

HierarchyInfo::HierarchyInfo(const std::wstring& parent)
    : impl_(std::make_shared<const Impl>(Impl{boost::none, parent, parent + L"@", parent + L"$"})) {
}

HierarchyInfo::HierarchyInfo(const std::wstring& id, const std::wstring& parent)
    : impl_(std::make_shared<const Impl>(Impl{id, parent, parent + L"@", parent + L"$"})) {}

HierarchyInfo::HierarchyInfo(const std::wstring& id, const std::wstring& parent,
                             const std::wstring& node, const std::wstring& has_children)
    : impl_(std::make_shared<const Impl>(Impl{id, parent, node, has_children})) {}

const std::wstring& HierarchyInfo::IdName() const {
    if (!impl_->id) detail::ThrowInternalError(L"Не задано имя поля первичного ключа");
    return *impl_->id;
}

const std::wstring& HierarchyInfo::ParentName() const { return impl_->parent; }
const std::wstring& HierarchyInfo::NodeName() const { return impl_->node; }
const std::wstring& HierarchyInfo::HasChildrenName() const { return impl_->hasChildren; }

}  // namespace ovra
