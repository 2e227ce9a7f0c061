// The interfaces through which the method registry, the providers of methods and the
// transport that answers a call meet: a source resolves a method name and argument count to
// a caller; the caller makes a serializer per call attempt, which decodes the arguments into
// parameter objects and writes the result through the transport's return writer.
//
//   using ovra::detail::IParam;
//   void CallMethod(const ovra::IFuncSource& source, const ovra::ArrayView<IParam*>& params,
//                   IParam* result) {
//       ovra::IFuncSource::FuncInfo info;
//       if (source.GetFuncCaller(L"Obj.Method", 2, info)) info.caller->Call(params, result);
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/http/method_transaction.h"
#include "base/text/array_view.h"
#include "base/text/string_view.h"

namespace ovra {

class IContext;
class IObjectReader;
class IObjectWriter;

namespace detail {
class IParam;
}

// The transport's writer of one call's result.
class IReturnWriter {
public:
    virtual ~IReturnWriter();
    // The writer that receives the result value.
    virtual IObjectWriter& Writer() = 0;
    virtual void BeginResult() = 0;
    virtual void EndResult() = 0;
    virtual void _VtblAnchor() const;
};

// Implemented by the transport that received a request.
class IResponseHandler {
public:
    virtual ~IResponseHandler();
    virtual IReturnWriter* ReturnWriter() = 0;
    // True once the transport has answered by itself; the result is then not written.
    virtual bool ResultSent() const = 0;
    virtual void _VtblAnchor() const;
};

// Runs one method. Owners hold callers through std::shared_ptr made for the concrete class,
// so the destructor is not virtual and not public.
class IFuncCaller {
public:
    // One call attempt: the decoded arguments, the result parameter and its serialization.
    class ISerializer {
    public:
        explicit ISerializer(IResponseHandler* handler) : handler_(handler) {}
        virtual ~ISerializer();
        virtual detail::IParam* Result() = 0;
        // Decodes the request's arguments; the parameters stay owned by the serializer.
        virtual ArrayView<detail::IParam*> Parameters(const IObjectReader& reader) = 0;
        // Does nothing when the handler has already answered; else writes the result between
        // the return writer's BeginResult and EndResult.
        virtual void SerializeResult();
        virtual void SerializeResult(IReturnWriter& out) = 0;
        virtual void _VtblAnchor() const;

    protected:
        IResponseHandler* handler_;
    };

    virtual std::unique_ptr<ISerializer> CreateSerializer(IResponseHandler* handler) = 0;
    // Runs the method with the parameters; the result parameter receives its result.
    virtual void CallImpl(IContext& context, const ArrayView<detail::IParam*>& params,
                          detail::IParam* result) = 0;
    virtual void _VtblAnchor() const;

    // CallImpl with the session's current context.
    void Call(const ArrayView<detail::IParam*>& params, detail::IParam* result) const;

protected:
    IFuncCaller() = default;
    IFuncCaller(const IFuncCaller&) = default;
    IFuncCaller& operator=(const IFuncCaller&) = default;
    ~IFuncCaller() = default;
};

// Resolves methods by name and exact argument count.
class IFuncSource {
public:
    struct FuncInfo {
        std::shared_ptr<IFuncCaller> caller;
        std::wstring name;
        MethodTransaction transaction{};
        bool confidential = false;
        bool transactionFlag = false;
    };

    virtual ~IFuncSource();
    // True, with info filled, when the source provides the method with exactly this count.
    virtual bool GetFuncCaller(const StringView& name, uint64_t argCount, FuncInfo& info) const = 0;
};

}  // namespace ovra
