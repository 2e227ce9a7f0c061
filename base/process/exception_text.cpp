/*
 * Rethrows the exception being handled so that its type picks how the text is made.
 */
#include "base/process/exception_text.h"

#include <cstring>
#include <exception>

#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra::detail {

std::optional<std::wstring> CurrentExceptionText() {
    try {
        // With no exception being handled, this calls std::terminate.
        throw;
    } catch (const Exception& e) {
        return e.ErrorMessage();
    } catch (const std::exception& e) {
        return DecodeUtf8Replacing(e.what(), std::strlen(e.what()));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace ovra::detail
