// ovra::logging::LogRecordAttrVal: the value of one attribute of an attribute-based log
// record: nothing, a text, an integer, a date-time or the empty marker.
//
//   ovra::logging::LogRecordAttrVal v(ovra::StringView(L"INFO"));
//   if (v.Type() == ovra::logging::LogRecordAttrVal::Text) std::wcout << v.AsString();
//
// Copies of a text share one string object; a text is rewritten in place only when no
// other value shares it, so a shared text never changes under its other owners.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/datetime/date_time.h"
#include "base/text/stack_string.h"
#include "base/text/string_view.h"

namespace ovra {

// The tag of the value kind "empty".
struct EmptyType {};

namespace logging {

class LogRecordAttrVal {
public:
    // The kinds, as Type() reports them and the binary form stores them.
    enum Kind : int { None = -1, Text = 0, Integer = 1, Date = 2, Empty = 3 };

    LogRecordAttrVal() = default;
    LogRecordAttrVal(EmptyType) : type_(Empty) {}
    LogRecordAttrVal(const StringView& text) { *this = text; }
    LogRecordAttrVal(long value) : type_(Integer), integer_(value) {}
    LogRecordAttrVal(DateTime value) : type_(Date), dateTime_(value) {}

    LogRecordAttrVal& operator=(EmptyType);
    LogRecordAttrVal& operator=(long value);
    LogRecordAttrVal& operator=(DateTime value);
    // Reuses the text's string object when no other value shares it.
    LogRecordAttrVal& operator=(const StringView& text);

    void Reset();
    int Type() const { return type_; }

    // Checked accessors: a value of another kind raises ovra::Exception (code -1) "Variant
    // type mismatch". The view is valid while the value holds that string.
    StringView AsString() const;
    int64_t AsInt64() const;
    const DateTime& AsDateTime() const;
    void AsEmptyType() const;
    // The same without the check; the caller guarantees the kind.
    StringView AsStringUnchecked() const { return StringView(text_->data(), text_->size()); }
    int64_t AsInt64Unchecked() const { return integer_; }
    const DateTime& AsDateTimeUnchecked() const { return dateTime_; }
    void AsEmptyTypeUnchecked() const {}

    // Same kind and payload; texts compare by their characters.
    bool operator==(const LogRecordAttrVal& other) const;
    bool operator!=(const LogRecordAttrVal& other) const { return !(*this == other); }

private:
    void CheckKind(Kind kind) const;

    int type_ = None;
    std::shared_ptr<StackString<32>> text_;  // kept only while the kind is Text
    int64_t integer_ = 0;
    DateTime dateTime_;
};

// The same hash as std::hash<std::wstring>.
struct LogRecordAttrValHasher {
    std::size_t operator()(const std::wstring& text) const {
        return std::hash<std::wstring>()(text);
    }
};

// Process-wide constants: the texts "ERROR", "INFO", "WARNING" and the empty value.
const LogRecordAttrVal& ERROR_VAL();
const LogRecordAttrVal& INFO_VAL();
const LogRecordAttrVal& WARNING_VAL();
const LogRecordAttrVal& EMPTY_VAL();

}  // namespace logging

// The text itself; a date-time's time of day ("%H:%M:%S.%f"); an integer in decimal; empty
// for the kinds empty and none.
std::wstring ToString(const logging::LogRecordAttrVal& value);

}  // namespace ovra
