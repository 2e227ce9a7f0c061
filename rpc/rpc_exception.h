// The root of the RPC error family and the bases of the errors that travel between
// processes. A serialisable error has a class id, a JSON-RPC code, an HTTP status and a SOAP
// code, and writes and reads its own data through the object writer and reader.
//
//   int Call(const std::function<void()>& method, ovra::IObjectWriter& writer) {
//       try {
//           method();
//       } catch (const ovra::rpc::BaseSerializableException& e) {
//           e.SerializeData(writer);
//           return e.JsonCode();   // the reply's error code
//       }
//       return 0;
//   }
//
// A receiving process rebuilds such an error from its class id through the error registry
// (exception_list.h); the set-up below completes a freshly built error with its parts.
#pragma once

#include <boost/uuid/uuid.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra::rpc {

// Tag of the auxiliary log text attached to an error (the request url suffix).
struct AuxillaryLogDataTag {};
using AuxillaryLogData = ErrorInfo<AuxillaryLogDataTag, std::wstring>;

class RpcException : public Exception {
public:
    // One link of a cause chain: the method in which the cause arose and its message.
    struct Cause {
        Cause(const std::wstring& method, const std::wstring& message);
        // Writes {"method": ..., "message": ...}; both members always, each taken up to its
        // first NUL character.
        void Write(IObjectWriter& writer) const;
        bool operator==(const Cause& other) const = default;

        std::wstring method;
        std::wstring message;
    };

    using Exception::Exception;

    // The chain in the order it was given; empty after construction.
    virtual const std::vector<Cause>& CauseChain() const;
    virtual void SetCauseChain(const std::vector<Cause>& causes);

private:
    std::vector<Cause> causes_;
};

class BaseSerializableException : public RpcException {
public:
    using RpcException::RpcException;

    std::vector<TypeIndex> ClassSignature() const override;
    static std::vector<TypeIndex> StaticClassSignature();

    virtual const boost::uuids::uuid& Id() const = 0;
    virtual int SoapCode() const;
    // -32000 unless the class says otherwise.
    virtual int JsonCode() const;
    // The HTTP status and its status line; 0 and an empty line when the class has none.
    virtual std::pair<int, StringView> HttpCode() const;
    // The class-specific data. Classes without data write one null element and accept any
    // data back.
    virtual void SerializeData(IObjectWriter& writer) const;
    virtual void DeserializeData(const IObjectReader& reader);
};

// The serialisable warnings: every constructor sets the warning kind.
class BaseSerializableWarning : public BaseSerializableException {
public:
    explicit BaseSerializableWarning(const std::wstring& message);
    BaseSerializableWarning(const std::wstring& message, const std::wstring& user_message);
    BaseSerializableWarning(int code, const std::wstring& message,
                            const std::wstring& user_message);
    BaseSerializableWarning(const std::wstring& message, const std::wstring& user_message,
                            const std::wstring& hint);
    BaseSerializableWarning(int code, const std::wstring& message, const std::wstring& user_message,
                            const std::wstring& hint);
};

// A plain HTTP failure with the reply body, if any. Not serialisable.
class GenericHttpError : public Exception {
public:
    GenericHttpError(int code, const std::wstring& message);
    GenericHttpError(int code, const std::wstring& message, const std::string& reply_body);

    std::vector<TypeIndex> ClassSignature() const override;
    static std::vector<TypeIndex> StaticClassSignature();

    const std::string& ReplyBody() const { return replyBody_; }
    bool HasReplyBody() const { return !replyBody_.empty(); }

private:
    std::string replyBody_;
};

class GenericHttpWarning : public GenericHttpError {
public:
    GenericHttpWarning(int code, const std::wstring& message);
    GenericHttpWarning(int code, const std::wstring& message, const std::string& reply_body);

    std::vector<TypeIndex> ClassSignature() const override;
    static std::vector<TypeIndex> StaticClassSignature();
};

namespace detail {

// Completes an error rebuilt from its serialised form: cause chain, the url suffix
// " при запросе url <url>" (only for a non-empty url), hint, kind and code, then the class's
// own data. True when the data was read; a failure of the class reading is swallowed.
bool SetupSerializableExceptionData(BaseSerializableException& error, const IObjectReader& data,
                                    const std::vector<RpcException::Cause>& causes,
                                    const std::wstring& url, const std::wstring& hint,
                                    Exception::ExceptionType type, int code) noexcept;

// Throws an AbstractError with these parts; the url suffix is attached also for an empty
// url. A null text raises std::logic_error instead.
[[noreturn]] void ThrowAbstractError(const wchar_t* message, const wchar_t* user_message,
                                     const wchar_t* hint,
                                     const std::vector<RpcException::Cause>& causes,
                                     const std::wstring& url, Exception::ExceptionType type,
                                     int code);

// " при запросе url " followed by the url.
std::wstring UrlLogText(const std::wstring& url);

}  // namespace detail
}  // namespace ovra::rpc
