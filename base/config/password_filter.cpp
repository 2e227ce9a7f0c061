/*
 * Turns the configured hiding rules into PasswordFilter objects and uses them to mask values.
 * ParsePasswordFilters builds one rule per JSON object and answers with nothing if the value is
 * unusable, while DefaultPasswordFilters supplies the built-in pair. ApplyPasswordFilters asks
 * each rule's AppliesTo whether it fits the name and kind, then rewrites the matches in the value.
 */
#include "base/config/password_filter.h"

#include <exception>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/values/any_value.h"
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"

namespace ovra {

namespace {

// The bit of a kind number; a number that is no kind has none.
uint64_t KindBit(long kind) {
    if (kind < 0 || kind > 666) return 0;
    return CloudConfigType2Bit(static_cast<CloudConfigType>(kind));
}

// Takes one kind number or an array of them: [3, 102] gives the OR of both bits. Items that are
// not integers add nothing. A result of 0 later reads as no kind condition.
uint64_t TypeBits(const AnyValue& types) {
    if (types.GetType() == AnyValue::Int) return KindBit(types.AsInt());
    uint64_t bits = 0;
    if (types.GetType() == AnyValue::Array) {
        for (const AnyValue& item : types.ArrayRef())
            if (item.GetType() == AnyValue::Int) bits |= KindBit(item.AsInt());
    }
    return bits;
}

// Unknown keys, and known ones with a value of the wrong type, are passed over and leave the
// member's default. Exceptions are left to ParsePasswordFilters.
PasswordFilter BuildFilter(const HashTable& object) {
    PasswordFilter rule;
    for (const auto& [key, value] : object) {
        if (key == L"types") {
            rule.types = TypeBits(value);
        } else if (key == L"name" && value.GetType() == AnyValue::Text) {
            rule.name.emplace(value.TextRef(), RegExp::PERL);
        } else if (key == L"and_op" && value.GetType() == AnyValue::Bool) {
            rule.andOp = value.AsBool();
        } else if (key == L"filter" && value.GetType() == AnyValue::Text) {
            rule.filter.emplace(value.TextRef(), RegExp::PERL);
        }
    }
    return rule;
}

// The text of an error for the records: an ovra::Exception's message, a standard
// exception's text, or "Неизвестная ошибка".
std::wstring ErrorText(std::exception_ptr error) {
    // Rethrows to sort the error by type, so the pointer must not be null; the callers pass
    // std::current_exception() from inside a handler.
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.ErrorMessage();
    } catch (const std::exception& e) {
        return DecodeExceptionMessage(BinaryStringView(e.what()));
    } catch (...) {
        return L"Неизвестная ошибка";
    }
}

// Used while an error is being recorded, so a failure here gives an empty text instead of losing
// that record.
std::wstring ValueText(const AnyValue& value) {
    try {
        return value.ToString();
    } catch (...) {
        return std::wstring();
    }
}

}  // namespace

bool PasswordFilter::AppliesTo(StringView parameterName, CloudConfigType type) const {
    const bool hasTypes = types != 0;
    const bool hasName = name.has_value();
    const bool typeHolds = hasTypes && (types & CloudConfigType2Bit(type)) != 0;
    const bool nameHolds = hasName && name->Matches(parameterName);
    // andOp matters only with both conditions present. A rule with kind 3 and a matching name,
    // asked about kind 102, applies without andOp but not with it.
    if (andOp && hasTypes && hasName) return typeHolds && nameHolds;
    if (!hasTypes && !hasName) return true;
    // A condition that is absent is false here, so the one that is present decides alone.
    return typeHolds || nameHolds;
}

namespace detail {

std::vector<PasswordFilter> DefaultPasswordFilters() {
    std::vector<PasswordFilter> rules(2);
    rules[0].filter.emplace(L"^.*$", RegExp::PERL);
    rules[0].types = CloudConfigType2Bit(CloudPassword);
    // Three groups keep the quotes and the colon: in {"admin":"s3cret"} the match is ":"s3cret"
    // and only s3cret is replaced, so the JSON stays well formed.
    rules[1].filter.emplace(L"(\":\\s*\")([^\"]*)(\")", RegExp::PERL);
    rules[1].types = CloudConfigType2Bit(CloudPasswordMap);
    return rules;
}

std::optional<std::vector<PasswordFilter>> ParsePasswordFilters(const std::wstring& parameter,
                                                                const AnyValue& value) {
    try {
        if (value.GetType() != AnyValue::Array) return std::nullopt;
        const MixedArray& elements = value.ArrayRef();
        if (elements.Size() == 0) return std::nullopt;
        std::vector<PasswordFilter> rules;
        for (unsigned long i = 0; i < elements.Size(); ++i) {
            const AnyValue& element = elements.GetItem(i);
            if (element.GetType() != AnyValue::Object) continue;
            try {
                rules.push_back(BuildFilter(element.ObjectRef()));
            } catch (...) {
                ErrorMsg(
                    Format(L"Ошибка разбора фильтра паролей из параметра \"%1%\" c индексом "
                           L"%2% и значением \"%3%\": %4%",
                           parameter, i, ValueText(element), ErrorText(std::current_exception())));
                // One object that fails to build discards the rules already collected, so the
                // caller never gets a partial list.
                return std::nullopt;
            }
        }
        return rules;
    } catch (...) {
        ErrorMsg(
            Format(L"Ошибка разбора фильтра паролей из параметра \"%1%\" со значением "
                   L"\"%2%\": %3%",
                   parameter, ValueText(value), ErrorText(std::current_exception())));
        return std::nullopt;
    }
}

std::wstring ApplyPasswordFilters(const std::vector<PasswordFilter>& filters, StringView name,
                                  StringView value, CloudConfigType type,
                                  const std::wstring& hash) {
    std::wstring result = value.to_string();
    for (const PasswordFilter& rule : filters) {
        // A rule without a pattern has nothing to replace, and the test must come first because
        // the pattern is dereferenced below.
        if (!rule.filter || !rule.AppliesTo(name, type)) continue;
        if (!rule.filter->Search(result)) continue;
        result = rule.filter->Replace(result, [&hash](const RegExpMatchResult& match) {
            // Size() counts the whole match as well as the groups, so 4 means three groups and 3
            // means two. With any other number the whole match becomes the hash, as for the
            // default "^.*$", which has no groups.
            if (match.Size() == 4) return match[1].to_string() + hash + match[3].to_string();
            if (match.Size() == 3) return match[1].to_string() + hash;
            return hash;
        });
    }
    return result;
}

}  // namespace detail
}  // namespace ovra
