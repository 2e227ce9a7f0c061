// ovra::IContext, the named values that travel with one call, and ovra::BaseContext, the
// library's implementation. Values are texts or shared records, under integer or text keys;
// the integer 5 and the text "5" are different keys.
//
//   auto context = ovra::IContext::CreateEmptyContext();   // key 17 holds "OVRA++"
//   context->Set(0, L"session-id");
//   context->Get(0);                                        // L"session-id"
//   context->Set(0, nullptr);                               // erases it
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "base/process/program_exit_step.h"

namespace ovra {

// Records are kept through shared pointers only; contexts never look inside.
class Record;

class IContext {
public:
    virtual ~IContext() = default;

    // A new context holding a copy of this one's values (records shared).
    virtual std::shared_ptr<IContext> Clone() const = 0;
    // The text under the key, or null when absent or a record. Valid until that key changes.
    virtual const wchar_t* Get(int key) const = 0;
    // Stores a copy of the text (replacing a text or record); null erases. Always true.
    virtual bool Set(int key, const wchar_t* value) = 0;
    virtual const wchar_t* Get(const wchar_t* key) const = 0;
    virtual bool Set(const wchar_t* key, const wchar_t* value) = 0;
    // The record under the key, or empty when absent or a text.
    virtual std::shared_ptr<Record> GetRecord(int key) const = 0;
    virtual std::shared_ptr<Record> GetRecord(const wchar_t* key) const = 0;
    // Stores the record (shared); an empty pointer erases. Always true.
    virtual bool SetRecord(int key, std::shared_ptr<Record> record) = 0;
    virtual bool SetRecord(const wchar_t* key, std::shared_ptr<Record> record) = 0;

    bool DoSet(int key, std::nullptr_t) { return Set(key, static_cast<const wchar_t*>(nullptr)); }
    bool DoSet(const wchar_t* key, std::nullptr_t) {
        return Set(key, static_cast<const wchar_t*>(nullptr));
    }
    bool DoSet(int key, const wchar_t* value) { return Set(key, value); }
    bool DoSet(const wchar_t* key, const wchar_t* value) { return Set(key, value); }
    bool DoSet(int key, const std::wstring& value) { return Set(key, value.c_str()); }
    bool DoSet(const wchar_t* key, const std::wstring& value) { return Set(key, value.c_str()); }
    bool DoSet(const std::wstring& key, const std::wstring& value) {
        return Set(key.c_str(), value.c_str());
    }
    bool Set(int key, const std::wstring& value) { return Set(key, value.c_str()); }
    bool SetRecord(const std::wstring& key, std::shared_ptr<Record> record) {
        return SetRecord(key.c_str(), std::move(record));
    }

    template <class T>
    requires std::is_same_v<T, Record>
    bool Set(int key, std::shared_ptr<T> record) { return SetRecord(key, std::move(record)); }
    template <class T>
    requires std::is_same_v<T, Record>
    bool Set(const wchar_t* key, std::shared_ptr<T> record) {
        return SetRecord(key, std::move(record));
    }
    template <class T>
    requires std::is_same_v<T, Record>
    bool Set(const std::wstring& key, std::shared_ptr<T> record) {
        return SetRecord(key.c_str(), std::move(record));
    }
    template <class T>
    requires std::is_same_v<T, Record> std::shared_ptr<T> Get(int key)
    const { return GetRecord(key); }
    template <class T>
    requires std::is_same_v<T, Record> std::shared_ptr<T> Get(const wchar_t* key)
    const { return GetRecord(key); }
    template <class T>
    requires std::is_same_v<T, Record> std::shared_ptr<T> Get(const std::wstring& key)
    const { return GetRecord(key.c_str()); }
    // A copy of the text under the key; empty when there is none.
    std::wstring Get(const std::wstring& key) const {
        const wchar_t* value = Get(key.c_str());
        return value ? std::wstring(value) : std::wstring();
    }

    // A context for callers without one of their own: integer key 17 holds "OVRA++".
    static std::unique_ptr<IContext> CreateEmptyContext();
};

class BaseContext : public IContext {
public:
    using IContext::Get;
    using IContext::Set;
    using IContext::SetRecord;

    BaseContext() = default;
    BaseContext(const BaseContext&) = default;
    BaseContext& operator=(const BaseContext&) = default;
    // The source is left empty.
    BaseContext(BaseContext&& other) noexcept : values_(std::move(other.values_)) {
        other.values_.clear();
    }
    BaseContext& operator=(BaseContext&& other) noexcept {
        if (this != &other) {
            values_ = std::move(other.values_);
            other.values_.clear();
        }
        return *this;
    }

    std::shared_ptr<IContext> Clone() const override;
    const wchar_t* Get(int key) const override;
    bool Set(int key, const wchar_t* value) override;
    // A null text key is refused as building a string from null is.
    const wchar_t* Get(const wchar_t* key) const override;
    bool Set(const wchar_t* key, const wchar_t* value) override;
    std::shared_ptr<Record> GetRecord(int key) const override;
    std::shared_ptr<Record> GetRecord(const wchar_t* key) const override;
    bool SetRecord(int key, std::shared_ptr<Record> record) override;
    bool SetRecord(const wchar_t* key, std::shared_ptr<Record> record) override;

    std::size_t Size() const { return values_.size(); }

private:
    // Every integer key orders before every text key.
    using Key = std::variant<int32_t, std::wstring>;
    using Value = std::variant<std::wstring, std::shared_ptr<Record>>;

    const wchar_t* GetText(const Key& key) const;
    bool SetText(Key key, const wchar_t* value);
    std::shared_ptr<Record> GetRecordAt(const Key& key) const;
    bool SetRecordAt(Key key, std::shared_ptr<Record> record);

    std::map<Key, Value> values_;
};

}  // namespace ovra
