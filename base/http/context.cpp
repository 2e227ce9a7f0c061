/*
 * Keeps a call's texts and records in one ordered map whose keys are integers or strings. The
 * public overloads only build the right kind of key and hand over to four helpers, which hold the
 * lookup, replace and erase rules. A text and a record share one slot per key, so storing either
 * kind displaces the other.
 */
#include "base/http/context.h"

namespace ovra {

std::unique_ptr<IContext> IContext::CreateEmptyContext() {
    auto context = std::make_unique<BaseContext>();
    context->Set(17, L"OVRA++");
    return context;
}

// Copies the map: texts are duplicated, while record pointers are copied and go on sharing their
// records.
std::shared_ptr<IContext> BaseContext::Clone() const {
    return std::make_shared<BaseContext>(*this);
}

const wchar_t* BaseContext::GetText(const Key& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return nullptr;
    // get_if gives null when the slot holds a record, so a wrong kind looks the same as a missing
    // key. The returned pointer refers to the string inside the map node, which stays in place
    // when other keys are added or erased.
    const auto* text = std::get_if<std::wstring>(&it->second);
    return text ? text->c_str() : nullptr;
}

bool BaseContext::SetText(Key key, const wchar_t* value) {
    if (!value) {
        values_.erase(key);
    } else {
        // The new string is built before the old value is replaced, so value may point at the text
        // stored under this same key.
        values_.insert_or_assign(std::move(key), Value(std::wstring(value)));
    }
    return true;
}

std::shared_ptr<Record> BaseContext::GetRecordAt(const Key& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return nullptr;
    const auto* record = std::get_if<std::shared_ptr<Record>>(&it->second);
    return record ? *record : nullptr;
}

bool BaseContext::SetRecordAt(Key key, std::shared_ptr<Record> record) {
    // Erasing here keeps empty pointers out of the map, so a null from GetRecordAt means that the
    // key is absent or holds a text.
    if (!record) {
        values_.erase(key);
    } else {
        values_.insert_or_assign(std::move(key), Value(std::move(record)));
    }
    return true;
}

const wchar_t* BaseContext::Get(int key) const { return GetText(Key(int32_t{key})); }
bool BaseContext::Set(int key, const wchar_t* value) { return SetText(Key(int32_t{key}), value); }
const wchar_t* BaseContext::Get(const wchar_t* key) const {
    return GetText(Key(std::wstring(key)));
}
bool BaseContext::Set(const wchar_t* key, const wchar_t* value) {
    return SetText(Key(std::wstring(key)), value);
}
std::shared_ptr<Record> BaseContext::GetRecord(int key) const {
    return GetRecordAt(Key(int32_t{key}));
}
std::shared_ptr<Record> BaseContext::GetRecord(const wchar_t* key) const {
    return GetRecordAt(Key(std::wstring(key)));
}
bool BaseContext::SetRecord(int key, std::shared_ptr<Record> record) {
    return SetRecordAt(Key(int32_t{key}), std::move(record));
}
bool BaseContext::SetRecord(const wchar_t* key, std::shared_ptr<Record> record) {
    return SetRecordAt(Key(std::wstring(key)), std::move(record));
}

}  // namespace ovra
