#include "align/cudasift/CudaException.h"
#include "align/cudasift/CudaSiftMatcher.h"
#include "align/cudasift/CudaSiftTypes.h"
#include "align/cudasift/cudaSiftH.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

TEST(CudaSiftTypes, PointRecordLayout)
{
    EXPECT_EQ(sizeof(SiftPoint), 576u);
    EXPECT_EQ(offsetof(SiftPoint, xpos), 0u);
    EXPECT_EQ(offsetof(SiftPoint, orientation), 20u);
    EXPECT_EQ(offsetof(SiftPoint, secondBestRatio), 28u);
    EXPECT_EQ(offsetof(SiftPoint, matchX), 36u);
    EXPECT_EQ(offsetof(SiftPoint, matchResidual), 44u);
    EXPECT_EQ(offsetof(SiftPoint, data), 64u);
    EXPECT_EQ(SiftPointBytes(3728271), 3728271ull * 576); // beyond 32 bits
}

TEST(CudaSiftTypes, IntegerHelpers)
{
    struct Case
    {
        int a, b, up, down, alignUp, alignDown;
    };
    const Case cases[] = {{0, 256, 0, 0, 0, 0},         {1, 256, 1, 0, 256, 0},     {256, 256, 1, 1, 256, 256},
                          {257, 256, 2, 1, 512, 256},   {1000, 32, 32, 31, 1024, 992}, {129, 128, 2, 1, 256, 128},
                          {5472, 128, 43, 42, 5504, 5376}};
    for (const Case &c : cases) {
        EXPECT_EQ(DivUp(c.a, c.b), c.up) << c.a << " " << c.b;
        EXPECT_EQ(DivDown(c.a, c.b), c.down);
        EXPECT_EQ(AlignUp(c.a, c.b), c.alignUp);
        EXPECT_EQ(AlignDown(c.a, c.b), c.alignDown);
    }
}

TEST(CudaSiftTypes, DeviceReportFromProperties)
{
    CudaDeviceReport report;
    report.number = 1;
    report.name = "Test GPU";
    report.major = 7;
    report.minor = 5;
    report.totalGlobalMemory = (std::size_t(11) << 30) + 12345;
    report.memoryBusWidth = 352;
    report.l2CacheSize = 5767168 + 1000;
    report.maxThreadsPerBlock = 1024;
    report.multiProcessorCount = 68;
    EXPECT_EQ(FormatDeviceReport(report), "Device Number: 1\n"
                                          "  Device name: Test GPU\n"
                                          "  Compute Capability: 7.5\n"
                                          "  Total Global Memory: 11264 MB\n"
                                          "  Memory Bus Width (bits): 352\n"
                                          "  L2 Cache Size: 5632 KB\n"
                                          "  Max Threads per Block: 1024\n"
                                          "  Multiprocessor Count: 68\n\n");
}

TEST(CudaSiftTypes, PointListing)
{
    SiftPoint point;
    std::memset(&point, 0, sizeof point);
    point.xpos = 12.345f;
    point.scale = 1.0f;
    point.data[0] = 0.05f;  // prints: the comparison is made in double precision
    point.data[8] = 0.049f; // below 0.05
    point.data[1] = 0.5f;   // row 1, first value
    SiftPointBuffer buffer;
    buffer.count = 1;
    buffer.capacity = 4;
    buffer.hostPoints = &point;
    const std::string text = FormatSiftPoints(buffer);
    EXPECT_EQ(text.substr(0, 41), "xpos         = 12.35\nypos         = 0.00\n");
    EXPECT_NE(text.find("data = 0.05  .    .   "), std::string::npos) << text;
    EXPECT_NE(text.find("\n       0.50  .   "), std::string::npos) << text;
    EXPECT_NE(text.find("Number of available points: 1\nNumber of allocated points: 4\n"), std::string::npos);
}

// This machine has no device: the module says so and the matcher throws the
// CUDA exception, which is a std::runtime_error for the callers.
TEST(CudaSiftTypes, NoDevice)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SelectCudaDevice(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No CUDA devices available\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_THROW(CudaSiftMatcher(true, 0, 4000, 0.8f), CudaException);
    try {
        CudaSiftMatcher matcher(true, 0, 4000, 0.8f);
    } catch (const std::runtime_error &error) {
        EXPECT_STRNE(error.what(), "");
    }

    SiftPointBuffer buffer;
    FreeSiftPoints(buffer);
    FreeSiftPoints(buffer);
    EXPECT_EQ(buffer.count, 0);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.hostPoints, nullptr);
}

TEST(CudaSiftTypes, CheckTexts)
{
    EXPECT_EQ(cudasift::safeCallMessage("cudaSiftH", 42, "out of memory"),
              "safeCall() Runtime API error in file <cudaSiftH>, line 42 : out of memory.");
    EXPECT_EQ(cudasift::checkMsgMessage("ScaleDown() execution failed\n", "cudaSiftD", 7, "invalid argument"),
              "checkMsg() CUDA error: ScaleDown() execution failed\n in file <cudaSiftD>, line 7 : invalid argument.");
}
