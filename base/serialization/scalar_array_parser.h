// The braces text of a scalar array, as a flags field may arrive in a record's data:
// {"true","null","false"}. Every element is quoted; inside the quotes every symbol is taken
// literally and two quotes stand for one. Elements are separated by one comma with no
// blanks, and the text ends with '}'.
//
//   std::vector<std::wstring> items;
//   ovra::ScalarArrayUtilities::ThreadArrayParser().Parse(L"{\"a\",\"b\"}", items);  // a, b
#pragma once

#include <string>
#include <vector>

#include "base/serialization/finite_state_machine.h"
#include "base/text/string_view.h"
#include "base/values/tri_flags.h"

namespace ovra {

class IFldFormat;

namespace ScalarArrayUtilities {

class ArrayParser : public FiniteStateMachine<wchar_t> {
public:
    ArrayParser();
    ~ArrayParser() override;

    // Appends the elements to `out`; false for a text that is not the form (elements before
    // the fault may have been appended).
    bool Parse(StringView text, std::vector<std::wstring>& out);

private:
    std::vector<std::wstring>* output_ = nullptr;
    std::wstring element_;
};

// The calling thread's parser, built on its first use and freed at thread exit.
ArrayParser& ThreadArrayParser();

// The flags of a flags field given as a braces text: the i-th element is the state of the
// i-th flag of the field's dictionary, exactly "true", "false" or "null"; elements beyond the
// flags are ignored. Throws RPCTypeSystemException (logged) for a text that is not the form
// ("Ошибка при разборе массива скалярных значений"), for fewer elements than flags, and for
// another element.
TriFlags FlagsFromArrayText(StringView text, const IFldFormat& format);

}  // namespace ScalarArrayUtilities
}  // namespace ovra
