#include "core/CudaDevices.h"
#include "core/CudaRuntime.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <limits>
#include <map>
#include <set>

namespace {

using namespace SysUtils;

// A runtime with scripted answers; devices missing from the map fail their queries.
class FakeCudaRuntime : public CudaRuntime
{
public:
    int count = 0;
    int version = 0;
    std::map<int, CudaDeviceProperties> devices;

    int deviceCount() const override { return count; }
    int driverVersion() const override { return version; }
    bool deviceProperties(int device, CudaDeviceProperties &properties) const override
    {
        const auto it = devices.find(device);
        if (it == devices.end())
            return false;
        properties = it->second;
        return true;
    }
    int clockRate(int device) const override { return devices.count(device) ? 1500000 + device : 0; }
    int memoryClockRate(int device) const override { return devices.count(device) ? 9500000 + device : 0; }
};

CudaDeviceProperties card(const char *name, std::uint64_t memory, int bus)
{
    CudaDeviceProperties p;
    p.name = QByteArray(name);
    p.totalMemory = memory;
    p.memoryBusWidth = 384;
    p.pciDomainId = 0;
    p.pciBusId = bus;
    p.pciDeviceId = 0;
    return p;
}

const QRegularExpression keyPattern(QStringLiteral("^[0-9a-f]{8}$"));

TEST(CudaDevices, DriverVersionThreshold)
{
    FakeCudaRuntime runtime;
    for (const auto &[version, supported] :
         std::map<int, bool>{{0, false}, {12080, false}, {13010, false}, {13019, false}, {13020, true}, {13030, true}}) {
        runtime.version = version;
        EXPECT_EQ(isCudaDriverSupported(runtime), supported) << version;
    }
}

TEST(CudaDevices, IndicesAndSmallestMemorySkipUnreadableDevices)
{
    FakeCudaRuntime runtime;
    EXPECT_FALSE(hasCudaDevice(runtime));
    EXPECT_TRUE(cudaDeviceIndices(runtime).empty());
    runtime.count = -3;
    EXPECT_TRUE(cudaDeviceIndices(runtime).empty());

    runtime.count = 3;
    runtime.devices[0] = card("Card A", 8ull << 30, 1);
    runtime.devices[1] = card("Card B", 2ull << 30, 2);
    runtime.devices[2] = card("Card C", 12ull << 30, 3);
    EXPECT_TRUE(hasCudaDevice(runtime));
    EXPECT_EQ(cudaDeviceIndices(runtime), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(minCudaDeviceMemory(runtime, {0, 2}), 8ull << 30);
    EXPECT_EQ(minCudaDeviceMemory(runtime, {0, 1, 2}), 2ull << 30);

    runtime.devices.erase(1);
    EXPECT_EQ(minCudaDeviceMemory(runtime, {1, 2}), 12ull << 30);
    EXPECT_EQ(minCudaDeviceMemory(runtime, {1}), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(minCudaDeviceMemory(runtime, {}), std::numeric_limits<std::uint64_t>::max());
}

TEST(CudaDevices, InfoAndKeys)
{
    FakeCudaRuntime runtime;
    runtime.count = 2;
    CudaDeviceProperties a = card("Grafikkarte \xc3\xbc 5000", 24ull << 30, 65);
    a.pciDomainId = 2;
    a.pciDeviceId = 3;
    a.integrated = true;
    runtime.devices[0] = a;
    runtime.devices[1] = card("Grafikkarte \xc3\xbc 5000", 24ull << 30, 66);

    const CudaDeviceInfo info = cudaDeviceInfo(runtime, 0);
    EXPECT_EQ(info.name, QString::fromUtf8("Grafikkarte ü 5000"));
    EXPECT_EQ(info.key, cudaDeviceKey(runtime, 0));
    EXPECT_EQ(info.clockRate, 1500000);
    EXPECT_EQ(info.memoryClockRate, 9500000);
    EXPECT_EQ(info.totalMemory, 24ull << 30);
    EXPECT_EQ(info.memoryBusWidth, 384);
    EXPECT_EQ(info.pciDomainId, 2);
    EXPECT_EQ(info.pciBusId, 65);
    EXPECT_EQ(info.pciDeviceId, 3);
    EXPECT_TRUE(info.integrated);

    // Identical cards in different slots differ; the key depends only on the properties.
    std::set<QString> keys;
    for (int bus = 0; bus < 50; ++bus) {
        const QString key = cudaDeviceKey(card("Same model", 16ull << 30, bus));
        EXPECT_TRUE(keyPattern.match(key).hasMatch()) << key.toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 50u);
    EXPECT_EQ(cudaDeviceKey(card("Same model", 16ull << 30, 7)), cudaDeviceKey(card("Same model", 16ull << 30, 7)));
    EXPECT_NE(cudaDeviceKey(card("Same model", 16ull << 30, 7)), cudaDeviceKey(card("Same model", 8ull << 30, 7)));
    EXPECT_NE(cudaDeviceKey(card("Same model", 16ull << 30, 7)), cudaDeviceKey(card("Other model", 16ull << 30, 7)));

    EXPECT_EQ(formatCudaDeviceKey(31), QStringLiteral("0000001f"));
    EXPECT_EQ(formatCudaDeviceKey(0xDEADBEEFu), QStringLiteral("deadbeef"));
    EXPECT_EQ(formatCudaDeviceKey(0), QStringLiteral("00000000"));

    // An index whose properties cannot be read gives an empty description.
    EXPECT_TRUE(cudaDeviceKey(runtime, 5).isEmpty());
    const CudaDeviceInfo missing = cudaDeviceInfo(runtime, 5);
    EXPECT_TRUE(missing.key.isEmpty());
    EXPECT_TRUE(missing.name.isEmpty());
    EXPECT_EQ(missing.totalMemory, 0u);
}

// The machine's own runtime: without a GPU (or without CUDA in the build)
// every query answers "no device" and nothing fails.
TEST(CudaDevices, ProcessRuntimeAnswersWithoutFailing)
{
    const std::vector<int> devices = cudaDeviceIndices();
    EXPECT_EQ(hasCudaDevice(), !devices.empty());
    if (devices.empty()) {
        EXPECT_EQ(minCudaDeviceMemory(devices), std::numeric_limits<std::uint64_t>::max());
        EXPECT_TRUE(cudaDeviceKey(0).isEmpty());
        EXPECT_TRUE(cudaDeviceInfo(0).name.isEmpty());
#ifndef KORVENDA_HAVE_CUDA
        EXPECT_FALSE(isCudaDriverSupported());
#endif
        return;
    }
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    for (int device : devices) {
        const CudaDeviceInfo info = cudaDeviceInfo(device);
        EXPECT_TRUE(keyPattern.match(info.key).hasMatch());
        EXPECT_EQ(info.key, cudaDeviceKey(device));
        smallest = std::min(smallest, info.totalMemory);
    }
    EXPECT_EQ(minCudaDeviceMemory(devices), smallest);
}

} // namespace
