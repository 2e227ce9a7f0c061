/*
 * Holds one attribute value as a kind number plus storage for a text, an integer and a date-time,
 * and turns it into display text. Assignment drops the old payload through Reset and sets the new
 * one, except that an unshared text is rewritten in place. The kind decides which storage counts:
 * the checked accessors test it through CheckKind, while comparison and ToString switch on it and
 * then read without a further check. Four shared constants are built on first use.
 */
#include "base/log/log_record_attr_val.h"

#include "base/text/exception.h"

namespace ovra {
namespace logging {

LogRecordAttrVal& LogRecordAttrVal::operator=(EmptyType) {
    Reset();
    type_ = Empty;
    return *this;
}

LogRecordAttrVal& LogRecordAttrVal::operator=(long value) {
    Reset();
    type_ = Integer;
    integer_ = value;
    return *this;
}

LogRecordAttrVal& LogRecordAttrVal::operator=(DateTime value) {
    Reset();
    type_ = Date;
    dateTime_ = value;
    return *this;
}

LogRecordAttrVal& LogRecordAttrVal::operator=(const StringView& text) {
    // A use count of one means no copy of this value can see the string, so it is overwritten
    // without a new string object. With two owners this branch is skipped and the other owner
    // keeps the old characters.
    if (type_ == Text && text_ && text_.use_count() == 1) {
        text_->assign(text.data(), text.size());
        return *this;
    }
    // Made before anything changes: when it fails, the value is left as none.
    Reset();
    text_ = std::make_shared<StackString<32>>();
    text_->assign(text.data(), text.size());
    type_ = Text;
    return *this;
}

// Only the shared text needs releasing; the integer and date-time keep stale contents, which the
// kind none hides from the checked accessors.
void LogRecordAttrVal::Reset() {
    text_.reset();
    type_ = None;
}

void LogRecordAttrVal::CheckKind(Kind kind) const {
    if (type_ != kind) throw Exception(-1, L"Variant type mismatch");
}

StringView LogRecordAttrVal::AsString() const {
    CheckKind(Text);
    return AsStringUnchecked();
}

int64_t LogRecordAttrVal::AsInt64() const {
    CheckKind(Integer);
    return integer_;
}

const DateTime& LogRecordAttrVal::AsDateTime() const {
    CheckKind(Date);
    return dateTime_;
}

void LogRecordAttrVal::AsEmptyType() const { CheckKind(Empty); }

bool LogRecordAttrVal::operator==(const LogRecordAttrVal& other) const {
    if (type_ != other.type_) return false;
    switch (type_) {
        case Text:
            return AsStringUnchecked() == other.AsStringUnchecked();
        case Integer:
            return integer_ == other.integer_;
        case Date:
            return dateTime_ == other.dateTime_;
        // None and empty carry no payload, so equal kinds already make equal values.
        default:
            return true;
    }
}

const LogRecordAttrVal& ERROR_VAL() {
    static const LogRecordAttrVal value(StringView(L"ERROR"));
    return value;
}

const LogRecordAttrVal& INFO_VAL() {
    static const LogRecordAttrVal value(StringView(L"INFO"));
    return value;
}

const LogRecordAttrVal& WARNING_VAL() {
    static const LogRecordAttrVal value(StringView(L"WARNING"));
    return value;
}

const LogRecordAttrVal& EMPTY_VAL() {
    static const LogRecordAttrVal value{EmptyType()};
    return value;
}

}  // namespace logging

std::wstring ToString(const logging::LogRecordAttrVal& value) {
    switch (value.Type()) {
        case logging::LogRecordAttrVal::Text: {
            const StringView text = value.AsStringUnchecked();
            return std::wstring(text.data(), text.size());
        }
        case logging::LogRecordAttrVal::Integer:
            return std::to_wstring(value.AsInt64Unchecked());
        case logging::LogRecordAttrVal::Date:
            return value.AsDateTimeUnchecked().ToString(StringView(L"%H:%M:%S.%f"));
        default:
            return std::wstring();
    }
}

}  // namespace ovra
