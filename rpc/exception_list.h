// The error registry: one generator per class id, through which a process rebuilds a
// serialised RPC error as the class that the remote side threw.
//
//   inline void Rethrow(const boost::uuids::uuid& id, const ovra::IObjectReader& data,
//                       const std::vector<ovra::rpc::RpcException::Cause>& causes) {
//       ovra::rpc::ExceptionList::Instance().GenerateException(
//           id, L"Нет доступа", L"", data, causes, L"https://host/api", ovra::Exception::Error,
//           -1, L"");
//   }
//
// All classes of the library are registered while it loads and unregistered at exit; the
// registry takes no lock, so Register and Unregister belong to load and unload time only.
#pragma once

#include <boost/uuid/uuid.hpp>
#include <string>
#include <vector>

#include "base/serialization/object_reader.h"
#include "rpc/rpc_exception.h"

namespace ovra::rpc {

// Rebuilds and throws the error of one class; never returns.
class ISerializableExceptionGenerator {
public:
    virtual ~ISerializableExceptionGenerator();
    // The texts must not be null (std::logic_error otherwise).
    [[noreturn]] virtual void Generate(const wchar_t* message, const wchar_t* user_message,
                                       const wchar_t* hint, const IObjectReader& data,
                                       const std::vector<RpcException::Cause>& causes,
                                       const std::wstring& url, Exception::ExceptionType type,
                                       int code) = 0;
};

// Builds the class from message and user message, completes it with its transported parts
// and throws it; an AbstractError with the same parts when the class data cannot be read.
template <class E>
class SerializableExceptionGenerator : public ISerializableExceptionGenerator {
public:
    [[noreturn]] void Generate(const wchar_t* message, const wchar_t* user_message,
                               const wchar_t* hint, const IObjectReader& data,
                               const std::vector<RpcException::Cause>& causes,
                               const std::wstring& url, Exception::ExceptionType type,
                               int code) override {
        const std::wstring messageText(message);
        const std::wstring userMessageText(user_message);
        E error(messageText, userMessageText);
        const std::wstring hintText(hint);
        if (detail::SetupSerializableExceptionData(error, data, causes, url, hintText, type, code))
            throw error;
        detail::ThrowAbstractError(message, user_message, hint, causes, url, type, code);
    }
};

class ExceptionList {
public:
    static ExceptionList& Instance();

    // Takes ownership; a generator already under the id is replaced and destroyed.
    void Register(const boost::uuids::uuid& id, ISerializableExceptionGenerator* generator);
    // Nothing happens for an id without a generator.
    void Unregister(const boost::uuids::uuid& id);
    bool Registered(const boost::uuids::uuid& id) const;

    // Throws the error rebuilt by the id's generator; for an unknown id an AbstractError
    // with these parts whose OriginalId is the id. The texts must not be null.
    [[noreturn]] void GenerateException(const boost::uuids::uuid& id, const wchar_t* message,
                                        const wchar_t* user_message, const IObjectReader& data,
                                        const std::vector<RpcException::Cause>& causes,
                                        const std::wstring& url, Exception::ExceptionType type,
                                        int code, const wchar_t* hint) const;

private:
    ExceptionList() = default;
};

}  // namespace ovra::rpc
