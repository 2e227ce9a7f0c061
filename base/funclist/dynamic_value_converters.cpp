// The converters the base library files in the converter registry while it loads: tables and
// arrays out of dynamic values and back, integer arrays of one width as another, each also
// inside boost::optional, std::unique_ptr and std::shared_ptr, and a data consumer that fills
// an RpcFile. The registration order decides which factory is asked first under a shared
// target type.
#include <boost/optional/optional.hpp>
#include <memory>
#include <utility>

#include "base/funclist/data_consumer.h"
#include "base/funclist/dynamic_converter_registry.h"
#include "base/funclist/file_data_consumer.h"
#include "base/text/destringify.h"
#include "base/text/opt_array.h"
#include "base/values/any_value.h"
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"

namespace ovra {
namespace {

using detail::AbstractDynamicConverter;
using detail::IParam;

template <class T>
T* Source(IParam& param) {
    return static_cast<T*>(param.TryCastTo(TypeIndex(typeid(T))));
}

// The container held by a dynamic value, made unshared; a value of another kind throws
// AnyValueWrongTypeException.
template <class Container>
Container& Ref(AnyValue& value) {
    if constexpr (std::is_same_v<Container, HashTable>)
        return value.ObjectRef();
    else
        return value.ArrayRef();
}

struct OptionalHelper {
    template <class X>
    using Of = boost::optional<X>;
    template <class X>
    static bool Empty(const Of<X>& h) {
        return !h;
    }
    template <class X>
    static void Put(Of<X>& h, X value) {
        h = std::move(value);
    }
    template <class X>
    static void Clear(Of<X>& h) {
        h = boost::none;
    }
};

struct UniquePtrHelper {
    template <class X>
    using Of = std::unique_ptr<X>;
    template <class X>
    static bool Empty(const Of<X>& h) {
        return !h;
    }
    template <class X>
    static void Put(Of<X>& h, X value) {
        h = std::make_unique<X>(std::move(value));
    }
    template <class X>
    static void Clear(Of<X>& h) {
        h.reset();
    }
};

struct SharedPtrHelper {
    template <class X>
    using Of = std::shared_ptr<X>;
    template <class X>
    static bool Empty(const Of<X>& h) {
        return !h;
    }
    template <class X>
    static void Put(Of<X>& h, X value) {
        h = std::make_shared<X>(std::move(value));
    }
    template <class X>
    static void Clear(Of<X>& h) {
        h.reset();
    }
};

// A table or array straight out of the parameter's dynamic value: the method works on the
// parameter's own storage, so nothing is written back.
template <class Container>
class ContainerConverter : public AbstractDynamicConverter {
public:
    void WriteBack(IParam&) override {}
    void* TryConvert(IParam& param, bool forWriting) override {
        AnyValue* value = Source<AnyValue>(param);
        if (!value) return nullptr;
        if (forWriting) *value = Container();
        return &Ref<Container>(*value);
    }
};

using HashTableConverter = ContainerConverter<HashTable>;
using MixedArrayConverter = ContainerConverter<MixedArray>;

// A table or array out of a dynamic value in a holder.
template <class Container, class Helper>
class ContainerWrapperConverter : public AbstractDynamicConverter {
    using Held = typename Helper::template Of<Container>;
    using SourceHolder = typename Helper::template Of<AnyValue>;

public:
    void* TryConvert(IParam& param, bool forWriting) override {
        SourceHolder* source = Source<SourceHolder>(param);
        if (!source) return nullptr;
        if (Helper::Empty(*source)) return &held_;
        if (forWriting) **source = Container();
        Helper::Put(held_, Container(Ref<Container>(**source)));
        return &held_;
    }
    void WriteBack(IParam& param) override {
        SourceHolder* source = Source<SourceHolder>(param);
        if (!source) return;
        if (Helper::Empty(held_)) return Helper::Clear(*source);
        Helper::Put(*source, AnyValue(*held_));
    }

private:
    Held held_;
};

template <class Helper>
using HashTableWrapperConverter = ContainerWrapperConverter<HashTable, Helper>;
template <class Helper>
using MixedArrayWrapperConverter = ContainerWrapperConverter<MixedArray, Helper>;

// A dynamic value made from the parameter's table or array.
template <class Container>
class AnyValueFromContainerConverter : public AbstractDynamicConverter {
public:
    void* TryConvert(IParam& param, bool) override {
        Container* source = Source<Container>(param);
        if (!source) return nullptr;
        value_ = *source;
        return &value_;
    }
    void WriteBack(IParam& param) override {
        Container* source = Source<Container>(param);
        if (!source) return;
        *source = Ref<Container>(value_);
    }

private:
    AnyValue value_;
};

using AnyValueConverter = AnyValueFromContainerConverter<HashTable>;
using AnyValueConverterWithMixedArray = AnyValueFromContainerConverter<MixedArray>;

// A dynamic value in a holder made from the parameter's table or array in a holder.
template <class Container, class Helper>
class AnyValueInHolderConverter : public AbstractDynamicConverter {
    using Held = typename Helper::template Of<AnyValue>;
    using SourceHolder = typename Helper::template Of<Container>;

public:
    void* TryConvert(IParam& param, bool) override {
        SourceHolder* source = Source<SourceHolder>(param);
        if (!source) return nullptr;
        if (Helper::Empty(*source)) return &held_;
        Helper::Put(held_, AnyValue(**source));
        return &held_;
    }
    void WriteBack(IParam& param) override {
        SourceHolder* source = Source<SourceHolder>(param);
        if (!source) return;
        if (Helper::Empty(held_)) return Helper::Clear(*source);
        Helper::Put(*source, Container(Ref<Container>(*held_)));
    }

private:
    Held held_;
};

template <class Helper>
using AnyValueWrapperConverter = AnyValueInHolderConverter<HashTable, Helper>;
template <class Helper>
using AnyValueWrapperConverterWithMixedArray = AnyValueInHolderConverter<MixedArray, Helper>;

// Elementwise, missing elements kept; narrowing checks every value.
template <class From, class To>
void ConvertArray(const OptArray<From>& from, OptArray<To>& to) {
    to.clear();
    to.reserve(from.size());
    for (const auto& element : from) {
        if (!element) {
            to.emplace_back();
        } else {
            to.emplace_back(detail::CheckedNarrow<To>(*element));
        }
    }
}

template <class S, class D>
class ArrayIntConverter : public AbstractDynamicConverter {
public:
    void* TryConvert(IParam& param, bool) override {
        OptArray<S>* source = Source<OptArray<S>>(param);
        if (!source) return nullptr;
        ConvertArray(*source, array_);
        return &array_;
    }
    void WriteBack(IParam& param) override {
        OptArray<S>* source = Source<OptArray<S>>(param);
        if (!source) return;
        ConvertArray(array_, *source);
    }

private:
    OptArray<D> array_;
};

template <class S, class D, class Helper>
class ArrayIntWrapperConverter : public AbstractDynamicConverter {
    using Held = typename Helper::template Of<OptArray<D>>;
    using SourceHolder = typename Helper::template Of<OptArray<S>>;

public:
    void* TryConvert(IParam& param, bool) override {
        SourceHolder* source = Source<SourceHolder>(param);
        if (!source) return nullptr;
        if (Helper::Empty(*source)) return &held_;
        if (Helper::Empty(held_)) Helper::Put(held_, OptArray<D>());
        ConvertArray(**source, *held_);
        return &held_;
    }
    void WriteBack(IParam& param) override {
        SourceHolder* source = Source<SourceHolder>(param);
        if (!source) return;
        if (Helper::Empty(held_)) return Helper::Clear(*source);
        // An array shared through a shared_ptr is refilled in place, so every owner sees it.
        if (Helper::Empty(*source)) Helper::Put(*source, OptArray<S>());
        ConvertArray(*held_, **source);
    }

private:
    Held held_;
};

// Serves parameters that offer the source type.
template <class SourceType, class Converter>
class AnyValueConverterFactoryTmpl : public detail::DynamicConverterFactory {
public:
    std::unique_ptr<AbstractDynamicConverter> CreateConverter(IParam& param) const override {
        if (!param.CanBeCastedTo(TypeIndex(typeid(SourceType)))) return nullptr;
        return std::make_unique<Converter>();
    }
};

// The same for the integer arrays.
template <class SourceType, class Converter>
using ArrayConverterFactory = AnyValueConverterFactoryTmpl<SourceType, Converter>;

template <class Target, class SourceType, class Converter,
          template <class, class> class Factory = AnyValueConverterFactoryTmpl>
void Add() {
    detail::DynamicConverterRegistry::Instance().RegisterConverter(
        TypeIndex(typeid(Target)), std::make_unique<Factory<SourceType, Converter>>());
}

// A table or array of the container out of a dynamic value in each holder, and a dynamic
// value in each holder out of the container.
template <class Container, template <class> class Wrapper>
void AddContainerWrappers() {
    Add<boost::optional<Container>, boost::optional<AnyValue>, Wrapper<OptionalHelper>>();
    Add<std::unique_ptr<Container>, std::unique_ptr<AnyValue>, Wrapper<UniquePtrHelper>>();
    Add<std::shared_ptr<Container>, std::shared_ptr<AnyValue>, Wrapper<SharedPtrHelper>>();
}

template <class Container, template <class> class Wrapper>
void AddAnyValueWrappers() {
    Add<boost::optional<AnyValue>, boost::optional<Container>, Wrapper<OptionalHelper>>();
    Add<std::unique_ptr<AnyValue>, std::unique_ptr<Container>, Wrapper<UniquePtrHelper>>();
    Add<std::shared_ptr<AnyValue>, std::shared_ptr<Container>, Wrapper<SharedPtrHelper>>();
}

// An array of S served as an array of D.
template <class D, class S>
void AddArray() {
    Add<OptArray<D>, OptArray<S>, ArrayIntConverter<S, D>, ArrayConverterFactory>();
}

template <class Helper, class D, class S>
void AddArrayWrapper() {
    Add<typename Helper::template Of<OptArray<D>>, typename Helper::template Of<OptArray<S>>,
        ArrayIntWrapperConverter<S, D, Helper>, ArrayConverterFactory>();
}

// Every width pair, plain or in the holder, in one order: short from int and long, int from
// short and long, long from int and short.
template <class Helper>
void AddArrayWrappers() {
    AddArrayWrapper<Helper, short, int>();
    AddArrayWrapper<Helper, short, long>();
    AddArrayWrapper<Helper, int, short>();
    AddArrayWrapper<Helper, int, long>();
    AddArrayWrapper<Helper, long, int>();
    AddArrayWrapper<Helper, long, short>();
}

// Registered in this order: it decides which factory is asked first under a shared target.
struct LibraryConverters {
    LibraryConverters() {
        Add<HashTable, AnyValue, HashTableConverter>();
        AddContainerWrappers<HashTable, HashTableWrapperConverter>();
        Add<AnyValue, HashTable, AnyValueConverter>();
        AddAnyValueWrappers<HashTable, AnyValueWrapperConverter>();
        Add<MixedArray, AnyValue, MixedArrayConverter>();
        AddContainerWrappers<MixedArray, MixedArrayWrapperConverter>();
        Add<AnyValue, MixedArray, AnyValueConverterWithMixedArray>();
        AddAnyValueWrappers<MixedArray, AnyValueWrapperConverterWithMixedArray>();
        AddArray<short, int>();
        AddArray<short, long>();
        AddArray<int, short>();
        AddArray<int, long>();
        AddArray<long, int>();
        AddArray<long, short>();
        AddArrayWrappers<OptionalHelper>();
        AddArrayWrappers<UniquePtrHelper>();
        AddArrayWrappers<SharedPtrHelper>();
        detail::DynamicConverterRegistry::Instance().RegisterConverter(
            TypeIndex(typeid(IDataConsumer)), detail::MakeDataConsumerConverterFactory());
    }
} libraryConverters;

}  // namespace
}  // namespace ovra
