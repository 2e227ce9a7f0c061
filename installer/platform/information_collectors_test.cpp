#include "installer/platform/information_collectors.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>

#include "installer/app/log_capture.h"
#include "installer/app/test_files.h"
#include "installer/platform/test_support.h"

namespace ovra::zenkard::informers {
namespace {

using testing::ListeningSocket;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::XvfbServer;

// What lshw prints for two adapters, the second one in a Russian locale.
const char kLshwOutput[] =
    "  *-display\n"
    "       description: VGA compatible controller\n"
    "       product: UHD Graphics 620\n"
    "       vendor: Intel Corporation\n"
    "       physical id: 2\n"
    "       logical name: /dev/fb0\n"
    "       configuration: depth=32 driver=i915 latency=0\n"
    "       resources: irq:131 memory:eb000000-ebffffff ioport:e000(size=64)\n"
    "  *-display\n"
    "       описание: 3D controller\n"
    "       продукт: GP108M [GeForce MX150]\n"
    "       производитель: NVIDIA Corporation\n"
    "       ресурсы: IRQ:132 memory:ec000000-ecffffff\n";

void AddLshw(testing::FakePrograms& fakes, const std::string& output) {
    fakes.Add("lshw", "[ \"$1 $2\" = \"-C display\" ] || exit 3\ncat <<'END_OF_OUTPUT'\n" + output +
                          "END_OF_OUTPUT\n");
}

TEST(GpuInfoTest, CommandTextIsFixed) {
    const std::wstring& command = GpuInfoCommand();
    EXPECT_EQ(command.size(), 365u);
    EXPECT_EQ(command.substr(0, 40), L"lshw -C display 2>/dev/null | awk '{gsub");
    EXPECT_NE(command.find(L"\n                      awk '/GPU|device|vendor|memory/'"),
              std::wstring::npos);
}

TEST(GpuInfoTest, ParsesMarkerLines) {
    const std::vector<GPUProperties> gpus = ParseGpuInfo(
        "device name=before any adapter\n"
        "GPU device № info\n"
        "       device name=UHD Graphics 620\n"
        "       vendor name=Intel Corporation\n"
        "       memory info= memory:eb000000-ebffffff\n"
        "GPU device № info:1\n"
        "       vendor name=Advanced Micro Devices, Inc. [AMD/ATI]\n"
        "       device name=Ellesmere = RX 580\n");
    ASSERT_EQ(gpus.size(), 2u);
    EXPECT_EQ(gpus[0].deviceName, L"UHD Graphics 620");
    EXPECT_EQ(gpus[0].vendor, 0);
    EXPECT_EQ(gpus[1].deviceName, L"Ellesmere = RX 580") << "the value is after the first '='";
    EXPECT_EQ(gpus[1].vendor, 1);
    EXPECT_EQ(gpus[1].memorySize, 0u);
    EXPECT_TRUE(ParseGpuInfo("").empty());
}

// The whole path: sh, the fake lshw, awk and the parser.
TEST(GpuInfoTest, CollectorReadsTheAdaptersThatLshwLists) {
    testing::FakePrograms fakes;
    AddLshw(fakes, kLshwOutput);
    const std::unique_ptr<InfoData> data = GPUInformationCollector().Collect();
    const auto* gpu = dynamic_cast<const GPUInfoData*>(data.get());
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->ToString(),
              L"[GPUInfoData]\n"
              L" - [0] Intel UHD Graphics 620 | mem: 0 cache: 0 freq: 0\n"
              L" - [1] NVidia GP108M [GeForce MX150] | mem: 0 cache: 0 freq: 0\n");
}

TEST(GpuInfoTest, NoLshwNoAdapters) {
    // A PATH with the shell and awk but no lshw.
    TempFolder bin;
    boost::filesystem::create_symlink("/bin/sh", bin.Path() / "sh");
    for (const char* awk : {"/usr/bin/awk", "/bin/awk"}) {
        if (boost::filesystem::exists(awk)) {
            boost::filesystem::create_symlink(awk, bin.Path() / "awk");
            break;
        }
    }
    ScopedEnv path("PATH", bin.Path().string());
    const std::unique_ptr<InfoData> data = GPUInformationCollector().Collect();
    EXPECT_EQ(data->ToString(), L"[GPUInfoData]\n");
}

TEST(CollectorsTest, DefaultListInOrderAndOneRecordEach) {
    const CollectorList collectors = CreateDefaultCollectors();
    const std::vector<std::wstring> expected = {
        L"OSInformationCollector",      L"SystemInformationCollector",
        L"CPUInformationCollector",     L"GPUInformationCollector",
        L"DisplayInformationCollector", L"WindowSystemInformationCollector",
        L"StorageInformationCollector"};
    ASSERT_EQ(collectors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(collectors[i]->Name(), expected[i]);

    const std::vector<std::wstring> headers = {L"[OSInfoData]\n",      L"[SystemInfoData]\n",
                                               L"[CPUInfoData]\n",     L"[GPUInfoData]\n",
                                               L"[DisplayInfoData]\n", L"[WindowSystemInfoData]\n",
                                               L"[StorageInfoData]\n"};
    const InfoDataStorage storage = CollectAll(collectors);
    ASSERT_EQ(storage.size(), headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
        ASSERT_NE(storage[i], nullptr) << i;
        const std::wstring text = storage[i]->ToString();
        EXPECT_EQ(text.substr(0, headers[i].size()), headers[i]);
        EXPECT_EQ(text.back(), L'\n');
    }
    // On this platform the system record holds the memory line only, the storage none.
    EXPECT_EQ(storage[1]->ToString().find(L"[SystemInfoData]\nMemory: avail "), 0u);
    EXPECT_EQ(storage[6]->ToString(), L"[StorageInfoData]\n");
}

class WindowSystemTest : public ::testing::Test {
protected:
    std::wstring Collect() { return WindowSystemCollector().Collect()->ToString(); }

    static std::wstring Text(const wchar_t* name) {
        return std::wstring(L"[WindowSystemInfoData]\n   Window system type: ") + name + L"\n";
    }

    TempFolder folder;
};

TEST_F(WindowSystemTest, NeitherVariableIsUndefined) {
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv x("DISPLAY", std::nullopt);
    LogCapture capture;
    EXPECT_EQ(Collect(), Text(L"Undefined"));
    EXPECT_FALSE(capture.Has("env is set"));
}

TEST_F(WindowSystemTest, AReachableWaylandDisplayWins) {
    const std::string socket = (folder.Path() / "wayland-test").string();
    ListeningSocket compositor(socket);
    ASSERT_TRUE(compositor.Ok());
    ScopedEnv wayland("WAYLAND_DISPLAY", socket);
    ScopedEnv x("DISPLAY", std::string(":4321"));
    LogCapture capture;
    EXPECT_EQ(Collect(), Text(L"Wayland Compositor"));
    EXPECT_TRUE(capture.Has("TRACE   <WindowSystemCollector::Collect> WAYLAND_DISPLAY env is set"));
    EXPECT_TRUE(capture.Has("Connection to wayland is success"));
    EXPECT_FALSE(capture.Has("<WindowSystemCollector::Collect> DISPLAY env is set"));
}

TEST_F(WindowSystemTest, ADeadWaylandSocketFallsBackToX) {
    ScopedEnv wayland("WAYLAND_DISPLAY", (folder.Path() / "no-such-socket").string());
    {
        ScopedEnv x("DISPLAY", std::string(":4321"));
        EXPECT_EQ(Collect(), Text(L"Undefined"));
    }
    XvfbServer server;
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb is not available";
    ScopedEnv x("DISPLAY", server.Display());
    LogCapture capture;
    EXPECT_EQ(Collect(), Text(L"XOrg server"));
    EXPECT_TRUE(capture.Has("TRACE   <WindowSystemCollector::Collect> DISPLAY env is set"));
    EXPECT_TRUE(capture.Has("Connection to XOrg is success"));
    EXPECT_FALSE(capture.Has("Connection to wayland is success"));
}

}  // namespace
}  // namespace ovra::zenkard::informers
