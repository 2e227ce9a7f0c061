// Helpers shared by the method registry's tests and benchmark: object trees of plain values,
// a writer that records what it is given, a simple parameter over a value, typed access to
// parameters, a caller built from a function, a source of such callers, and a trigger that
// records its calls.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/funclist/callers.h"
#include "base/funclist/native_call.h"
#include "base/funclist/param.h"
#include "base/funclist/param_casts.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/values/rpc_file.h"

namespace ovra::funclist_test {

// One integer node, or null.
class ScalarReader : public EmptyObjectReader {
public:
    // An empty optional makes the null node: Type reports Null and the reads overridden here
    // throw.
    explicit ScalarReader(boost::optional<long> value) : value_(value) {}
    int Type() const override { return value_ ? Scalar : Null; }
    void Read(long& value) const override { value = Checked(); }
    // A negative value wraps around instead of failing: -1 becomes the largest unsigned long.
    void Read(unsigned long& value) const override {
        value = static_cast<unsigned long>(Checked());
    }
    void Read(double& value) const override { value = static_cast<double>(Checked()); }
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<ScalarReader>(value_);
    }

private:
    // The one null check behind the three Read overloads, so a null is never read as 0.
    long Checked() const {
        if (!value_) throw Exception(L"null read");
        return *value_;
    }
    boost::optional<long> value_;
};

// A floating-point node.
class DoubleReader : public EmptyObjectReader {
public:
    // Only the double overload of Read is overridden; other reads get whatever EmptyObjectReader
    // does.
    explicit DoubleReader(double value) : value_(value) {}
    int Type() const override { return Scalar; }
    void Read(double& value) const override { value = value_; }
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<DoubleReader>(value_);
    }

private:
    double value_;
};

// An array of integers: the arguments of a call.
class IntArrayReader : public EmptyObjectReader {
public:
    // Loops over the member values_, not the parameter, which has already been moved from. Each
    // value becomes one ScalarReader, so both vectors keep the same length and order.
    explicit IntArrayReader(std::vector<long> values) : values_(std::move(values)) {
        for (long v : values_) items_.emplace_back(v);
    }
    int Type() const override { return Array; }
    int ProtocolVersion() const override { return 1; }
    unsigned long NumberOfChildItems() const override { return values_.size(); }
    // Hands out references to the stored items, first to last. They belong to this reader, so a
    // callback that wants to keep one must clone it.
    void DoIterateArray(const ItemFunction& function) const override {
        for (const ScalarReader& item : items_) function(item);
    }
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<IntArrayReader>(values_);
    }

private:
    std::vector<long> values_;
    std::vector<ScalarReader> items_;
};

// Records each element as text: "1", "u7", "s:text", "f:1.5", "d:2.5", "null", "file", ...
class RecordingWriter : public IObjectWriter {
public:
    // Public so that a test can compare the whole sequence. TestReturnWriter adds its own marks to
    // the same list.
    std::vector<std::wstring> items;

    // Signed integers carry no prefix and unsigned ones get "u", so 7 and u7 show which overload
    // was chosen.
    void WriteElem(long value) override { items.push_back(std::to_wstring(value)); }
    void WriteElem(unsigned long value) override { items.push_back(L"u" + std::to_wstring(value)); }
    void WriteElem(const StringView& value) override { items.push_back(L"s:" + value.to_string()); }
    // The "a:" prefix keeps text written as is apart from ordinary text, which gets "s:".
    void WriteElemAsIs(const StringView& value) override {
        items.push_back(L"a:" + value.to_string());
    }
    void WriteElem(bool value) override { items.push_back(value ? L"true" : L"false"); }
    // The second argument is ignored here and for double, so the recorded text doesn't show the
    // precision asked for.
    void WriteElem(float value, unsigned int) override { items.push_back(L"f:" + Text(value)); }
    void WriteElem(double value, unsigned int) override { items.push_back(L"d:" + Text(value)); }
    void WriteElem(const RpcFile&) override { items.push_back(L"file"); }
    void WriteNullElem() override { items.push_back(L"null"); }
    // Only the fact is recorded; the stream is not read.
    void WriteElem(const std::istream&) override { items.push_back(L"stream"); }
    void BeginWriteObject() override { items.push_back(L"{"); }
    void EndWriteObject() override { items.push_back(L"}"); }
    // The name is recorded on opening and nothing on closing. An object with x equal to 1 gives
    // "{", ".x", "1", "}".
    void BeginWriteObjectElem(const StringView& name) override {
        items.push_back(L"." + name.to_string());
    }
    void EndWriteObjectElem(const StringView&) override {}
    void BeginWriteArray() override { items.push_back(L"["); }
    void EndWriteArray() override { items.push_back(L"]"); }
    int ProtocolVersion() const override { return 1; }
    using IObjectWriter::WriteElem;

private:
    template <class F>
    static std::wstring Text(F value) {
        // Default stream formatting keeps six significant digits: 2.5 stays "2.5", while 1234567.0
        // becomes "1.23457e+06".
        std::wostringstream out;
        out << value;
        return out.str();
    }
};

// A parameter over a value of its own, offered only as exactly T.
template <class T>
class ValueParam : public detail::IParam {
public:
    explicit ValueParam(T initial = T()) : value(std::move(initial)) {}

    // Reads only when T is long; for other types the value stays as it was and no error is raised.
    // The field type is ignored.
    void ReadValue(const IObjectReader& reader, FieldType) override {
        if constexpr (std::is_same_v<T, long>) reader.Read(value);
    }
    // The choice is made at compile time, but an unsupported T fails only when written. ValueParam
    // can therefore be instantiated for types that have no writer overload.
    void WriteValue(IObjectWriter& writer, const IFldFormat*) const override {
        if constexpr (std::is_same_v<T, long>) {
            writer.WriteElem(value);
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            writer.WriteElem(StringView(value.data(), value.size()));
        } else {
            throw Exception(L"not writable");
        }
    }
    // The same answer for every T, so it says nothing about the value's real type.
    FieldType Type() const override { return ftPOINTER; }
    bool CanBeCastedTo(const TypeIndex& type) const override { return type == typeid(T); }
    // Counts refused requests too. The address points into this object: writing through it changes
    // value, and it must not be used after the parameter is gone.
    void* TryCastTo(const TypeIndex& type) override {
        ++casts;
        return type == typeid(T) ? &value : nullptr;
    }
    // Only counts the request; value is left alone.
    void DoRestore() override { ++restores; }

    T value;
    int casts = 0;
    int restores = 0;
};

// The address the parameter hands out as exactly U (null when not offered).
template <class U>
U* As(detail::IParam& param) {
    // The cast back from void* is sound because the address was requested for the same U. On a
    // ValueParam each use raises casts by one.
    return static_cast<U*>(param.TryCastTo(TypeIndex(typeid(U))));
}

// Calls f.template operator()<T>() for each type T of the tuple, in order.
template <class Tuple, class F>
void ForEachType(F&& f) {
    // The tuple's values serve only to carry their types, so each type must be default
    // constructible and copyable. The comma fold runs left to right: for a tuple of int and long,
    // f is called for int, then for long. An empty tuple makes no calls.
    std::apply([&](auto... sample) { (f.template operator()<decltype(sample)>(), ...); }, Tuple{});
}

// The message of a typed parameter whose value does not fit the asked type.
inline std::wstring RangeError(const std::type_info& source, const std::type_info& target) {
    // The source type is named first and the target second; swapping the arguments gives a
    // different message.
    return L"Ошибка инициализации значения параметра. Значение параметра типа \"" +
           detail::NativeTypeName(source) + L"\" выходит за пределы допустимых значений типа \"" +
           detail::NativeTypeName(target) + L"\"!!!";
}

using Body = std::function<void(IContext&, const ArrayView<detail::IParam*>&, detail::IParam*)>;

// Decodes each array item into a ValueParam<long>; the result is a ValueParam<long>.
class ValueSerializer : public IFuncCaller::ISerializer {
public:
    explicit ValueSerializer(IResponseHandler* handler) : ISerializer(handler) {}
    detail::IParam* Result() override { return &result_; }
    // Appends to the members without clearing them, so it is meant for one call per serializer; a
    // second would return the earlier parameters as well.
    ArrayView<detail::IParam*> Parameters(const IObjectReader& reader) override {
        reader.IterateArray([&](const IObjectReader& item) {
            // Each parameter is allocated separately, so the pointers stay valid when owned_
            // grows.
            owned_.push_back(std::make_unique<ValueParam<long>>());
            owned_.back()->ReadValue(item, ftINT64);
            pointers_.push_back(owned_.back().get());
        });
        // Built only after the loop, because adding to pointers_ may move its storage. The view
        // refers to that member, so the serializer must outlive it.
        return ArrayView<detail::IParam*>(pointers_.data(), pointers_.size());
    }
    // Writes the value alone, without BeginResult or EndResult, so any marks around it have to
    // come from the caller.
    void SerializeResult(IReturnWriter& out) override { result_.WriteValue(out.Writer(), nullptr); }
    using ISerializer::SerializeResult;

private:
    ValueParam<long> result_;
    std::vector<std::unique_ptr<ValueParam<long>>> owned_;
    std::vector<detail::IParam*> pointers_;
};

// A caller that runs a function; counts serializers and calls.
class FunctionCaller final : public IFuncCaller {
public:
    explicit FunctionCaller(Body body) : body_(std::move(body)) {}
    std::unique_ptr<ISerializer> CreateSerializer(IResponseHandler* handler) override {
        ++serializers;
        return std::make_unique<ValueSerializer>(handler);
    }
    // Counts before running the body, so a call whose body throws is counted too.
    void CallImpl(IContext& context, const ArrayView<detail::IParam*>& params,
                  detail::IParam* result) override {
        ++calls;
        body_(context, params, result);
    }

    // Atomic, so calls from several threads are counted without loss.
    std::atomic<int> serializers{0};
    std::atomic<int> calls{0};

private:
    Body body_;
};

// The value of a ValueParam<long> behind a parameter pointer.
inline long& LongOf(detail::IParam* param) { return static_cast<ValueParam<long>*>(param)->value; }

// A source of fixed methods, counting how often it is asked.
class MapSource : public IFuncSource {
public:
    // The key is the name with the argument count, so one name can have separate methods for 1 and
    // 2 arguments; adding the same pair again replaces the entry. An empty reported name means the
    // method reports the name it was added under.
    void Add(const std::wstring& name, uint64_t count, std::shared_ptr<IFuncCaller> caller,
             std::wstring reported = L"", bool confidential = false,
             MethodTransaction transaction = {}) {
        IFuncSource::FuncInfo info;
        info.caller = std::move(caller);
        info.name = reported.empty() ? name : reported;
        info.confidential = confidential;
        info.transaction = transaction;
        std::lock_guard lock(mutex_);
        methods_[{name, count}] = info;
    }
    // A miss is counted as well and leaves info untouched. On a hit info receives a copy made
    // under the lock, sharing the caller with the stored entry.
    bool GetFuncCaller(const StringView& name, uint64_t count, FuncInfo& info) const override {
        ++asked;
        std::lock_guard lock(mutex_);
        auto it = methods_.find({name.to_string(), count});
        if (it == methods_.end()) return false;
        info = it->second;
        return true;
    }

    // Mutable because the lookup that counts is const, and atomic because it is raised before the
    // lock is taken.
    mutable std::atomic<int> asked{0};

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::wstring, uint64_t>, FuncInfo> methods_;
};

// Answers every method with one caller: for filling the cache.
class AnySource : public IFuncSource {
public:
    explicit AnySource(std::shared_ptr<IFuncCaller> caller) : caller_(std::move(caller)) {}
    // Never misses and ignores the argument count. It sets only the caller and the name; the other
    // fields of info keep what they held.
    bool GetFuncCaller(const StringView& name, uint64_t, FuncInfo& info) const override {
        ++asked;
        info.caller = caller_;
        info.name = name.to_string();
        return true;
    }
    // A plain int, unlike the counter in MapSource, so lookups must not run concurrently.
    mutable int asked = 0;

private:
    std::shared_ptr<IFuncCaller> caller_;
};

using Journal = std::vector<std::wstring>;

// Records its name in the journal and answers as told.
class JournalTrigger : public ITrigger {
public:
    // The journal is held by reference and must outlive the trigger. Triggers sharing one journal
    // leave their names in the order they were called.
    JournalTrigger(std::wstring name, Journal& journal, bool answer = true)
        : name_(std::move(name)), journal_(journal), answer_(answer) {}

protected:
    const std::wstring& NameImpl() const override { return name_; }
    bool CallImpl(IContext&) const override {
        // Recorded before answering, so a trigger that answers false still appears in the journal.
        journal_.push_back(name_);
        return answer_;
    }

private:
    std::wstring name_;
    Journal& journal_;
    bool answer_;
};

// Marks the bounds of a result in the same list as its contents: a result of 6 written between the
// two calls gives "<", "6", ">".
class TestReturnWriter : public IReturnWriter {
public:
    IObjectWriter& Writer() override { return writer; }
    void BeginResult() override { writer.items.push_back(L"<"); }
    void EndResult() override { writer.items.push_back(L">"); }
    RecordingWriter writer;
};

// Owns the writer it hands out, so the recorded items can be read from out after a call. Writing a
// result doesn't change sent; a test sets it to pretend that a result has already gone out.
class TestResponseHandler : public IResponseHandler {
public:
    IReturnWriter* ReturnWriter() override { return &out; }
    bool ResultSent() const override { return sent; }
    TestReturnWriter out;
    bool sent = false;
};

}  // namespace ovra::funclist_test
