// ovra::HierarchyInfo, the names of the four hierarchy roles of a record format: the primary
// key (the record's identifier), the hierarchy field (its parent's identifier), the node
// field (true a branch, false a hidden branch, null a leaf) and the has-children field. The
// node and has-children names default to the hierarchy name followed by "@" and "$".
//
//   bool IsBranch(const ovra::Record& record) {
//       ovra::HierarchyInfo roles(L"Код", L"Родитель");
//       roles.NodeName();                            // L"Родитель@"
//       return roles.IsBranch(record);               // "Родитель@" holds BranchValue()
//   }
//
// Errors are logged, then thrown as ovra::Exception with code -1 and the internal-error user
// message. Handles share their names, which never change after construction.
#pragma once

#include <boost/optional/optional.hpp>
#include <memory>
#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

class IFldFormat;
class Record;
class RecordFormat;
class RecordSet;

class HierarchyInfo {
public:
    // The roles found among field formats visited in their order: option bit 2 marks the
    // primary key, bit 3 or 7 the hierarchy field, and without a marked key the first name
    // beginning with "@" is the key. Fails with "В формате найдено более одного первичного
    // ключа (%1%, %2%)", "В формате найдено более одного поля иерархии (%1%, %2%)", "В
    // формате не найдено поле первичного ключа" or "В формате не найдено поле иерархии".
    explicit HierarchyInfo(const std::vector<const IFldFormat*>& formats);
    // The same over the field formats of a record format, in its order.
    explicit HierarchyInfo(const RecordFormat& format);
    // Without a primary key.
    explicit HierarchyInfo(const std::wstring& parent);
    HierarchyInfo(const std::wstring& id, const std::wstring& parent);
    HierarchyInfo(const std::wstring& id, const std::wstring& parent, const std::wstring& node,
                  const std::wstring& has_children);

    // "Не задано имя поля первичного ключа" without a primary key.
    const std::wstring& IdName() const;
    const std::wstring& ParentName() const;
    const std::wstring& NodeName() const;
    const std::wstring& HasChildrenName() const;

    // A record's role, read from its node field, which must be boolean ("Поле узла '%1%'
    // должно быть логического типа"): true a branch, false a hidden branch, null a leaf.
    bool IsBranch(const Record& record) const;
    bool IsHiddenBranch(const Record& record) const;
    bool IsLeaf(const Record& record) const;
    // The has-children field, which must be boolean ("Поле наличия детей '%1%' должно быть
    // логического типа") and not null.
    bool HasChildren(const Record& record) const;
    // The parent's identifier: empty for a null hierarchy field, an object id's number, or
    // the field's value as a 64-bit integer.
    boost::optional<long> ParentId(const Record& record) const;
    // The object name of an object-id parent, valid while the record keeps that value; the
    // empty text for any other parent field.
    const std::wstring& ParentName(const Record& record) const;

    // Identifiers compare as ParentId reads them: an object id's number (none without one),
    // else the value as a 64-bit integer; a null field has none.
    //
    // The rows of the set whose hierarchy field holds the record's identifier, copied in
    // order into a new set sharing the set's format (without a key column); an empty set
    // when the record's primary-key field is null or has no identifier. "Не задано имя поля
    // первичного ключа" without a primary key.
    RecordSet GetChildren(const RecordSet& set, const Record& record) const;
    // The same for the identifier; needs no primary key. A set without the hierarchy field
    // throws FieldNameNotFoundException.
    RecordSet GetChildren(const RecordSet& set, long id) const;
    // A copy of the first row of the set whose primary key is the record's parent identifier;
    // empty for a record without a parent identifier or when no row has it. Without a
    // primary key, "Не задано имя поля первичного ключа" (only for a record with a parent).
    boost::optional<Record> GetParent(const RecordSet& set, const Record& record) const;
    // The parent of the first row whose primary key is id; "Не найдена запись с
    // идентификатором '%1%' " when no row has it.
    boost::optional<Record> GetParent(const RecordSet& set, long id) const;

    // The node field's value of each role.
    static boost::optional<bool> BranchValue() { return true; }
    static boost::optional<bool> HiddenBranchValue() { return false; }
    static boost::optional<bool> LeafValue() { return boost::none; }

private:
    // The first row whose primary-key field has the identifier, or null.
    const Record* FindById(const RecordSet& set, long id) const;

    struct Impl {
        boost::optional<std::wstring> id;
        std::wstring parent;
        std::wstring node;
        std::wstring hasChildren;
    };

    std::shared_ptr<const Impl> impl_;
};

}  // namespace ovra
