/*
 * Settles the field names of the hierarchy roles once, from field formats or from given names, and
 * then uses them to read a record's role and to follow parent links within a record set. Every
 * constructor ends in one constant shared block of names, which the other methods only read.
 * Searches in a set resolve the column first and then scan the rows in order, comparing
 * identifiers, so each costs time in proportion to the set's size.
 */
#include "base/fields/hierarchy_info.h"

#include "base/records/fld_format.h"
#include "base/records/record.h"
#include "base/records/record_format.h"
#include "base/recordset/record_set.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

constexpr uint64_t kPrimaryKey = 1u << 2;
// Either bit is enough, as the constructor tests for a nonzero AND. A format that also has the
// primary-key bit is taken as the key only.
constexpr uint64_t kHierarchy = (1u << 3) | (1u << 7);

// The record's field of a role, which must be boolean.
const IField& BooleanField(const Record& record, const std::wstring& name, const wchar_t* error) {
    const IField& field = record[name];
    if (field.Type() != ftBOOL) detail::ThrowInternalErrorFormat(StringView(error), name);
    return field;
}

// The identifier a field gives for comparisons: none for null, an object id's number (which
// may be absent), else the value as a 64-bit integer.
boost::optional<long> Identifier(const IField& field) { return field.ParentId(); }

const IField& NodeField(const Record& record, const std::wstring& name) {
    return BooleanField(record, name, L"Поле узла '%1%' должно быть логического типа");
}

}  // namespace

HierarchyInfo::HierarchyInfo(const std::vector<const IFldFormat*>& formats) {
    boost::optional<std::wstring> id;
    // Tells a marked key from a provisional one named with "@", since id is set for both. With
    // "@A" and then a marked "B", id goes from "@A" to "B" without an error; a second marked field
    // fails.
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
            // An empty parent stands for none found so far, so a hierarchy field with an empty
            // name ends in the error after the loop.
            if (!parent.empty())
                detail::ThrowInternalErrorFormat(
                    StringView(L"В формате найдено более одного поля иерархии (%1%, %2%)"), parent,
                    name);
            parent = name;
        } else if (!id && !name.empty() && name[0] == L'@') {
            // Only the first such name is kept, and only while no key is known; a hierarchy field
            // never gets here, whatever its name.
            id = name;
        }
    }
    if (!id) detail::ThrowInternalError(L"В формате не найдено поле первичного ключа");
    if (parent.empty()) detail::ThrowInternalError(L"В формате не найдено поле иерархии");
    impl_ = std::make_shared<const Impl>(Impl{id, parent, parent + L"@", parent + L"$"});
}

HierarchyInfo::HierarchyInfo(const RecordFormat& format)
    : HierarchyInfo([&] {
          // The pointers refer to the format's own fields and are needed only until the delegated
          // constructor returns, as it copies the names.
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

bool HierarchyInfo::IsBranch(const Record& record) const {
    const IField& node = NodeField(record, impl_->node);
    return !node.IsNull() && node.Ref<bool>();
}

bool HierarchyInfo::IsHiddenBranch(const Record& record) const {
    const IField& node = NodeField(record, impl_->node);
    // Not the negation of IsBranch: a null node is a leaf, and both predicates must answer false
    // for it.
    return !node.IsNull() && !node.Ref<bool>();
}

bool HierarchyInfo::IsLeaf(const Record& record) const {
    return NodeField(record, impl_->node).IsNull();
}

bool HierarchyInfo::HasChildren(const Record& record) const {
    return IField::FldGetter<bool>::To(BooleanField(
        record, impl_->hasChildren, L"Поле наличия детей '%1%' должно быть логического типа"));
}

boost::optional<long> HierarchyInfo::ParentId(const Record& record) const {
    return record[impl_->parent].ParentId();
}

const std::wstring& HierarchyInfo::ParentName(const Record& record) const {
    // Static because the method returns a reference; a local empty string would be gone by the
    // time the caller reads it.
    static const std::wstring empty;
    const IField& parent = record[impl_->parent];
    if (!parent.IsNull() && parent.Type() == ftOBJECT_ID) return parent.Ref<ObjectId>().Name();
    return empty;
}

RecordSet HierarchyInfo::GetChildren(const RecordSet& set, const Record& record) const {
    const boost::optional<long> id = Identifier(record[IdName()]);
    if (id) return GetChildren(set, *id);
    return RecordSet(set.Format(), std::wstring());
}

RecordSet HierarchyInfo::GetChildren(const RecordSet& set, long id) const {
    // Resolved ahead of the loop, so a set without the field fails even when it has no rows.
    const unsigned long column = set.Format()->IndexByName(impl_->parent);
    RecordSet children(set.Format(), std::wstring());
    for (unsigned long row = 0; row < set.Size(); ++row) {
        const boost::optional<long> parent = Identifier(set.Row(row)[column]);
        // Rows without a parent identifier match no id, not even 0. For parents none, 5, 7, 5 and
        // id 5, the second and fourth rows are taken; their own children are not.
        if (parent && *parent == id) children.AddRow(set.Row(row));
    }
    return children;
}

const Record* HierarchyInfo::FindById(const RecordSet& set, long id) const {
    const unsigned long column = set.Format()->IndexByName(IdName());
    for (unsigned long row = 0; row < set.Size(); ++row) {
        const boost::optional<long> own = Identifier(set.Row(row)[column]);
        // With duplicate keys the first row wins. The pointer leads into the set, so GetParent
        // builds a Record from it for its caller.
        if (own && *own == id) return &set.Row(row);
    }
    return nullptr;
}

boost::optional<Record> HierarchyInfo::GetParent(const RecordSet& set, const Record& record) const {
    const boost::optional<long> parent = Identifier(record[impl_->parent]);
    if (!parent) return boost::none;
    if (const Record* found = FindById(set, *parent)) return Record(*found);
    return boost::none;
}

boost::optional<Record> HierarchyInfo::GetParent(const RecordSet& set, long id) const {
    // Needs a primary key even for a row without a parent, as the starting row is itself found by
    // key. With rows 1 (no parent) and 2 (parent 1), id 2 gives row 1, id 1 gives an empty result
    // and id 9 fails.
    const Record* row = FindById(set, id);
    if (!row)
        detail::ThrowInternalErrorFormat(StringView(L"Не найдена запись с идентификатором '%1%' "),
                                         id);
    return GetParent(set, *row);
}

}  // namespace ovra
