/*
 * Builds results over several roots and reads them back under whichever key type the caller asks
 * for. The three constructors turn their maps into rows of one common form, with the key in a
 * variant and absent for a null root. The readers check the kind, convert each row's key and
 * collect a new map. Conversion happens only on reading, so a key that does not fit fails there
 * and not at construction.
 */
#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/values/navigation_result.h"
#include "base/values/navigation_result_state.h"

namespace ovra::dbi {
namespace {

using KeyKind = NavigationRoots::KeyKind;

// The rows follow the map's order, which later decides which of two colliding keys is kept. The
// key kind is passed in and not derived from the rows, so it is set for an empty map too: empty
// text roots and empty number roots compare unequal.
template <class Key, class ToKey>
NavigationResult::State RootsState(const std::map<Key, NavigationResult>& roots, KeyKind kind,
                                   ToKey&& to_key) {
    NavigationRoots table;
    table.kind = kind;
    table.rows.reserve(roots.size());
    for (const auto& [key, result] : roots) table.rows.push_back({to_key(key), result});
    NavigationResult::State state;
    state.kind = NavigationResult::nrMULTI_ROOT;
    state.payload = std::move(table);
    return state;
}

// Covers the three key types in turn; what is left after text and number must be an object id. The
// id is written into the string through the allocator adapter, for example "1,doc" for the name
// "doc" and number 1.
std::wstring KeyText(const NavigationRoots::Key& key) {
    if (const auto* text = std::get_if<std::wstring>(&key)) return *text;
    if (const auto* number = std::get_if<long>(&key)) return std::to_wstring(*number);
    std::wstring text;
    Stringify<ObjectId>::ToString(StlContainerAllocator<std::wstring>(text),
                                  std::get<ObjectId>(key));
    return text;
}

// Text is parsed, so "07" and "7" both give 7, and text that is no number throws.
long NumberOf(const NavigationRoots::Key& key) {
    if (const auto* number = std::get_if<long>(&key)) return *number;
    if (const auto* text = std::get_if<std::wstring>(&key))
        return detail::DeStringifyImpl<long>(StringView(*text));
    const ObjectId& id = std::get<ObjectId>(key);
    // An id converts only if nothing is lost: 7 without a name gives 7, while "doc" with 1 throws.
    // The test for a missing number also protects the dereference below.
    if (!id.Name().empty() || !id.Number())
        detail::ThrowInternalErrorFormat(
            L"Идентификатор объекта \"%1%\" не может быть преобразован в число", KeyText(key));
    return *id.Number();
}

ObjectId ObjectIdOf(const NavigationRoots::Key& key) {
    if (const auto* id = std::get_if<ObjectId>(&key)) return *id;
    if (const auto* number = std::get_if<long>(&key)) return ObjectId(*number);
    // Only text can remain here, so the plain std::get does not throw; parsing the text still can.
    return detail::DeStringifyImpl<ObjectId>(StringView(std::get<std::wstring>(key)));
}

// The map is local, so a key that fails to convert leaves the caller with no partial result. Its
// order is that of the requested key type: the numbers 2 and 10 read as text come back as "10",
// "2". Results are copied into the map, so changing it does not affect the stored state.
template <class Key, class FromKey>
std::map<Key, NavigationResult> ReadKeyedRoots(const NavigationResult::State& state,
                                               const wchar_t* method, FromKey&& from_key) {
    CheckNavigationKind(state.kind, NavigationResult::nrMULTI_ROOT, method);
    std::map<Key, NavigationResult> roots;
    for (const auto& row : std::get<NavigationRoots>(state.payload).rows)
        roots.emplace(from_key(row.key), row.result);  // the first row of a key wins
    return roots;
}

}  // namespace

NavigationResult::NavigationResult(
    const std::map<boost::optional<std::wstring>, NavigationResult>& roots)
    : state_(std::make_unique<State>(
          RootsState(roots, KeyKind::kText, [](const boost::optional<std::wstring>& key) {
              return key ? boost::optional<NavigationRoots::Key>(*key) : boost::none;
          }))) {}

NavigationResult::NavigationResult(const std::map<boost::optional<long>, NavigationResult>& roots)
    : state_(std::make_unique<State>(
          RootsState(roots, KeyKind::kNumber, [](const boost::optional<long>& key) {
              return key ? boost::optional<NavigationRoots::Key>(*key) : boost::none;
          }))) {}

NavigationResult::NavigationResult(const std::map<ObjectId, NavigationResult>& roots)
    : state_(std::make_unique<State>(RootsState(roots, KeyKind::kObjectId, [](const ObjectId& key) {
          // An id is stored as a present key, even a default one, so rows built here have no null
          // key.
          return boost::optional<NavigationRoots::Key>(key);
      }))) {}

std::map<boost::optional<std::wstring>, NavigationResult> NavigationResult::Roots() const {
    return ReadKeyedRoots<boost::optional<std::wstring>>(
        *state_, L"Roots", [](const boost::optional<NavigationRoots::Key>& key) {
            // A null root skips the conversion and stays null, so it cannot be confused with an
            // empty text.
            return key ? boost::optional<std::wstring>(KeyText(*key)) : boost::none;
        });
}

std::map<boost::optional<long>, NavigationResult> NavigationResult::RootsInt64() const {
    return ReadKeyedRoots<boost::optional<long>>(
        *state_, L"RootsInt64", [](const boost::optional<NavigationRoots::Key>& key) {
            return key ? boost::optional<long>(NumberOf(*key)) : boost::none;
        });
}

std::map<ObjectId, NavigationResult> NavigationResult::RootsObjectId() const {
    return ReadKeyedRoots<ObjectId>(*state_, L"RootsObjectId",
                                    [](const boost::optional<NavigationRoots::Key>& key) {
                                        // The requested key type has no null, so a null root comes
                                        // back under the default id. It shares that entry with any
                                        // stored key that reads as an equal id.
                                        return key ? ObjectIdOf(*key) : ObjectId();
                                    });
}

}  // namespace ovra::dbi
