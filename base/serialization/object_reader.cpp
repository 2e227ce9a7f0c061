/*
 * Supplies the default behaviour of the reader interface, built on the few operations an
 * implementation must provide, and a base reader that refuses most of them. The defaults look at
 * Type() first and then dispatch to object or array iteration, so an implementation's Type() must
 * agree with the iteration it supports.
 */
#include "base/serialization/object_reader.h"

#include "base/text/error_log.h"

namespace ovra {

IObjectReader::~IObjectReader() = default;

int IObjectReader::ScalarType() const { return NoScalar; }

// Counts by visiting the children, so the cost grows with their number. A scalar or null gives 0
// instead of the exception that DoIterateAll throws.
unsigned long IObjectReader::NumberOfChildItems() const {
    unsigned long count = 0;
    switch (Type()) {
        case Array:
            IterateArray([&](const IObjectReader&) { ++count; });
            break;
        case Object:
            IterateObject([&](const StringView&, const IObjectReader&) { ++count; });
            break;
        default:
            break;
    }
    return count;
}

void IObjectReader::DoIterateAll(const ChildFunction& function) const {
    switch (Type()) {
        case Object:
            IterateObject([&](const StringView& name, const IObjectReader& member) {
                function(boost::optional<StringView>(name), member);
            });
            return;
        case Array:
            IterateArray(
                [&](const IObjectReader& item) { function(boost::optional<StringView>(), item); });
            return;
        default:
            throw Exception(L"The value is neither an object nor an array.");
    }
}

ICustomReaderBase* IObjectReader::DoTryGetCustomReader(const TypeIndex&) const { return nullptr; }

// Copies the context here so that DoGetMember implementations need not do it; a member taken
// through DoGetMember directly gets no context from this step. A null reader is passed on
// unchanged.
std::unique_ptr<IObjectReader> IObjectReader::operator[](const StringView& name) const {
    std::unique_ptr<IObjectReader> member = DoGetMember(name);
    if (member) member->context_ = context_;
    return member;
}

// Being a scalar, this reader counts 0 children and makes DoIterateAll throw its own "neither an
// object nor an array" error. A derived class that answers Object or Array must also override the
// matching iteration, or both end in "not implemented".
int EmptyObjectReader::Type() const { return Scalar; }

void EmptyObjectReader::Read(std::wstring&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::Read");
}
void EmptyObjectReader::Read(long&) const { ThrowNotImplementedError(L"EmptyObjectReader::Read"); }
void EmptyObjectReader::Read(unsigned long&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::Read");
}
void EmptyObjectReader::Read(double&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::Read");
}
void EmptyObjectReader::Read(bool&) const { ThrowNotImplementedError(L"EmptyObjectReader::Read"); }
void EmptyObjectReader::Read(std::ostream&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::Read");
}
void EmptyObjectReader::Read(RpcFile&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::Read");
}
void EmptyObjectReader::ReadString(std::wstring&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::Read");
}

// The probes answer false instead of throwing, so callers can test for optional parts before
// reading them.
bool EmptyObjectReader::HasMember(const StringView&) const { return false; }
bool EmptyObjectReader::HasChildItem(unsigned long) const { return false; }
int EmptyObjectReader::ProtocolVersion() const { return 0; }

void EmptyObjectReader::DoIterateObject(const MemberFunction&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::DoIterateObject");
}
void EmptyObjectReader::DoIterateArray(const ItemFunction&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::DoIterateArray");
}
void EmptyObjectReader::DoApplyTo(const StringView&, const ItemFunction&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::DoApplyTo");
}
void EmptyObjectReader::DoApplyTo(unsigned long, const ItemFunction&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::DoApplyTo");
}
// Needs no return statement because the helper is declared noreturn.
std::unique_ptr<IObjectReader> EmptyObjectReader::DoGetMember(const StringView&) const {
    ThrowNotImplementedError(L"EmptyObjectReader::operator[]");
}

void EmptyObjectReader::ThrowNotImplementedError(const StringView& function) {
    detail::ThrowInternalErrorFormat(L"Function %1% not implemented", function);
}

}  // namespace ovra
