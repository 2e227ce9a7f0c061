// ovra::HttpHeaders: the ordered set of HTTP header names and values of one message. Names
// may repeat; headers keep the order they were added in; look-ups by name ignore ASCII case.
// The first 64 headers live inside the object and every text lives in a string bank, so a
// small set costs one allocation (its own bank, made when the first text is stored: a set
// that stays empty allocates nothing). Several sets may share one external bank.
//
//   ovra::HttpHeaders headers;
//   headers.Add(L"content-type", L"text/plain");
//   headers.TryGet(L"Content-Type");     // L"text/plain"
//   headers.GetName(0);                  // L"CONTENT-TYPE" (names are upper-cased by default)
//
// A name or value holding CR, LF or NUL is refused: such a text would let a caller add
// headers or end the message early through the wire text.
#pragma once

#include <array>
#include <boost/optional/optional.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/http/memory_bank_string_manager.h"
#include "base/text/allocator.h"
#include "base/text/string_view.h"

namespace ovra {

struct ContentDisposition;

// Context keys of the web server; ContextKey2HeaderKey names the header of those that have
// one.
enum class WebServerContextKey : int32_t {
    SetCookie = 0,
    ContentType = 5,
    ContentLength = 9,
    ContentDisposition = 10,
    ContentRange = 11,
    Connection = 12,
    ApplicationTask = 18,
    ContentEncoding = 28,
    TransferEncoding = 29,
    ExceptionType = 48,
    AllowOrigin = 55,
    AllowHeaders = 56,
    AllowMethods = 57,
    Origin = 58,
    RequestHeaders = 59,
    RequestMethod = 60,
    CacheControl = 62,
    Etag = 63,
    Vary = 72,
    ClientId = 73,
    UserId = 74,
    Server = 75,
    RequireRecent = 77,
    LastModification = 78,
};

// The header name of a context key; the empty text for keys without one (negative ones too).
StringView ContextKey2HeaderKey(WebServerContextKey key);

namespace detail {

class AbstractHttpHeadersIterator {
public:
    virtual ~AbstractHttpHeadersIterator() = default;
    virtual void OnHeader(const StringView& name, const StringView& value) = 0;
};

class AbstractHttpHeadersValuesIterator {
public:
    virtual ~AbstractHttpHeadersValuesIterator() = default;
    virtual void OnValue(const StringView& value) = 0;
};

template <class F>
class HttpHeadersTemplateIterator : public AbstractHttpHeadersIterator {
public:
    explicit HttpHeadersTemplateIterator(F function) : function_(std::forward<F>(function)) {}
    void OnHeader(const StringView& name, const StringView& value) override {
        function_(name, value);
    }

private:
    F function_;
};

template <class F>
class HttpHeadersValuesTemplateIterator : public AbstractHttpHeadersValuesIterator {
public:
    explicit HttpHeadersValuesTemplateIterator(F function) : function_(std::forward<F>(function)) {}
    void OnValue(const StringView& value) override { function_(value); }

private:
    F function_;
};

}  // namespace detail

class HttpHeaders {
public:
    using Manager = MemoryBankStringManager<wchar_t, 600>;

    enum NamePolicy : int32_t {
        // Names are stored with a-z turned into A-Z.
        UpperCase = 0,
        // Names are stored as given.
        AsIs = 1,
    };
    enum ExternalMemoryManagerExchangePolicy : int32_t { DropHeaders = 0, CopyStrings = 1 };

    struct HeaderData {
        // All bits set with two empty texts: the mark of an empty slot.
        uint64_t nameHash = ~uint64_t{0};
        BankPointer name;
        BankPointer value;
    };
    static constexpr std::size_t kPackSize = 64;
    using Pack = std::array<HeaderData, kPackSize>;

    // An empty set owning its bank, which is allocated only when a text is first stored.
    HttpHeaders();
    // An empty set whose texts go into `manager`, which must outlive the set.
    explicit HttpHeaders(Manager& manager);
    // A copy owns a copy of the source's own bank, or shares the source's external bank.
    HttpHeaders(const HttpHeaders& other);
    // The source keeps no bank and may only be destroyed or assigned to.
    HttpHeaders(HttpHeaders&& other) noexcept;
    HttpHeaders& operator=(const HttpHeaders& other);
    HttpHeaders& operator=(HttpHeaders&& other) noexcept;
    ~HttpHeaders();

    // Appends a header; repeats are allowed. Throws ovra::Exception when the name or the
    // value holds CR, LF or NUL.
    void Add(const StringView& name, const StringView& value);
    // Replaces the value of the first header of that name in place (later ones stay), or
    // appends. Refuses CR, LF and NUL as Add does.
    void AddOrReplace(const StringView& name, const StringView& value);
    // Appends only when no header of that name exists; whether it appended.
    bool AddIfNotPresent(const StringView& name, const StringView& value);
    // Appends the name exactly as given with the caller's hash (see NameHash); the raw
    // append the others end in. Refuses CR, LF and NUL as Add does.
    void DoAdd(const StringView& name, const StringView& value, unsigned long hash);

    bool IsSet(const StringView& name) const;
    // Looks only at headers 0 to n-1; n must not exceed Count().
    bool IsSet(const StringView& name, unsigned long n) const;
    // The value of the first header of that name. Views stay valid until the bank is emptied.
    boost::optional<StringView> TryGet(const StringView& name) const;
    boost::optional<StringView> TryGet(const wchar_t* name) const;
    boost::optional<StringView> TryGet(WebServerContextKey key) const;
    // As TryGet; throws ovra::Exception (code 0) "Header was not found in headers pack".
    StringView Get(const StringView& name) const;
    // Throw ovra::Exception (code 0) "Invalid index of header in headers pack" for
    // i >= Count().
    StringView GetName(unsigned long i) const;
    StringView GetValue(unsigned long i) const;
    StringView Resolve(const BankPointer& p) const;

    // The pack holding header i and the slot in it. The const form throws ovra::Exception
    // (code 0) "Invalid header index in headers pack" when that pack does not exist; the
    // other form adds the next pack when i is in it, and throws the same for any further.
    std::pair<const Pack*, unsigned long> GetPackByHeaderIndex(unsigned long i) const;
    std::pair<Pack*, unsigned long> GetPackByHeaderIndex(unsigned long i);

    // Every header in order. The callee must not change the set.
    void Iterate(detail::AbstractHttpHeadersIterator& it) const;
    void IterateAllValuesOf(const StringView& name,
                            detail::AbstractHttpHeadersValuesIterator& it) const;
    template <class F>
    void ForEach(F&& function) const {
        detail::HttpHeadersTemplateIterator<F&> it(function);
        Iterate(it);
    }
    template <class F>
    void ForEachValueOf(const StringView& name, F&& function) const {
        detail::HttpHeadersValuesTemplateIterator<F&> it(function);
        IterateAllValuesOf(name, it);
    }

    // Removes every header of that name; the others keep their order.
    void RemoveAll(const StringView& name);
    // Removes every header whose name begins with the prefix (ignoring ASCII case); the
    // empty prefix removes all.
    void RemoveAllStartsWith(const StringView& prefix);
    // Removes every header and empties the own bank; an external bank keeps its texts.
    void Clear();
    // Clears this set, takes other's policy and appends other's headers as stored, into
    // this set's bank.
    void Copy(const HttpHeaders& other);

    // Going from AsIs to UpperCase upper-cases the stored names.
    void SetNamePolicy(NamePolicy policy);
    NamePolicy GetNamePolicy() const { return namePolicy_; }
    // Makes `manager` the bank in use (the own one, if any, is deleted). DropHeaders clears
    // the set first; CopyStrings stores every text again in `manager`.
    void SetExternalMemoryManager(Manager& manager, ExternalMemoryManagerExchangePolicy policy);

    // Convert the first value of that name in place (ASCII only when every character is
    // ASCII, else through the default locale); none when there is no such header.
    boost::optional<StringView> ValueToLower(const StringView& name);
    boost::optional<StringView> ValueToUpper(const StringView& name);

    bool operator==(const HttpHeaders& other) const;
    bool operator!=(const HttpHeaders& other) const { return !(*this == other); }

    boost::optional<StringView> ContentType() const { return TryGet(L"Content-Type"); }
    boost::optional<StringView> UserAgent() const { return TryGet(L"User-Agent"); }
    boost::optional<StringView> Host() const { return TryGet(L"Host"); }
    boost::optional<StringView> Cookie() const { return TryGet(L"Cookie"); }
    // The leading decimal number of "Content-Length" (0 when it has no digit); none without
    // the header.
    boost::optional<uint64_t> ContentLength() const;
    // The first "Content-Disposition" value parsed; none without the header. A malformed
    // value throws ovra::DeStringifyError.
    boost::optional<ovra::ContentDisposition> ContentDisposition() const;

    // The wire text: "name: value\r\n" per header, and "\r\n" more with `terminate`.
    std::wstring ToHttpString(bool terminate) const;
    // Appends the wire text to the target; the view of what was appended.
    StringView ToHttpString(const Allocator<wchar_t>& out, bool terminate) const;
    // The log text: "name: value" per header joined by "\n", private values masked.
    std::wstring ToString() const;

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // The bank in use; null only for a moved-from set. An own bank not yet needed is a
    // shared empty one.
    const Manager* MemoryManager() const { return manager_; }
    bool OwnsMemoryManager() const { return ownManager_ != nullptr || manager_ == &EmptyBank(); }
    bool HasMorePacks() const { return morePacks_.has_value(); }
    std::size_t MorePackCount() const { return morePacks_ ? morePacks_->size() : 0; }

    // The hash that look-ups compare: the sum of the code points of the upper-cased name.
    static uint64_t NameHash(const StringView& name);

private:
    friend struct HttpHeadersBinaryAccess;
    class HeaderKey;

    // The empty bank every set owning no bank yet reads from; never written to.
    static Manager& EmptyBank();
    // The bank to store texts in, making the own bank on the first call that needs it.
    Manager& WritableBank();

    const HeaderData& Slot(std::size_t i) const;
    HeaderData& Slot(std::size_t i);
    // Index of the first header matching the key at or after nothing; npos when none.
    std::size_t FindFirst(const HeaderKey& key, std::size_t limit) const;
    void AppendNew(const HeaderKey& key, const StringView& name, const StringView& value);
    template <class Match>
    void RemoveIf(Match&& match);
    void ConvertValue(HeaderData& slot, bool upper);

    Pack inlinePack_;
    std::optional<std::vector<Pack>> morePacks_;
    std::unique_ptr<Manager> ownManager_;
    Manager* manager_ = nullptr;
    std::size_t count_ = 0;
    NamePolicy namePolicy_ = UpperCase;
};

}  // namespace ovra
