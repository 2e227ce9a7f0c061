// Multi-root navigations: one navigation per hierarchy root, kept as a record set with the
// root's key in "id" and its navigation in "nav" (type 53), and the maps read from it.
#include "base/fields/field.h"
#include "base/records/navigation.h"
#include "base/records/paging_record.h"
#include "base/recordset/record_set.h"
#include "base/text/error_log.h"

namespace ovra::dbi {
namespace {

// Both field names are used for building and for lookup, so a set made from a map and a set passed
// in by a caller are read the same way.
const std::wstring kId = L"id";
const std::wstring kNav = L"nav";

// Has-more and limit belong to the navigations in "nav", so the whole has no single value to give
// and those getters refuse. Refuse throws, which is why the getters have no return statement.
class NavigationMultiRoot : public NavigationImpl {
public:
    explicit NavigationMultiRoot(RecordSet roots)
        : NavigationImpl(ntMULTI_ROOT, false, 0), roots(std::move(roots)) {}
    // The copy is made straight from this object's set and skips RootsFromSet, since "nav" here
    // already holds navigations.
    std::unique_ptr<NavigationImpl> Clone() const override {
        return std::make_unique<NavigationMultiRoot>(roots);
    }
    // Roots are not compared: any two multi-root navigations with equal flags are equal.
    bool IsNext() const override { Refuse(L"IsNext"); }
    bool HasMore() const override { Refuse(L"HasMore"); }
    unsigned long Limit() const override { Refuse(L"Limit"); }
    std::map<boost::optional<std::wstring>, Navigation> Roots() const override;
    std::map<boost::optional<long>, Navigation> RootsInt64() const override;
    std::map<ObjectId, Navigation> RootsObjectId() const override;
    // The reference points into this object, so it must not outlive the navigation it was taken
    // from.
    const RecordSet& RootsRecordSet() const override { return roots; }

    // The constructors at the end pass in sets whose "nav" column is ftNAVIGATION. Collect relies
    // on this when it takes Ref<Navigation>() without checking the type.
    RecordSet roots;

private:
    // Walks the rows; of rows with one key the first stays.
    template <class Key, class KeyOf>
    std::map<Key, Navigation> Collect(KeyOf key_of) const {
        std::map<Key, Navigation> result;
        for (unsigned long row = 0; row < roots.Size(); ++row) {
            const Record& record = roots.Row(row);
            // emplace leaves an existing entry untouched, so ids 5, 5, 6 give two entries and the
            // second 5 is dropped. The dropped row stays in the set, which can therefore have more
            // rows than the map has entries.
            result.emplace(key_of(record[kId]), record[kNav].Ref<Navigation>());
        }
        return result;
    }
};

boost::optional<std::wstring> TextKey(const IField& id) {
    if (id.IsNull()) return boost::none;
    if (id.Type() == ftANY_VALUE) {
        // A JSON text gives its own characters and other values their JSON form, so the number 7
        // becomes the key "7". A text "7" would get the same key, and the earlier row would win.
        const AnyValue& value = id.Ref<AnyValue>();
        return value.GetType() == AnyValue::Text ? value.TextRef() : value.ToString();
    }
    // Integer ids become decimal text, and the map then orders them as text: "10" comes before
    // "9".
    return id.To<std::wstring>();
}

std::map<boost::optional<std::wstring>, Navigation> NavigationMultiRoot::Roots() const {
    return Collect<boost::optional<std::wstring>>(TextKey);
}

std::map<boost::optional<long>, Navigation> NavigationMultiRoot::RootsInt64() const {
    return Collect<boost::optional<long>>([](const IField& id) { return id.Optional<long>(); });
}

std::map<ObjectId, Navigation> NavigationMultiRoot::RootsObjectId() const {
    // This key is not optional, so unlike the other two maps it has no empty key to stand for a
    // null id.
    return Collect<ObjectId>([](const IField& id) { return id.To<ObjectId>(); });
}

// "id" then "nav" (53); one row per entry in key order, `store` writing a present key.
template <class Key, class Store>
RecordSet RootsFromMap(const std::map<Key, Navigation>& roots, FieldType id_type, Store store) {
    // The id type passed in must suit what `store` writes, as nothing here checks one against the
    // other.
    auto format = CreateRecFormat();
    format->Add(kId, id_type, 0);
    format->Add(kNav, ftNAVIGATION, 0);
    RecordSet set(format, std::wstring());
    // boost::none compares less than a present key, so a root without a key becomes row 0.
    for (const auto& [key, navigation] : roots) {
        Record& row = set.AddRow();
        store(row[kId], key);
        row[kNav].Set(navigation);
    }
    return set;
}

// Writes an absent key as null, which TextKey and Optional<long> read back as boost::none, so a
// map survives the round trip.
template <class T>
void StoreOptional(IField& id, const boost::optional<T>& key) {
    if (!key) return id.SetNull();
    if constexpr (std::is_same_v<T, std::wstring>) {
        id.From(*key);
    } else {
        id.Set(*key);
    }
}

// The roots as given when "nav" holds navigations; rebuilt with navigations when it holds
// paging records.
RecordSet RootsFromSet(const RecordSet& source) {
    const RecordFormat& format = *source.Format();
    // TestName does not raise for an unknown name: a result at or past Count() means the field is
    // missing.
    if (format.TestName(StringView(kId)) >= format.Count())
        detail::ThrowInternalError(L"В множественной навигации не задано поле \"id\"");
    const unsigned long nav = format.TestName(StringView(kNav));
    if (nav >= format.Count())
        detail::ThrowInternalError(L"В множественной навигации не задано поле \"nav\"");
    const FieldType type = format.TypeOf(nav);
    if (type == ftNAVIGATION) return source;
    // The type is taken from the format, not from the rows, so an empty set with an unsuitable
    // "nav" is refused too.
    if (type != ftRECORD) {
        detail::ThrowInternalError(
            std::wstring(L"Поле \"nav\" множественной навигации имеет тип ") + FieldTypeName(type) +
            L", непригодный для множественной навигации");
    }
    auto rebuilt = CreateRecFormat();
    rebuilt->AddRecordFormat(format);
    // The index found in the source is valid here because `rebuilt` was empty before it took over
    // the source's fields. Removing and adding again puts "nav" last: id, nav, extra becomes id,
    // extra, nav.
    rebuilt->Remove(nav);
    rebuilt->Add(kNav, ftNAVIGATION, 0);
    RecordSet roots(rebuilt, std::wstring());
    for (unsigned long row = 0; row < source.Size(); ++row) {
        const Record& from = source.Row(row);
        Record& to = roots.AddRow();
        to[kId].Assign(from[kId]);
        // A paging record that GetNavigationParam rejects throws from here, so one bad row stops
        // the whole navigation from being built.
        to[kNav].Set(bl::GetNavigationParam(from[kNav].Ref<Record>()));
    }
    return roots;
}

}  // namespace

std::map<boost::optional<std::wstring>, Navigation> NavigationImpl::Roots() const {
    Refuse(L"Roots");
}
// The integer and ObjectId variants also report the name "Roots", so callers see one message
// whichever variant they asked for.
std::map<boost::optional<long>, Navigation> NavigationImpl::RootsInt64() const { Refuse(L"Roots"); }
std::map<ObjectId, Navigation> NavigationImpl::RootsObjectId() const { Refuse(L"Roots"); }
const RecordSet& NavigationImpl::RootsRecordSet() const { Refuse(L"Roots"); }

Navigation::Navigation(NavigationMultiRootTag, const RecordSet& roots)
    : impl_(std::make_unique<NavigationMultiRoot>(RootsFromSet(roots))) {}

Navigation::Navigation(NavigationMultiRootTag,
                       const std::map<boost::optional<std::wstring>, Navigation>& roots)
    : impl_(std::make_unique<NavigationMultiRoot>(
          RootsFromMap(roots, ftSTRING, StoreOptional<std::wstring>))) {}

Navigation::Navigation(NavigationMultiRootTag,
                       const std::map<boost::optional<long>, Navigation>& roots)
    : impl_(std::make_unique<NavigationMultiRoot>(
          RootsFromMap(roots, ftINT64, StoreOptional<long>))) {}

Navigation::Navigation(NavigationMultiRootTag, const std::map<ObjectId, Navigation>& roots)
    : impl_(std::make_unique<NavigationMultiRoot>(RootsFromMap(
          roots, ftOBJECT_ID, [](IField& id, const ObjectId& key) { id.Set(key); }))) {}

// The map is built anew from the rows on each call, so keep the result when looking up several
// roots.
std::map<boost::optional<std::wstring>, Navigation> Navigation::Roots() const {
    return impl_->Roots();
}

std::map<boost::optional<long>, Navigation> Navigation::RootsInt64() const {
    return impl_->RootsInt64();
}

std::map<ObjectId, Navigation> Navigation::RootsObjectId() const { return impl_->RootsObjectId(); }

}  // namespace ovra::dbi
