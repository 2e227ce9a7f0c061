/*
 * Keeps HTTP headers in the order they were added. A slot holds a name hash and two pointers into
 * a text bank; the first slots lie inside the object and later ones in extra packs. Lookups turn
 * the name into a HeaderKey and scan the slots from the front, and new headers go through DoAdd,
 * which checks the text, stores it in the bank and fills the next slot. The bank is the shared
 * empty one until the first write, then the set's own, unless the caller supplied an external one.
 */
#include "base/http/http_headers.h"

#include <algorithm>
#include <locale>

#include "base/http/content_disposition.h"
#include "base/text/char_class.h"
#include "base/text/exception.h"

namespace ovra {

namespace detail {
void ThrowTooManyLongTexts() { throw Exception(0, L"Too many long texts in a string bank"); }
}  // namespace detail

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Changes a to z only, whatever the locale; other characters come back as they are.
wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// c and k are equal ignoring ASCII case.
bool EqualIgnoringCase(wchar_t c, wchar_t k) { return UpperAscii(c) == UpperAscii(k); }

[[noreturn]] void ThrowBadIndex() {
    throw Exception(0, L"Invalid index of header in headers pack");
}
// The slots of a pack holding no header.
const HttpHeaders::Pack& EmptyPack() {
    static const HttpHeaders::Pack pack = [] {
        HttpHeaders::Pack empty;
        empty.fill(HttpHeaders::HeaderData());
        return empty;
    }();
    return pack;
}

[[noreturn]] void ThrowBadPack() { throw Exception(0, L"Invalid header index in headers pack"); }

// A CR, LF or NUL in a header would split the message or add headers in the wire text.
void CheckHeaderText(const StringView& name, const StringView& value) {
    auto unsafe = [](const StringView& text) {
        return std::any_of(text.begin(), text.end(),
                           [](wchar_t c) { return c == L'\r' || c == L'\n' || c == L'\0'; });
    };
    // The name is checked first, so the message about a bad value can quote it without carrying a
    // line break itself.
    if (unsafe(name)) throw Exception(0, L"HTTP header name holds CR, LF or NUL");
    if (unsafe(value)) {
        throw Exception(
            0, L"HTTP header value holds CR, LF or NUL (header " + name.to_string() + L")");
    }
}

}  // namespace

// A name prepared for matching: upper-cased (on the stack for names under 200 characters),
// with its length and hash.
class HttpHeaders::HeaderKey {
public:
    explicit HeaderKey(const StringView& name) : length_(name.size()) {
        wchar_t* target = stack_;
        // One place is needed for the final zero, so 199 characters still fit on the stack and 200
        // go to the heap.
        if (length_ + 1 > kStack) {
            heap_.reset(new wchar_t[length_ + 1]);
            target = heap_.get();
        }
        // The hash is the sum of the upper-cased characters, so it ignores case but also order:
        // "AB" and "BA" both give 65 + 66 = 131. An equal hash therefore never proves equal names.
        int64_t hash = 0;
        for (std::size_t i = 0; i < length_; ++i) {
            target[i] = UpperAscii(name.data()[i]);
            hash += static_cast<int32_t>(target[i]);
        }
        target[length_] = L'\0';
        text_ = target;
        hash_ = static_cast<uint64_t>(hash);
    }

    StringView Upper() const { return StringView(text_, length_); }
    uint64_t Hash() const { return hash_; }

    // Hash and length turn away different names without resolving their text; the text decides the
    // rest.
    bool Matches(const HttpHeaders& set, const HeaderData& slot) const {
        if (slot.nameHash != hash_ || slot.name.length != length_) return false;
        return StartsLike(set, slot, length_);
    }
    // The hash covers a whole name and cannot help with a prefix. An empty prefix fits every slot.
    bool IsPrefixOf(const HttpHeaders& set, const HeaderData& slot) const {
        return slot.name.length >= length_ && StartsLike(set, slot, length_);
    }

private:
    static constexpr std::size_t kStack = 200;

    bool StartsLike(const HttpHeaders& set, const HeaderData& slot, std::size_t n) const {
        const wchar_t* stored = set.manager_->Resolve(slot.name);
        // Under this policy the stored names are already upper-cased, by AppendNew or
        // SetNamePolicy, so they compare directly with the key.
        if (set.namePolicy_ == UpperCase) {
            return n == 0 || std::equal(stored, stored + n, text_);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!EqualIgnoringCase(stored[i], text_[i])) return false;
        }
        return true;
    }

    wchar_t stack_[kStack];
    std::unique_ptr<wchar_t[]> heap_;
    // Points into this object's own stack_ or at heap_, so keys are built in place and passed by
    // reference.
    const wchar_t* text_ = nullptr;
    std::size_t length_;
    uint64_t hash_ = 0;
};

// A key that has no header here gives an empty view, which TryGet then looks up as an empty name.
StringView ContextKey2HeaderKey(WebServerContextKey key) {
    switch (static_cast<int32_t>(key)) {
        case 0:
            return L"Set-Cookie";
        case 5:
            return L"Content-Type";
        case 9:
            return L"Content-Length";
        case 10:
            return L"Content-Disposition";
        case 11:
            return L"Content-Range";
        case 12:
            return L"Connection";
        case 18:
            return L"X-Application-Task";
        case 28:
            return L"Content-Encoding";
        case 29:
            return L"Transfer-Encoding";
        case 48:
            return L"X-ExceptionType";
        case 55:
            return L"Access-Control-Allow-Origin";
        case 56:
            return L"Access-Control-Allow-Headers";
        case 57:
            return L"Access-Control-Allow-Methods";
        case 58:
            return L"Origin";
        case 59:
            return L"Access-Control-Request-Headers";
        case 60:
            return L"Access-Control-Request-Method";
        case 62:
            return L"Cache-Control";
        case 63:
            return L"Etag";
        case 72:
            return L"Vary";
        case 73:
            return L"X-CID";
        case 74:
            return L"X-UID";
        case 75:
            return L"Server";
        case 77:
            return L"X-RequireRecent";
        case 78:
            return L"X-LastModification";
        default:
            return StringView();
    }
}

// Its address serves as the mark of a set that has not yet needed a bank for writing.
HttpHeaders::Manager& HttpHeaders::EmptyBank() {
    // Never destroyed: sets living past the exit's destructors may still read it.
    static Manager* const bank = new Manager();
    return *bank;
}

// Code that stores or changes text in the set's bank must get it here, so that the shared empty
// bank is replaced before the first write. The switch leaves no text behind, since DoAdd comes
// here before storing any. An external bank is returned as it is.
HttpHeaders::Manager& HttpHeaders::WritableBank() {
    if (manager_ == &EmptyBank()) {
        ownManager_ = std::make_unique<Manager>();
        manager_ = ownManager_.get();
    }
    return *manager_;
}

// Most sets a transfer makes stay empty or small: the slots are copied from a ready empty
// pack, and the bank waits for the first text.
HttpHeaders::HttpHeaders() : inlinePack_(EmptyPack()), manager_(&EmptyBank()) {}

// The bank is not owned and must outlive the set.
HttpHeaders::HttpHeaders(Manager& manager) : inlinePack_(EmptyPack()), manager_(&manager) {}

// Slots are copied unchanged: their pointers are resolved through manager_, so they fit the copied
// bank too. A set on an external bank shares that bank with its copy.
HttpHeaders::HttpHeaders(const HttpHeaders& other)
    : inlinePack_(other.inlinePack_),
      morePacks_(other.morePacks_),
      ownManager_(other.ownManager_ ? std::make_unique<Manager>(*other.ownManager_) : nullptr),
      manager_(ownManager_ ? ownManager_.get() : other.manager_),
      count_(other.count_),
      namePolicy_(other.namePolicy_) {}

// The source ends with no headers and a null manager_, so it needs a new value assigned before
// headers are added to it again.
HttpHeaders::HttpHeaders(HttpHeaders&& other) noexcept
    : inlinePack_(other.inlinePack_),
      morePacks_(std::move(other.morePacks_)),
      ownManager_(std::move(other.ownManager_)),
      manager_(std::exchange(other.manager_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      namePolicy_(other.namePolicy_) {
    // A moved-from optional stays engaged. It is emptied here because RemoveIf takes an engaged
    // one to mean that extra packs exist.
    other.morePacks_.reset();
}

HttpHeaders& HttpHeaders::operator=(const HttpHeaders& other) {
    if (this == &other) return *this;
    namePolicy_ = other.namePolicy_;
    inlinePack_ = other.inlinePack_;
    morePacks_ = other.morePacks_;
    count_ = other.count_;
    if (other.ownManager_) {
        ownManager_ = std::make_unique<Manager>(*other.ownManager_);
        manager_ = ownManager_.get();
    } else {
        // The other set may be using this set's own bank as its external one; that bank must then
        // survive, as manager_ is about to point at it.
        if (ownManager_.get() != other.manager_) ownManager_.reset();
        manager_ = other.manager_;
    }
    return *this;
}

HttpHeaders& HttpHeaders::operator=(HttpHeaders&& other) noexcept {
    if (this == &other) return *this;
    namePolicy_ = other.namePolicy_;
    inlinePack_ = other.inlinePack_;
    std::swap(morePacks_, other.morePacks_);
    // When the other set works in this set's own bank, ownership stays here, because the swap
    // below makes manager_ point at that bank.
    if (other.manager_ != ownManager_.get() || !ownManager_)
        std::swap(ownManager_, other.ownManager_);
    std::swap(manager_, other.manager_);
    count_ = other.count_;
    return *this;
}

HttpHeaders::~HttpHeaders() = default;

uint64_t HttpHeaders::NameHash(const StringView& name) { return HeaderKey(name).Hash(); }

// Index kPackSize is slot 0 of the first extra pack, hence the minus one. The index is not
// checked, so callers keep it below count_.
const HttpHeaders::HeaderData& HttpHeaders::Slot(std::size_t i) const {
    return i < kPackSize ? inlinePack_[i] : (*morePacks_)[i / kPackSize - 1][i % kPackSize];
}

HttpHeaders::HeaderData& HttpHeaders::Slot(std::size_t i) {
    return i < kPackSize ? inlinePack_[i] : (*morePacks_)[i / kPackSize - 1][i % kPackSize];
}

std::pair<const HttpHeaders::Pack*, unsigned long> HttpHeaders::GetPackByHeaderIndex(
    unsigned long i) const {
    if (i < kPackSize) return {&inlinePack_, i};
    const std::size_t pack = i / kPackSize - 1;
    if (!morePacks_ || pack >= morePacks_->size()) ThrowBadPack();
    return {&(*morePacks_)[pack], i % kPackSize};
}

// Unlike the const form, this one grows the storage: an index in the pack just after the last one
// appends that pack. An index further on throws, so packs are added one at a time and without
// gaps.
std::pair<HttpHeaders::Pack*, unsigned long> HttpHeaders::GetPackByHeaderIndex(unsigned long i) {
    if (i < kPackSize) return {&inlinePack_, i};
    const std::size_t pack = i / kPackSize - 1;
    if (pack > MorePackCount()) ThrowBadPack();
    if (!morePacks_) morePacks_.emplace();
    if (pack == morePacks_->size()) morePacks_->emplace_back();
    return {&(*morePacks_)[pack], i % kPackSize};
}

// Returns the earliest added match, so among headers with the same name the first one answers
// lookups. The limit must not exceed count_.
std::size_t HttpHeaders::FindFirst(const HeaderKey& key, std::size_t limit) const {
    for (std::size_t i = 0; i < limit; ++i) {
        if (key.Matches(*this, Slot(i))) return i;
    }
    return npos;
}

// The hash must be that of the upper-cased name, whatever spelling is stored, or lookups will miss
// the header. The text is checked before anything is stored, so a refused header leaves the set
// unchanged.
void HttpHeaders::DoAdd(const StringView& name, const StringView& value, unsigned long hash) {
    CheckHeaderText(name, value);
    Manager& bank = WritableBank();
    const BankPointer storedName =
        bank.Store(name.data(), static_cast<uint32_t>(name.size()), nullptr);
    const BankPointer storedValue =
        bank.Store(value.data(), static_cast<uint32_t>(value.size()), nullptr);
    auto [pack, slot] = GetPackByHeaderIndex(count_);
    (*pack)[slot] = HeaderData{hash, storedName, storedValue};
    // Raised last: if storing the text or getting a slot throws, the set still shows its former
    // headers.
    ++count_;
}

// Under UpperCase the key's converted copy is what gets stored, which saves converting the name
// again.
void HttpHeaders::AppendNew(const HeaderKey& key, const StringView& name, const StringView& value) {
    DoAdd(namePolicy_ == UpperCase ? key.Upper() : name, value, key.Hash());
}

// Does not look for an existing header, so a name such as Set-Cookie can occur several times.
void HttpHeaders::Add(const StringView& name, const StringView& value) {
    AppendNew(HeaderKey(name), name, value);
}

// Replaces the value of the first match only: later headers of the same name stay, and the stored
// name keeps its spelling.
void HttpHeaders::AddOrReplace(const StringView& name, const StringView& value) {
    const HeaderKey key(name);
    const std::size_t found = FindFirst(key, count_);
    if (found == npos) return AppendNew(key, name, value);
    // The append path is checked inside DoAdd; replacing bypasses it and needs its own check.
    CheckHeaderText(name, value);
    HeaderData& slot = Slot(found);
    slot.value =
        WritableBank().Store(value.data(), static_cast<uint32_t>(value.size()), &slot.value);
}

bool HttpHeaders::AddIfNotPresent(const StringView& name, const StringView& value) {
    const HeaderKey key(name);
    if (FindFirst(key, count_) != npos) return false;
    AppendNew(key, name, value);
    return true;
}

bool HttpHeaders::IsSet(const StringView& name) const {
    return FindFirst(HeaderKey(name), count_) != npos;
}

// Looks only at the first n headers added; an n beyond the count means all of them.
bool HttpHeaders::IsSet(const StringView& name, unsigned long n) const {
    return FindFirst(HeaderKey(name), std::min<std::size_t>(n, count_)) != npos;
}

// The view refers to the bank's text and must not outlive the bank.
boost::optional<StringView> HttpHeaders::TryGet(const StringView& name) const {
    const std::size_t found = FindFirst(HeaderKey(name), count_);
    if (found == npos) return boost::none;
    return Resolve(Slot(found).value);
}

boost::optional<StringView> HttpHeaders::TryGet(const wchar_t* name) const {
    return TryGet(StringView(name));
}

boost::optional<StringView> HttpHeaders::TryGet(WebServerContextKey key) const {
    return TryGet(ContextKey2HeaderKey(key));
}

StringView HttpHeaders::Get(const StringView& name) const {
    if (auto value = TryGet(name)) return *value;
    throw Exception(0, L"Header was not found in headers pack");
}

StringView HttpHeaders::GetName(unsigned long i) const {
    if (i >= count_) ThrowBadIndex();
    return Resolve(Slot(i).name);
}

StringView HttpHeaders::GetValue(unsigned long i) const {
    if (i >= count_) ThrowBadIndex();
    return Resolve(Slot(i).value);
}

StringView HttpHeaders::Resolve(const BankPointer& p) const {
    return StringView(manager_->Resolve(p), p.length);
}

void HttpHeaders::Iterate(detail::AbstractHttpHeadersIterator& it) const {
    for (std::size_t i = 0; i < count_; ++i) {
        const HeaderData& slot = Slot(i);
        it.OnHeader(Resolve(slot.name), Resolve(slot.value));
    }
}

void HttpHeaders::IterateAllValuesOf(const StringView& name,
                                     detail::AbstractHttpHeadersValuesIterator& it) const {
    const HeaderKey key(name);
    for (std::size_t i = 0; i < count_; ++i) {
        const HeaderData& slot = Slot(i);
        if (key.Matches(*this, slot)) it.OnValue(Resolve(slot.value));
    }
}

// Drops the slots the predicate accepts and keeps the others in order. Removed texts are not
// erased from the bank here.
template <class Match>
void HttpHeaders::RemoveIf(Match&& match) {
    // With inline slots only, the kept ones slide forward. For A, B, C with B matched, C is copied
    // from slot 2 to slot 1, slot 2 is cleared and the count becomes 2.
    if (!morePacks_) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            if (match(inlinePack_[i])) continue;
            if (kept != i) inlinePack_[kept] = inlinePack_[i];
            ++kept;
        }
        for (std::size_t i = kept; i < count_; ++i) inlinePack_[i] = HeaderData();
        count_ = kept;
        return;
    }
    // Rebuilding compacts the packs; the kept texts are stored again in the same bank.
    HttpHeaders rebuilt(WritableBank());
    // The stored hash is passed on, so it is not computed again. The names already follow the
    // policy, which DoAdd does not apply.
    for (std::size_t i = 0; i < count_; ++i) {
        const HeaderData& slot = Slot(i);
        if (!match(slot)) rebuilt.DoAdd(Resolve(slot.name), Resolve(slot.value), slot.nameHash);
    }
    // Taking only the slots is enough, because their pointers lead into the bank this set already
    // uses. If few headers remain, no extra packs come back and the next removal works in place.
    inlinePack_ = rebuilt.inlinePack_;
    morePacks_ = std::move(rebuilt.morePacks_);
    count_ = rebuilt.count_;
}

void HttpHeaders::RemoveAll(const StringView& name) {
    const HeaderKey key(name);
    RemoveIf([&](const HeaderData& slot) { return key.Matches(*this, slot); });
}

// The prefix is matched without regard to case: "x-" removes both X-CID and X-UID. An empty prefix
// removes every header.
void HttpHeaders::RemoveAllStartsWith(const StringView& prefix) {
    const HeaderKey key(prefix);
    RemoveIf([&](const HeaderData& slot) { return key.IsPrefixOf(*this, slot); });
}

void HttpHeaders::Clear() {
    morePacks_.reset();
    inlinePack_ = EmptyPack();
    count_ = 0;
    // Only an owned bank is reset; an external one may hold the texts of other sets. The name
    // policy stays.
    if (ownManager_) ownManager_->Reset();
}

// Unlike assignment, this keeps the set's current bank and stores the texts there again. The check
// for itself matters, since Clear would empty the source.
void HttpHeaders::Copy(const HttpHeaders& other) {
    if (this == &other) return;
    Clear();
    // Set directly, because the set is empty now and the incoming names already follow this
    // policy.
    namePolicy_ = other.namePolicy_;
    for (std::size_t i = 0; i < other.count_; ++i) {
        const HeaderData& slot = other.Slot(i);
        DoAdd(other.Resolve(slot.name), other.Resolve(slot.value), slot.nameHash);
    }
}

void HttpHeaders::SetNamePolicy(NamePolicy policy) {
    if (policy == namePolicy_) return;
    // Hashes need no update, as they are always taken from the upper-cased name. Going back to
    // AsIs converts nothing, so the names stay in upper case.
    if (namePolicy_ == AsIs) {
        for (std::size_t i = 0; i < count_; ++i) {
            const BankPointer& name = Slot(i).name;
            wchar_t* text = WritableBank().MutableText(name);
            for (uint32_t k = 0; k < name.length; ++k) text[k] = UpperAscii(text[k]);
        }
    }
    namePolicy_ = policy;
}

void HttpHeaders::SetExternalMemoryManager(Manager& manager,
                                           ExternalMemoryManagerExchangePolicy policy) {
    if (policy == DropHeaders) Clear();
    if (&manager == manager_) return;
    // Without copying, remaining slots keep their old pointers, which will then be resolved
    // against the new bank.
    if (policy == CopyStrings) {
        for (std::size_t i = 0; i < count_; ++i) {
            HeaderData& slot = Slot(i);
            const StringView name = Resolve(slot.name);
            const StringView value = Resolve(slot.value);
            slot.name = manager.Store(name.data(), static_cast<uint32_t>(name.size()), nullptr);
            slot.value = manager.Store(value.data(), static_cast<uint32_t>(value.size()), nullptr);
        }
    }
    // The old bank may go only now, since the views copied above point into it.
    ownManager_.reset();
    manager_ = &manager;
}

void HttpHeaders::ConvertValue(HeaderData& slot, bool upper) {
    wchar_t* text = WritableBank().MutableText(slot.value);
    const uint32_t n = slot.value.length;
    // The cast makes a negative wchar_t a large number, so it is not taken for ASCII. Pure ASCII
    // text is converted without the locale.
    if (std::all_of(text, text + n, [](wchar_t c) { return static_cast<uint32_t>(c) < 128; })) {
        for (uint32_t i = 0; i < n; ++i) {
            if (upper && text[i] >= L'a' && text[i] <= L'z')
                text[i] = static_cast<wchar_t>(text[i] - 32);
            if (!upper && text[i] >= L'A' && text[i] <= L'Z')
                text[i] = static_cast<wchar_t>(text[i] + 32);
        }
        return;
    }
    // One character outside ASCII sends the whole value through the locale's facet, which maps
    // character to character, so the length stays the same.
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(DefaultLocale());
    if (upper) {
        facet.toupper(text, text + n);
    } else {
        facet.tolower(text, text + n);
    }
}

// Changes the stored value itself, not a copy, and only in the first header of that name.
boost::optional<StringView> HttpHeaders::ValueToLower(const StringView& name) {
    const std::size_t found = FindFirst(HeaderKey(name), count_);
    if (found == npos) return boost::none;
    HeaderData& slot = Slot(found);
    if (slot.value.length) ConvertValue(slot, false);
    return Resolve(slot.value);
}

boost::optional<StringView> HttpHeaders::ValueToUpper(const StringView& name) {
    const std::size_t found = FindFirst(HeaderKey(name), count_);
    if (found == npos) return boost::none;
    HeaderData& slot = Slot(found);
    if (slot.value.length) ConvertValue(slot, true);
    return Resolve(slot.value);
}

// Order counts: the same headers added in another order are unequal. Texts are resolved through
// each set's own bank, since pointers from different banks cannot be compared.
bool HttpHeaders::operator==(const HttpHeaders& other) const {
    if (namePolicy_ != other.namePolicy_ || count_ != other.count_) return false;
    for (std::size_t i = 0; i < count_; ++i) {
        const HeaderData& a = Slot(i);
        const HeaderData& b = other.Slot(i);
        if (!(Resolve(a.name) == other.Resolve(b.name)) ||
            !(Resolve(a.value) == other.Resolve(b.value))) {
            return false;
        }
    }
    return true;
}

// An absent header gives none, which callers can tell from a length of 0.
boost::optional<uint64_t> HttpHeaders::ContentLength() const {
    const auto value = TryGet(L"Content-Length");
    if (!value) return boost::none;
    return value->to_uint64();
}

boost::optional<ovra::ContentDisposition> HttpHeaders::ContentDisposition() const {
    const auto value = TryGet(L"Content-Disposition");
    if (!value) return boost::none;
    return ParseContentDispositionChecked(*value);
}

}  // namespace ovra
