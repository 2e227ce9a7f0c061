// Errors rebuilt from what a server sent: the class data of any text for every registered
// class (and an unknown one), and the status record of an asynchronous call. Rebuilding
// always throws a serialisable error (the class itself, or AbstractError); the class data a
// rebuilt error writes rebuilds the same class. A status record throws one of the
// library's errors.
//
// Input: one byte choosing the class (below 25 the class of that index, else an unknown
// one), one byte with the error kind (bit 0), the fields the status record lacks (bits 1 to
// 4) and the protocol (bits 5 to 7), then "DATA\0MESSAGE\0USER MESSAGE\0HINT\0TYPE".
#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/records/record.h"
#include "base/text/allocator.h"
#include "base/text/exception.h"
#include "base/values/uuid.h"
#include "fuzz/fuzz_support.h"
#include "rpc/async_exception.h"
#include "rpc/exception_list.h"
#include "rpc/json_object_writer.h"
#include "rpc/json_parse.h"
#include "rpc/rpc_errors.h"

namespace {

using namespace ovra;
using namespace ovra::rpc;

const std::vector<RpcException::Cause> kCauses = {{L"Outer", L"first"}};

struct Parts {
    std::wstring data, message, userMessage, hint, type;
};

std::wstring WriteData(const BaseSerializableException& error, int protocol) {
    std::wstring text;
    StlContainerAllocator<std::wstring> out(text);
    {
        AllocatorJsonObjectWriter writer(out);
        writer.SetProtocolVersion(protocol);
        error.SerializeData(writer);
    }
    return text;
}

// The class GenerateException throws for the data; fails the run for anything that is not
// a serialisable error.
template <class Check>
void Rebuild(const boost::uuids::uuid& id, const std::wstring& data, const Parts& parts,
             Exception::ExceptionType type, int protocol, Check&& check) {
    std::unique_ptr<IObjectReader> reader;
    try {
        reader.reset(JsonParse(std::wstring(data), protocol));
    } catch (const Exception&) {
        return;
    }
    try {
        ExceptionList::Instance().GenerateException(
            id, parts.message.c_str(), parts.userMessage.c_str(), *reader, kCauses,
            L"http://127.0.0.1/", type, 7, parts.hint.c_str());
    } catch (const BaseSerializableException& error) {
        check(error);
        return;
    }
}

void CheckClassData(const boost::uuids::uuid& id, const Parts& parts, Exception::ExceptionType type,
                    int protocol) {
    Rebuild(id, parts.data, parts, type, protocol, [&](const BaseSerializableException& error) {
        OVRA_FUZZ_CHECK(error.ErrorCode() == 7);
        // What the class did not read is rebuilt as AbstractError; the rest as itself.
        if (typeid(error) == typeid(AbstractError) && error.Id() != id) return;
        const std::wstring written = WriteData(error, protocol);
        const std::type_info& first = typeid(error);
        bool rebuilt = false;
        Rebuild(id, written, parts, type, protocol, [&](const BaseSerializableException& again) {
            rebuilt = true;
            OVRA_FUZZ_CHECK(typeid(again) == first);
            OVRA_FUZZ_CHECK(WriteData(again, protocol) == written);
        });
        OVRA_FUZZ_CHECK(rebuilt);
    });
}

void CheckStatus(const boost::uuids::uuid& id, const Parts& parts, unsigned missing) {
    Record call;
    call.AddString(L"Сервис", L"http://127.0.0.1/service");
    Record status;
    if (!(missing & 1)) status.AddString(L"ДопИнфо", parts.data);
    if (!(missing & 2)) status.AddUuid(L"Ид", id);
    if (!(missing & 4)) status.AddString(L"Ошибка", parts.message);
    if (!(missing & 8)) status.AddString(L"Сообщение", parts.userMessage);
    status.AddString(L"UserHint", parts.hint);
    status.AddString(L"Type", parts.type);
    status.AddString(L"ErrorCode", parts.type);
    try {
        GenerateAsyncException(call, status);
    } catch (const Exception&) {
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const boost::uuids::uuid id = data[0] < rpc::detail::kErrorClassCount
                                      ? rpc::detail::ErrorClassId(data[0])
                                      : UUIDFromString(L"{0badc0de-0000-4000-8000-00000000f022}");
    const auto type = (data[1] & 1) ? Exception::Warning : Exception::Error;
    const int protocol = 1 + (data[1] >> 5) % 6;
    const auto split = fuzz::Split(data + 2, size - 2, 5);
    const Parts parts{fuzz::Wide(split[0]), fuzz::Wide(split[1]), fuzz::Wide(split[2]),
                      fuzz::Wide(split[3]), fuzz::Wide(split[4])};
    CheckClassData(id, parts, type, protocol);
    CheckStatus(id, parts, (data[1] >> 1) & 15);
    return 0;
}
