/*
 * Keeps one process-wide map from class id to the generator that can rebuild that error, and turns
 * a transported error back into a C++ throw. Registration fills the map; GenerateException looks
 * the id up and hands over to the generator found, or builds an AbstractError itself when the id
 * is unknown. The ExceptionList object holds no state of its own: its methods work on the map
 * returned by Generators().
 */
#include "rpc/exception_list.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "rpc/rpc_errors.h"

namespace ovra::rpc {

namespace {

using GeneratorMap = std::map<boost::uuids::uuid, std::shared_ptr<ISerializableExceptionGenerator>>;

// Made on first use (at load) and destroyed at exit after the unregistrations of the load
// routine, which began after it was made.
GeneratorMap& Generators() {
    static GeneratorMap generators;
    return generators;
}

}  // namespace

ISerializableExceptionGenerator::~ISerializableExceptionGenerator() = default;

ExceptionList& ExceptionList::Instance() {
    static ExceptionList instance;
    return instance;
}

void ExceptionList::Register(const boost::uuids::uuid& id,
                             ISerializableExceptionGenerator* generator) {
    // Owned before the map is touched, so the generator is freed if inserting the entry throws.
    std::shared_ptr<ISerializableExceptionGenerator> owner(generator);
    Generators()[id] = std::move(owner);
}

void ExceptionList::Unregister(const boost::uuids::uuid& id) { Generators().erase(id); }

bool ExceptionList::Registered(const boost::uuids::uuid& id) const {
    return Generators().count(id) != 0;
}

void ExceptionList::GenerateException(const boost::uuids::uuid& id, const wchar_t* message,
                                      const wchar_t* user_message, const IObjectReader& data,
                                      const std::vector<RpcException::Cause>& causes,
                                      const std::wstring& url, Exception::ExceptionType type,
                                      int code, const wchar_t* hint) const {
    const GeneratorMap& generators = Generators();
    const auto found = generators.find(id);
    // Generate does not return, so the lines below run for an unknown id only.
    if (found != generators.end())
        found->second->Generate(message, user_message, hint, data, causes, url, type, code);
    if (!message || !user_message || !hint)
        throw std::logic_error("basic_string: construction from null is not valid");
    AbstractError error(code, message, user_message, hint);
    error.SetCauseChain(causes);
    error.AttachErrorInfo(std::make_shared<AuxillaryLogData>(detail::UrlLogText(url)));
    error.SetExceptionType(type);
    // Without this the error would report AbstractError's own class id, and the id that had no
    // generator would be lost.
    error.SetOriginalId(id);
    throw error;
}

}  // namespace ovra::rpc
