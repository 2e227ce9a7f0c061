/*
 * Turns a sequence of write calls into compact text, with separator_ as the one piece of state
 * that decides whether a comma comes next. Scalars and opening brackets go through Prepare, which
 * checks the limit and writes the comma before the element's own text; closing brackets only check
 * the limit. All text reaches the target through scope_, whose count is what the limit is compared
 * with. Nesting is not tracked, so the caller must pair the Begin and End calls.
 */
#include "base/log/log_writer.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>

#include "base/text/char_class.h"
#include "base/values/rpc_file.h"

namespace ovra {

LogWriter::LogWriter(const Allocator<wchar_t>& target, unsigned long limit)
    : scope_(target), limit_(limit) {}

LogWriter::~LogWriter() = default;

void LogWriter::CheckLimit() const {
    if (scope_.written() > limit_) throw Eof();
}

void LogWriter::Prepare() {
    // Checked before the comma, so an Eof leaves no dangling "," at the end of the text.
    CheckLimit();
    if (separator_) Append(L",", 1);
}

void LogWriter::Append(const wchar_t* text, uint64_t n) { scope_.Append(text, n); }

void LogWriter::WriteElem(long value) {
    Prepare();
    Append(StringView(std::to_wstring(value)));
    separator_ = true;
}

void LogWriter::WriteElem(unsigned long value) {
    Prepare();
    Append(StringView(std::to_wstring(value)));
    separator_ = true;
}

void LogWriter::WriteElem(const StringView& value) {
    Prepare();
    Append(L"\"", 1);
    Append(value);
    Append(L"\"", 1);
    separator_ = true;
}

void LogWriter::WriteElemAsIs(const StringView& value) {
    Prepare();
    Append(value);
    separator_ = true;
}

void LogWriter::WriteElem(bool value) {
    Prepare();
    Append(StringView(value ? L"true" : L"false"));
    separator_ = true;
}

template <class F>
void LogWriter::WriteFloating(F value, unsigned int digits, int significant, F wholeBound) {
    Prepare();
    // swprintf takes its decimal point from the locale, so "C" has to be in force for each
    // formatting call below.
    LocaleChanger cLocale("C");
    wchar_t buffer[50];
    int n;
    const double number = value;
    if (digits == kDefaultDigits) {
        F whole;
        const F fraction = std::modf(value, &whole);
        // Infinity has a zero fraction and fails the wholeBound test, so it ends in the last
        // branch and prints as "inf".
        if (fraction != 0 || std::isnan(value)) {
            n = std::swprintf(buffer, 50, L"%.*g", significant, number);
        } else if (std::fabs(value) < wholeBound) {
            n = std::swprintf(buffer, 50, L"%.1f", number);
        } else {
            n = std::swprintf(buffer, 50, L"%.*g", significant, number);
        }
    } else {
        n = std::swprintf(buffer, 50, L"%.*f", static_cast<int>(digits), number);
    }
    // A number beyond the buffer (only with a very large digit count) is written in the
    // exponent form instead of being cut.
    if (n < 0 || n >= 50) n = std::swprintf(buffer, 50, L"%.*g", significant, number);
    Append(buffer, n < 0 ? 0 : static_cast<uint64_t>(n));
    separator_ = true;
}

void LogWriter::WriteElem(float value, unsigned int digits) {
    WriteFloating<float>(value, digits, 7, 10000000.0f);
}

void LogWriter::WriteElem(double value, unsigned int digits) {
    WriteFloating<double>(value, digits, 15, 1000000000000000.0);
}

void LogWriter::WriteElem(const RpcFile& value) {
    // Without Prepare the flag keeps its value: after 1 in an array the file text follows
    // directly, and the next element still gets its comma.
    CheckLimit();
    Append(StringView(L"Файл размером " + std::to_wstring(value.Size()) + L" байт"));
}

void LogWriter::WriteNullElem() {
    Prepare();
    Append(L"null", 4);
    separator_ = true;
}

void LogWriter::WriteElem(const std::istream&) {
    CheckLimit();
    Append(StringView(L"Бинарные данные."));
}

void LogWriter::BeginWriteObject() {
    Prepare();
    Append(L"{", 1);
    separator_ = false;
}

void LogWriter::EndWriteObject() {
    CheckLimit();
    Append(L"}", 1);
    separator_ = true;
}

void LogWriter::BeginWriteObjectElem(const StringView& name) {
    Prepare();
    Append(L"\"", 1);
    Append(name);
    Append(L"\":", 2);
    // The value comes right after the colon, so its Prepare must not add a comma.
    separator_ = false;
}

// Needed when the value was a file or stream, which leaves the flag false; the next name would
// otherwise lack its comma.
void LogWriter::EndWriteObjectElem(const StringView&) { separator_ = true; }

void LogWriter::BeginWriteArray() {
    Prepare();
    Append(L"[", 1);
    separator_ = false;
}

void LogWriter::EndWriteArray() {
    CheckLimit();
    Append(L"]", 1);
    separator_ = true;
}

int LogWriter::ProtocolVersion() const { return 6; }

ICustomWriterBase* LogWriter::DoTryGetCustomWriter(const TypeIndex&) { return nullptr; }

void LogWriter::WriteText(const StringView& text) {
    Append(text);
    separator_ = false;
}

}  // namespace ovra
