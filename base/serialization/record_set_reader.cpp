/*
 * Reads a whole record-set object into an optional RecordSet, then adapts the result to
 * references, smart pointers and cursors. ReadRecordSetObject has two routes: with a format from
 * the caller it reads only the rows, otherwise it takes the format from the object and lets
 * ReadSetMembers collect the metadata before the rows. Both routes install a new set first,
 * because the later steps write into it. Reading into an optional through ReadValue starts a new
 * table of numbered formats, whereas ReadRecordSetObject uses the one it is handed.
 */
#include "base/serialization/navigation_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/read_depth_guard.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_set_data_block.h"
#include "base/serialization/record_set_serialization.h"
#include "base/text/error_log.h"

namespace ovra {

namespace detail {

namespace {

// A fresh set without key column; the key travels in the field format's key option only.
void Install(boost::optional<RecordSet>& target, std::shared_ptr<const RecordFormat> format) {
    RecordSet fresh(std::move(format), std::wstring());
    // A set already in the target is assigned over, so reading goes on from the fresh set and not
    // from the caller's earlier rows.
    if (target)
        *target = fresh;
    else
        target.emplace(fresh);
}

void ReadNavigationMember(const IObjectReader& member, RecordSet& set) {
    dbi::NavigationResult result;
    if (auto* custom = member.TryGetCustomReader<dbi::NavigationResult>())
        custom->ReadObject(result);
    else
        Serialization<dbi::NavigationResult>::Read(member, result);
    // Reached only when the whole result was read, so a failure stores no half-filled navigation
    // item.
    set.SetMetadata(RecordSet::NAV_RESULT_KEY, result);
}

void ReadMetadataMember(const IObjectReader& member, RecordSet& set) {
    Record items;
    ReadValue(member, items, nullptr);
    // Each field of the record becomes one metadata item; an empty record adds none.
    for (unsigned long i = 0; i < items.Count(); ++i) set.SetMetadata(items[i]);
}

// The path and the outcome are written each with numbering of their own: read each alike.
void ReadPathMember(const IObjectReader& member, RecordSet& set) {
    if (member.Type() == IObjectReader::Null) return;
    // A reader that can supply a cursor itself has it stored through SetPath; otherwise the path
    // is parsed as a record set and kept as metadata under PATH_KEY.
    if (auto* custom = member.TryGetCustomReader<std::shared_ptr<ICursor>>()) {
        std::shared_ptr<ICursor> path;
        custom->ReadObject(path);
        set.SetPath(path);
        return;
    }
    boost::optional<RecordSet> path;
    // This overload builds its own RecordFormatCache, so format numbers inside the path don't mix
    // with those of the enclosing set.
    ReadValue(member, path, nullptr);
    if (path) set.SetMetadata(RecordSet::PATH_KEY, *path);
}

void ReadOutcomeMember(const IObjectReader& member, RecordSet& set) {
    if (member.Type() == IObjectReader::Null) return;
    std::shared_ptr<Record> outcome;
    ReadValue(member, outcome, nullptr);
    set.SetOutcome(outcome);
}

void ReadSetMembers(const IObjectReader& reader, RecordSet& set, RecordFormatCache& cache) {
    // Members are taken in the order of this code, whatever their order in the object, and an
    // absent one is passed over.
    if (reader.HasMember(L"n"))
        reader.ApplyTo(StringView(L"n"),
                       [&](const IObjectReader& member) { ReadNavigationMember(member, set); });
    if (reader.HasMember(L"p"))
        reader.ApplyTo(StringView(L"p"),
                       [&](const IObjectReader& member) { ReadPathMember(member, set); });
    if (reader.HasMember(L"m"))
        reader.ApplyTo(StringView(L"m"),
                       [&](const IObjectReader& member) { ReadMetadataMember(member, set); });
    if (reader.HasMember(L"r"))
        reader.ApplyTo(StringView(L"r"),
                       [&](const IObjectReader& member) { ReadOutcomeMember(member, set); });
    // A missing or null "d" means a set without rows, and the metadata read above stays; other
    // kinds except an array throw.
    if (!reader.HasMember(L"d")) return;
    const std::unique_ptr<IObjectReader> data = reader[L"d"];
    if (data->Type() == IObjectReader::Null) return;
    if (data->Type() != IObjectReader::Array)
        ThrowTracedObjectParseError(L"Блок данных должен быть массивом");
    DataBlock block{set, set.Format(), cache};
    data->IterateAll([&](boost::optional<StringView>, const IObjectReader& row) {
        ReadDataRowDirect(block, row);
    });
}

}  // namespace

void ReadRecordSetObject(const IObjectReader& reader, boost::optional<RecordSet>& target,
                         const std::shared_ptr<const RecordFormat>& format,
                         RecordFormatCache& cache) {
    if (reader.Type() == IObjectReader::Null) {
        target.reset();
        return;
    }
    // Lives until the function returns, so it spans both routes and the nested sets read within
    // them. The null exit above goes no deeper and needs none.
    const ReadDepthGuard guard;
    if (reader.Type() != IObjectReader::Object)
        ThrowObjectParseError(L"Выборка должна содержаться внутри объекта JSON");
    if (format) {
        Install(target, format);
        DataBlock block{*target, format, cache};
        // ReadDataBlock accepts nothing but an array, so a null handed to it throws, unlike in
        // ReadSetMembers.
        reader.ApplyTo(StringView(L"d"),
                       [&](const IObjectReader& data) { ReadDataBlock(block, data); });
        return;
    }
    // The format is parsed before Install runs, so a schema error leaves the previous target in
    // place. A bad row fails later, when target already holds the new set and the rows read so
    // far.
    Install(target, ReadObjectFormat(reader, cache, L"deserialized_recordset"));
    ReadSetMembers(reader, *target, cache);
}

}  // namespace detail

void ReadValue(const IObjectReader& reader, boost::optional<RecordSet>& target,
               std::shared_ptr<const RecordFormat> format) {
    RecordFormatCache cache;
    detail::ReadRecordSetObject(reader, target, format, cache);
}

void ReadValue(const IObjectReader& reader, RecordSet& target,
               std::shared_ptr<const RecordFormat> format) {
    // The reading goes into a separate optional, and target is assigned only at the end, so an
    // exception skips that assignment.
    boost::optional<RecordSet> read(target);
    ReadValue(reader, read, std::move(format));
    // A plain reference has no empty state to stand for null, as the optional and the pointers do.
    if (!read)
        detail::ThrowInternalError(
            L"Неверный тип аргумента (передан NULL, ожидался набор записей)");
    target = *read;
}

void ReadValue(const IObjectReader& reader, std::shared_ptr<RecordSet>& target,
               std::shared_ptr<const RecordFormat> format) {
    boost::optional<RecordSet> read;
    if (target) read.emplace(*target);
    ReadValue(reader, read, std::move(format));
    // A newly allocated set is put in, so other owners of the old pointer keep the object they
    // had.
    target = read ? std::make_shared<RecordSet>(*read) : nullptr;
}

void ReadValue(const IObjectReader& reader, std::unique_ptr<RecordSet>& target,
               std::shared_ptr<const RecordFormat> format) {
    boost::optional<RecordSet> read;
    if (target) read.emplace(*target);
    ReadValue(reader, read, std::move(format));
    target = read ? std::make_unique<RecordSet>(*read) : nullptr;
}

void Serialization<std::shared_ptr<ICursor>>::Read(const IObjectReader& reader,
                                                   std::shared_ptr<ICursor>& cursor) {
    std::shared_ptr<RecordSet> set;
    ReadValue(reader, set, nullptr);
    // set starts empty and a null object leaves it so; the caller then keeps its earlier cursor,
    // where the pointer overloads would clear theirs.
    if (set) cursor = set->Cursor();
}

}  // namespace ovra
