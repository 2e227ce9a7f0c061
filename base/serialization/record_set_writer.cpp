/*
 * Writes record sets and cursors as objects whose form depends on the writer's protocol. The entry
 * points create a format numbering and a hierarchy helper and hand them to WriteRecordSetBody,
 * which writes the schema and pulls rows from a RowSource callback, so sets and plain cursors
 * share one path. A full record set then adds its metadata members; a cursor gets none of them.
 * Every begin call needs its matching end call, and members appear in the order of the calls.
 */
#include <functional>

#include "base/records/cursor.h"
#include "base/serialization/navigation_serialization.h"
#include "base/serialization/record_serialization.h"
#include "base/serialization/record_set_serialization.h"
#include "base/serialization/record_writing.h"

namespace ovra {

namespace detail {

namespace {

using RowSink = std::function<void(const Record&)>;
using RowSource = std::function<void(const RowSink&)>;

void WriteKind(IObjectWriter& writer, const wchar_t* kind) {
    // Older peers get no "_type" at all, so at protocol 2 the object ends with its last real
    // member.
    if (writer.ProtocolVersion() < kArrayFormProtocol) return;
    writer.BeginWriteObjectElem(L"_type");
    writer.WriteElem(kind);
    writer.EndWriteObjectElem(L"_type");
}

// One row from protocol 3: every field in format order.
void WriteRow(IObjectWriter& writer, const Record& row, FormatNumbering& numbering) {
    const RecordFormat* format = row.Format().get();
    writer.BeginWriteArray();
    for (unsigned long i = 0; i < row.Count(); ++i)
        WriteFieldValue(writer, row[i], numbering, format);
    writer.EndWriteArray();
}

// One row below protocol 3: hierarchy companions folded into their identifier's value.
void WriteRowLegacy(IObjectWriter& writer, const Record& row, FormatNumbering& numbering,
                    const HierarchyHelper& helper) {
    const RecordFormat* format = row.Format().get();
    writer.BeginWriteArray();
    for (unsigned long i = 0; i < row.Count(); ++i) {
        // A companion's value goes out together with its identifier, so writing it here would send
        // it twice. A row of an identifier, its two flags and a name thus has two elements instead
        // of four.
        if (helper.IsCompanion(i)) continue;
        // Gives nothing for an ordinary column, which is then written as in newer protocols.
        if (auto hierarchy = MakeHierarchyValue(helper, row, i))
            WriteHierarchyValue(writer, *hierarchy);
        else
            WriteFieldValue(writer, row[i], numbering, format);
    }
    writer.EndWriteArray();
}

// "f", "s", "d" and "k" of a record-set or cursor object, in the order the protocol and the
// order setting give.
void WriteRecordSetBody(IObjectWriter& writer, const RowSource& rows,
                        const std::shared_ptr<const RecordFormat>& format,
                        FormatNumbering& numbering, const HierarchyHelper& helper) {
    const bool legacy = writer.ProtocolVersion() < kArrayFormProtocol;
    // Takes both parts as callbacks and decides which runs first, so neither may rely on the other
    // having run. Both use the same numbering.
    WriteSchemaAndData(
        writer, numbering, format, [&] { WriteProcResultFormat(writer, *format, helper); },
        [&] {
            writer.BeginWriteObjectElem(L"d");
            writer.BeginWriteArray();
            rows([&](const Record& row) {
                if (legacy)
                    WriteRowLegacy(writer, row, numbering, helper);
                else
                    WriteRow(writer, row, numbering);
            });
            writer.EndWriteArray();
            writer.EndWriteObjectElem(L"d");
        });
}

// Covers rows from first up to, but not including, end. The set is captured by reference and must
// outlive the returned source.
RowSource RowRange(const RecordSet& set, unsigned long first, unsigned long end) {
    return [&set, first, end](const RowSink& sink) {
        for (unsigned long i = first; i < end; ++i) sink(set.Row(i));
    };
}

void WriteNavigationMember(IObjectWriter& writer, const RecordSet& set) {
    const IField* item = set.Metadata().TestField(RecordSet::NAV_RESULT_KEY);
    if (item == nullptr || item->IsNull()) return;
    const dbi::NavigationResult result = item->To<dbi::NavigationResult>();
    // A result of this kind holds nothing to send, so it is treated like a missing one.
    if (result.GetType() == dbi::NavigationResult::nrNONE) return;
    writer.BeginWriteObjectElem(L"n");
    // A writer registered for the type takes precedence over the standard form; the other members
    // follow the same rule.
    if (auto* custom = writer.TryGetCustomWriter<dbi::NavigationResult>())
        custom->WriteObject(result);
    else
        Serialization<dbi::NavigationResult>::Write(writer, result);
    writer.EndWriteObjectElem(L"n");
}

// The path ("p"): the rows of the record set kept under PATH_KEY, as a cursor object.
void WritePathMember(IObjectWriter& writer, const RecordSet& set) {
    if (set.Metadata().TestField(RecordSet::PATH_KEY) == nullptr) return;
    // Even with the item present there may be no path, so the pointer is checked as well.
    const std::shared_ptr<ICursor> path = set.Path();
    if (!path) return;
    writer.BeginWriteObjectElem(L"p");
    if (auto* custom = writer.TryGetCustomWriter<std::shared_ptr<ICursor>>()) {
        custom->WriteObject(path);
    } else {
        writer.BeginWriteObject();
        // Writes all rows, because 0 sets no limit. It starts a numbering of its own and adds no
        // metadata, so a path's own path is not written.
        WriteCursor(writer, path.get(), 0, false);
        writer.EndWriteObject();
    }
    writer.EndWriteObjectElem(L"p");
}

// The outcome ("r"): the record kept under OUTCOME_KEY.
void WriteOutcomeMember(IObjectWriter& writer, const RecordSet& set) {
    const std::shared_ptr<Record> outcome = set.Outcome();
    if (!outcome) return;
    writer.BeginWriteObjectElem(L"r");
    // The writer for the shared pointer is asked first, then the one for the plain record, and
    // only then is the standard form used.
    if (auto* shared = writer.TryGetCustomWriter<std::shared_ptr<Record>>())
        shared->WriteObject(outcome);
    else if (auto* custom = writer.TryGetCustomWriter<Record>())
        custom->WriteObject(*outcome);
    else
        Serialization<Record>::Write(writer, *outcome);
    writer.EndWriteObjectElem(L"r");
}

// The remaining metadata items as one record; the reserved keys have members of their own.
void WriteMetadataMember(IObjectWriter& writer, const RecordSet& set) {
    // A copy, since the reserved items are removed next and the set itself must keep them.
    Record rest = set.Metadata();
    for (const std::wstring* key :
         {&RecordSet::NAV_RESULT_KEY, &RecordSet::PATH_KEY, &RecordSet::OUTCOME_KEY})
        rest.RemoveIfPresent(StringView(*key));
    if (rest.Count() == 0) return;
    writer.BeginWriteObjectElem(L"m");
    if (auto* custom = writer.TryGetCustomWriter<Record>())
        custom->WriteObject(rest);
    else
        Serialization<Record>::Write(writer, rest);
    writer.EndWriteObjectElem(L"m");
}

}  // namespace

// The numbering comes from the caller, so a set written inside another object can share that
// object's format numbers.
void WriteRecordSetObject(IObjectWriter& writer, const RecordSet& set, FormatNumbering& numbering) {
    const std::shared_ptr<const RecordFormat> format = set.Format();
    const HierarchyHelper helper = BuildHierarchyHelper(writer, *format);
    writer.BeginWriteObject();
    WriteRecordSetBody(writer, RowRange(set, 0, set.Size()), format, numbering, helper);
    WriteNavigationMember(writer, set);
    WritePathMember(writer, set);
    WriteOutcomeMember(writer, set);
    WriteMetadataMember(writer, set);
    WriteKind(writer, L"recordset");
    writer.EndWriteObject();
}

}  // namespace detail

void Serialization<RecordSet>::Write(IObjectWriter& writer, const RecordSet& set) {
    // New for every call, so the first format in each tree gets number 0.
    detail::FormatNumbering numbering;
    detail::WriteRecordSetObject(writer, set, numbering);
}

void Serialization<std::shared_ptr<ICursor>>::Write(IObjectWriter& writer,
                                                    std::shared_ptr<ICursor> cursor) {
    if (!cursor) return writer.WriteNullElem();
    writer.BeginWriteObject();
    // Writes all rows. Even if the cursor is a record set, its metadata is not written here.
    WriteCursor(writer, cursor.get(), 0, false);
    writer.EndWriteObject();
}

// Writes members into an object the caller has already opened. A count of 0 means all rows;
// otherwise at most count rows are taken, from the end if last is set.
void WriteCursor(IObjectWriter& writer, const ICursor* cursor, unsigned long count, bool last) {
    if (cursor == nullptr) return writer.WriteNullElem();
    detail::FormatNumbering numbering;
    const std::shared_ptr<const RecordFormat> format = cursor->Format();
    const detail::HierarchyHelper helper = detail::BuildHierarchyHelper(writer, *format);
    if (const auto* set = dynamic_cast<const RecordSet*>(cursor)) {
        const unsigned long size = set->Size();
        unsigned long first = 0;
        unsigned long end = size;
        // Of 10 rows, a count of 3 gives 7 to 10 from the end or 0 to 3 from the start, the upper
        // bound excluded. The size check also keeps the unsigned subtraction from wrapping round.
        if (count > 0 && size > count) {
            if (last)
                first = size - count;
            else
                end = count;
        }
        detail::WriteRecordSetBody(writer, detail::RowRange(*set, first, end), format, numbering,
                                   helper);
    } else {
        // A clone walks the rows, so the caller's cursor keeps its position.
        const std::shared_ptr<ICursor> clone = cursor->Clone();
        const unsigned long size = clone->Size();
        // Steps over the leading rows, 7 of 10 for a count of 3, so that the next MoveNext reaches
        // the first wanted row. This relies on the clone standing before its first row.
        if (count > 0 && last && size > count)
            for (unsigned long skip = size - count; skip > 0 && clone->MoveNext(); --skip) {
            }
        const unsigned long limit = count > 0 ? count : size;
        // Can be run only once, because it moves the clone forward. The limit is tested before
        // MoveNext, so the clone is not moved past the last row wanted.
        auto rows = [&](const detail::RowSink& sink) {
            for (unsigned long written = 0; written < limit && clone->MoveNext(); ++written)
                sink(clone->GetCurrent());
        };
        detail::WriteRecordSetBody(writer, rows, format, numbering, helper);
    }
    // A cursor gets the same kind as a record set, as its body has the same form.
    detail::WriteKind(writer, L"recordset");
}

}  // namespace ovra
