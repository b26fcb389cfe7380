#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include <Eigen/Core>

// One point of a cloud: 44 bytes, eleven packed 4-byte fields. Position and
// normal are relative to the owning cloud's Origin.
struct PointXYZRGBL
{
    static constexpr std::uint32_t HistoryStepMask = 0x000000FFu;
    static constexpr int CodeShift = 13;
    static constexpr std::uint32_t CodeMask = 0xFFu << CodeShift;
    static constexpr int PointCodeNumberShift = 21;
    static constexpr std::uint32_t PointCodeNumberMask = 0x3FFu << PointCodeNumberShift;
    static constexpr std::uint32_t SelectedMask = 0x80000000u;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Homogeneous coordinate, always 1.
    float w = 1.0f;
    // Read as one little-endian word the colour is 0xAARRGGBB.
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t alpha = 255;
    // Bits 0-7 history step, 13-20 class code, 21-30 point-code number, 31 selection.
    std::uint32_t label = 0;
    float normalX = 0.0f;
    float normalY = 0.0f;
    float normalZ = 0.0f;
    float confidence = 0.0f;
    float scale = 0.0f;

    bool isSelected() const { return (label & SelectedMask) != 0; }
    void setSelected(bool selected) { label = selected ? (label | SelectedMask) : (label & ~SelectedMask); }

    std::uint8_t code() const { return static_cast<std::uint8_t>((label & CodeMask) >> CodeShift); }
    void setCode(std::uint8_t code) { label = (label & ~CodeMask) | (std::uint32_t(code) << CodeShift); }

    // The highest history state in which the point is live.
    std::uint8_t historyStep() const { return static_cast<std::uint8_t>(label & HistoryStepMask); }
    void setHistoryStep(std::uint8_t step) { label = (label & ~HistoryStepMask) | step; }

    // Returns bits 21-30 of a label word: the legacy user point-code number.
    static std::uint32_t pointCodeNumber(std::uint32_t label)
    {
        return (label & PointCodeNumberMask) >> PointCodeNumberShift;
    }
};

static_assert(sizeof(PointXYZRGBL) == 44, "PointXYZRGBL must stay a packed 44-byte record");
static_assert(alignof(PointXYZRGBL) == 4, "PointXYZRGBL must not be over-aligned");
static_assert(std::is_standard_layout_v<PointXYZRGBL>, "PointXYZRGBL must be standard layout");
static_assert(std::is_trivially_copyable_v<PointXYZRGBL>, "PointXYZRGBL must be trivially copyable");

// Fills min and max with the box of all records (local coordinates) and
// returns its centre; an empty vector gives zero corners. NaN coordinates are ignored.
Eigen::Vector3d boundingBox(const std::vector<PointXYZRGBL> &points, Eigen::Vector3d &min, Eigen::Vector3d &max);
// The same over the records [begin, end).
Eigen::Vector3d boundingBox(const PointXYZRGBL *begin, const PointXYZRGBL *end, Eigen::Vector3d &min,
                            Eigen::Vector3d &max);
