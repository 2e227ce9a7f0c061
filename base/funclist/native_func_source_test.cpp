/*
 * Checks the native method table directly, through its proxy and through a FuncList registry that
 * caches callers. A registerer in an inner block plays the part of a loaded module, and the end of
 * the block is its unloading. The tests compare what a caller does before and after that point: it
 * returns the sum, refuses with the unload message, or is no longer found. The last test runs
 * these steps against several calling threads. As the table is shared by the whole process,
 * entries must be gone when a test ends.
 */
#include "base/funclist/native_func_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/config/config_test_support.h"
#include "base/files/test_temp_folder.h"
#include "base/funclist/func_list.h"
#include "base/funclist/funclist_test_support.h"
#include "base/http/context.h"
#include "base/log/log_level.h"

namespace ovra {
namespace {

using namespace funclist_test;

// A module's native method: the sum of its integer arguments, tagged with an offset so that
// tests can tell two registrations apart.
class NativeSum : public INativeFuncCaller {
public:
    explicit NativeSum(long offset = 0) : offset_(offset) {}
    std::unique_ptr<ISerializer> CreateSerializer(IResponseHandler* handler) override {
        return std::make_unique<ValueSerializer>(handler);
    }
    void CallImpl(IContext&, const ArrayView<detail::IParam*>& params,
                  detail::IParam* result) override {
        long sum = offset_;
        for (detail::IParam* p : params) sum += LongOf(p);
        LongOf(result) = sum;
    }
    // Differs from the base class's 1, so a test can tell that the guard passed the question on to
    // this object.
    uint64_t RegistrationCount() const override { return 77; }

private:
    long offset_;
};

const std::wstring kUnloaded =
    L"Работа с методом %1% невозможна, так как модуль, содержащий его реализацию, был выгружен "
    L"из памяти процесса";

// Fills the three characters of the placeholder with the method name, which gives the exact text
// that the guard's error carries.
std::wstring UnloadedText(const std::wstring& name) {
    std::wstring text = kUnloaded;
    return text.replace(text.find(L"%1%"), 3, name);
}

bool Known(const wchar_t* name, uint64_t count) {
    IFuncSource::FuncInfo info;
    return NativeFuncSource::Instance().GetFuncCaller(name, count, info);
}

// Method names are process-wide: each test uses names of its own.
TEST(NativeFuncSource, KeysAreExactNameAndCount) {
    // Declared before the registerers and so destroyed after them, as the table holds only a
    // reference to it.
    NativeSum sum;
    NativeFuncRegisterer two(L"Keys.Foo", 2, sum);
    NativeFuncRegisterer three(L"Keys.Foo", 3, sum);
    // An empty name registers nothing, which is why the last case below expects it to be unknown.
    NativeFuncRegisterer empty(L"", 0, sum);
    struct Case {
        const wchar_t* name;
        uint64_t count;
        bool known;
    };
    // The misses differ from a registered key in one respect each: the count, the letter case or a
    // missing last letter.
    for (const Case& c :
         {Case{L"Keys.Foo", 2, true}, Case{L"Keys.Foo", 3, true}, Case{L"Keys.Foo", 1, false},
          Case{L"keys.foo", 2, false}, Case{L"Keys.Fo", 2, false}, Case{L"", 0, false}}) {
        EXPECT_EQ(Known(c.name, c.count), c.known) << c.name << "/" << c.count;
        IFuncSource::FuncInfo viaProxy;
        EXPECT_EQ(NativeFuncSourceProxy().GetFuncCaller(c.name, c.count, viaProxy), c.known);
    }
    IFuncSource::FuncInfo info;
    ASSERT_TRUE(NativeFuncSource::Instance().GetFuncCaller(L"Keys.Foo", 2, info));
    EXPECT_EQ(info.name, L"Keys.Foo");
    EXPECT_FALSE(info.confidential);
    EXPECT_EQ(static_cast<int>(info.transaction), 0);
    // A failed lookup must not touch the caller's info, so a name set beforehand has to survive
    // it.
    IFuncSource::FuncInfo untouched;
    untouched.name = L"kept";
    EXPECT_FALSE(NativeFuncSource::Instance().GetFuncCaller(L"Keys.Foo", 9, untouched));
    EXPECT_EQ(untouched.name, L"kept");
}

TEST(NativeFuncSource, RemovalAnswersWhetherARegistrationWentAway) {
    NativeSum sum;
    NativeFuncSource& table = NativeFuncSource::Instance();
    EXPECT_FALSE(table.Remove(L"Removal.Never", 1));
    EXPECT_FALSE(table.Remove(L"", 0));
    // Inserted without a registerer, so the test must remove the entry itself; the second removal
    // finds nothing and answers false.
    table.Insert(L"Removal.Once", 1, sum);
    EXPECT_TRUE(table.Remove(L"Removal.Once", 1));
    EXPECT_FALSE(table.Remove(L"Removal.Once", 1));
    EXPECT_FALSE(Known(L"Removal.Once", 1));
}

TEST(NativeFuncSource, ReRegistrationReplacesAndIsLoggedAtTheExtendedLevel) {
    NativeSum first(100), second(200);
    for (const wchar_t* level : {L"стандартный", L"расширенный"}) {
        testing::ResetStore();
        testing::SetLogLevel(level);
        // The capture must exist before the second registration, since the message is logged
        // inside Insert.
        testing::LogCapture capture;
        NativeFuncRegisterer a(L"Overload.Foo", 2, first);
        // At the end of each round b is destroyed first and removes the shared entry, and a then
        // finds none. The next round therefore starts with an empty slot, and only its second
        // registration counts as an overload.
        NativeFuncRegisterer b(L"Overload.Foo", 2, second);
        const bool extended = std::wstring(level) == L"расширенный";
        EXPECT_EQ(capture.Contains(L"A function Overload.Foo with 2 arguments was overloaded"),
                  extended)
            << level;
        IFuncSource::FuncInfo info;
        ASSERT_TRUE(NativeFuncSource::Instance().GetFuncCaller(L"Overload.Foo", 2, info));
        ValueParam<long> result;
        info.caller->CallImpl(*IContext::CreateEmptyContext(), {}, &result);
        // With no arguments the sum is the bare offset: 200 comes from the second registration,
        // while 100 would mean that the first was still in place.
        EXPECT_EQ(result.value, 200);
    }
    testing::ResetStore();
}

TEST(NativeFuncSource, CallersOfAnUnloadedModuleRefuseToRun) {
    NativeSum sum;
    // Declared outside the block so that the looked-up caller outlives the registration.
    IFuncSource::FuncInfo info;
    {
        NativeFuncRegisterer reg(L"Unload.Foo", 0, sum);
        ASSERT_TRUE(NativeFuncSource::Instance().GetFuncCaller(L"Unload.Foo", 0, info));
        ValueParam<long> result;
        info.caller->CallImpl(*IContext::CreateEmptyContext(), {}, &result);
        EXPECT_NE(info.caller->CreateSerializer(nullptr), nullptr);
    }
    auto context = IContext::CreateEmptyContext();
    ValueParam<long> result;
    // Both ways into the method, running it and making its serializer, must refuse with the same
    // text.
    EXPECT_EQ(test::ThrownMessage([&] { info.caller->CallImpl(*context, {}, &result); }),
              UnloadedText(L"Unload.Foo"));
    EXPECT_EQ(test::ThrownMessage([&] { info.caller->CreateSerializer(nullptr); }),
              UnloadedText(L"Unload.Foo"));
    // The module's own hooks still reach it.
    EXPECT_EQ(static_cast<INativeFuncCaller&>(*info.caller).RegistrationCount(), 77u);
}

TEST(NativeFuncSource, ARegistryKeepsRefusingACachedMethodOfAnUnloadedModule) {
    NativeSum sum;
    FuncList registry;
    registry.AddFuncSource(L"native", std::make_shared<NativeFuncSourceProxy>());
    auto context = IContext::CreateEmptyContext();
    // Makes a new handler and reader for each call, so the returned items belong to that call
    // alone.
    auto call = [&] {
        TestResponseHandler handler;
        IntArrayReader reader({1, 2, 3});
        registry.CallFunc(handler, L"Cached.Sum", reader, *context);
        return handler.out.writer.items;
    };
    {
        NativeFuncRegisterer reg(L"Cached.Sum", 3, sum);
        // The arguments 1, 2 and 3 with offset 0 give 6, written between the items that open and
        // close the result.
        EXPECT_EQ(call(), (std::vector<std::wstring>{L"<", L"6", L">"}));
    }
    // The registry still holds the caller from the first call, so the guard answers with the
    // unload message. Once ClearCallers drops it, the registry asks its source again and finds no
    // method.
    EXPECT_EQ(test::ThrownMessage(call), UnloadedText(L"Cached.Sum"));
    registry.ClearCallers();
    EXPECT_THROW(call(), FuncList::MethodNotFoundException);
}

TEST(NativeFuncSource, CallsRaceSafelyWithAModuleLoadingAndUnloading) {
    // Outlives the threads, which are joined below, so a call that passed the guard's check just
    // before a removal still has its object.
    NativeSum sum;
    FuncList registry;
    registry.AddFuncSource(L"native", std::make_shared<NativeFuncSourceProxy>());
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};

    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            auto context = IContext::CreateEmptyContext();
            while (!stop) {
                try {
                    TestResponseHandler handler;
                    IntArrayReader reader({1, 2, 3});
                    registry.CallFunc(handler, L"Race.Sum", reader, *context);
                    if (handler.out.writer.items != std::vector<std::wstring>{L"<", L"6", L">"})
                        ++unexpected;
                    // Takes the second route, with ready parameter objects instead of a reader,
                    // and expects the same sum of 6.
                    ValueParam<long> a(1), b(2), c(3), result;
                    detail::IParam* params[] = {&a, &b, &c};
                    registry.Invoke(L"Race.Sum", *context, &result,
                                    ArrayView<detail::IParam*>(params, 3));
                    if (result.value != 6) ++unexpected;
                } catch (const FuncList::MethodNotFoundException&) {
                } catch (const Exception& e) {
                    // A refusal is a legitimate outcome here, as is a method not found, but an
                    // error with another text is counted.
                    if (e.ErrorMessage() != UnloadedText(L"Race.Sum")) ++unexpected;
                } catch (...) {
                    // An exception that left the thread function would end the process, so the
                    // rest is caught and counted.
                    ++unexpected;
                }
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        NativeFuncRegisterer reg(L"Race.Sum", 3, sum);
        // Forget callers of earlier registrations, as a reloading module's host does.
        registry.ClearCallers();
        std::this_thread::yield();
    }
    // Must precede the joins, because the threads loop until they see it. The counter is read
    // after the joins, when it can no longer change.
    stop = true;
    for (auto& t : callers) t.join();
    EXPECT_EQ(unexpected, 0);
}

}  // namespace
}  // namespace ovra
