// Device buffers on a machine without a device: the layout arithmetic, and
// every device call failing through the one check convention.
#include "nurvo/cuda/cuda_common.h"
#include "nurvo/cuda/cuda_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace nurvo::cuda;

TEST(CudaMemory, Layout)
{
    // Plane 1 of a 5 x 3 x 2 buffer starts at row 3.
    const std::size_t pitch = 64;
    EXPECT_EQ(pitchedOffset(2, 1, 1, 3, pitch, sizeof(float)), (3 + 1) * pitch + 2 * sizeof(float));
    EXPECT_EQ(interleavedOffset(2, 1, 2, 3, pitch, sizeof(float)), pitch + 8 * sizeof(float));
    // A host pitch of 64 bytes on 10 floats skips 24 bytes after each row.
    EXPECT_EQ(hostRowStride(64, 10 * sizeof(float)) - 10 * sizeof(float), 24u);
    EXPECT_EQ(hostRowStride(0, 40), 40u);

    std::vector<float> storage(6 * 16, 0.f);
    DeviceImage<float, 2> view{storage.data(), 64, 3};
    view(4, 2, 1) = 9.f;
    EXPECT_EQ(storage[(3 + 2) * 16 + 4], 9.f);

    PitchMemory<float, 2> buffer(5, 3);
    EXPECT_EQ(buffer.rows(), 6u);
    EXPECT_THROW((PitchMemory<float, 0>(5, 3, 0, false)), std::runtime_error);
}

TEST(CudaMemory, RotationMapLosesNoPixel)
{
    // 33 x 2 turned into 2 x 33, then three more turns back to the start.
    int width = 33, height = 2;
    std::vector<float> image(width * height);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = float(i);
    const std::vector<float> original = image;
    for (int turn = 0; turn < 4; ++turn) {
        std::vector<float> turned(image.size(), -1.f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int ox = 0, oy = 0;
                rotatedPosition(x, y, width, ox, oy);
                turned[oy * height + ox] = image[y * width + x];
            }
        if (turn == 0) {
            EXPECT_EQ(turned[(32 - 4) * 2 + 1], original[1 * 33 + 4]); // destination (y, 32 - x)
            EXPECT_EQ(std::count(turned.begin(), turned.end(), -1.f), 0);
        }
        image = turned;
        std::swap(width, height);
    }
    EXPECT_EQ(image, original);
}

TEST(CudaMemory, DeviceCallsFailWithOneCheckLine)
{
    PitchMemory<float, 1> buffer(10, 4);
    testing::internal::CaptureStderr();
    try {
        buffer.initializeMemory(true);
        GTEST_SKIP() << "a CUDA device is present";
    } catch (const CudaException &error) {
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(error.code == kCudaErrorNoDevice || error.code == kCudaErrorInsufficientDriver) << error.code;
        const std::string tail = " cuda error:" + std::to_string(error.code) + "\n";
        EXPECT_EQ(line.rfind("nurvo/cuda/cuda_memory:mallocPitch:", 0), 0u) << line;
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        EXPECT_NE(std::string(error.what()).find(": "), std::string::npos);
        EXPECT_EQ(buffer.data, nullptr);
    }
}

TEST(CudaMemory, ExceptionNamesTheCode)
{
    const CudaException error(kCudaErrorMemoryAllocation);
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(std::string(error.what()).rfind("cudaErrorMemoryAllocation: ", 0), 0u);
}
