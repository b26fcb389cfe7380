// The class map of HolmvarenPointCloud.
#include "model/HolmvarenPointCloud.h"

#include <bitset>

bool HolmvarenPointCloud::setPointClass(Code code, const PointClass &value)
{
    const auto it = mPointClasses.find(code);
    if (it == mPointClasses.end() || it->second == value)
        return false;
    it->second = value;
    Q_EMIT pointClassRenderChanged(code);
    Q_EMIT pointClassModelChanged(code);
    return true;
}

void HolmvarenPointCloud::setPointsClass(const std::vector<std::size_t> &indices, Code code, const PointClass &value)
{
    mPointClasses.emplace(code, value);
    for (std::size_t i : indices)
        point(i).setCode(code);
    Q_EMIT pointClassesModelChanged();
}

HolmvarenPointCloud::Code HolmvarenPointCloud::addPointClass(Code code, const PointClass &value)
{
    if (mPointClasses.emplace(code, value).second) {
        Q_EMIT pointClassesModelChanged();
        Q_EMIT pointClassModelChanged(code);
    }
    return code;
}

HolmvarenPointCloud::Code HolmvarenPointCloud::addNewPointClass(const PointClass &value)
{
    for (int code = FirstUserCode; code <= 254; ++code) {
        if (mPointClasses.emplace(Code(code), value).second) {
            Q_EMIT pointClassesModelChanged();
            Q_EMIT pointClassModelChanged(Code(code));
            return Code(code);
        }
    }
    if (mPointClasses.emplace(Code(255), value).second)
        Q_EMIT pointClassModelChanged(Code(255));
    return Code(255);
}

bool HolmvarenPointCloud::reassignPointClass(Code source, Code target)
{
    bool changed = mPointClasses.erase(source) > 0;
    changed = mPointClasses.emplace(target, PointClass()).second || changed;
    PointVector &stored = *points();
    for (PointXYZRGBL &p : stored) {
        if (p.code() == source && source != target) {
            p.setCode(target);
            changed = true;
        }
    }
    return changed;
}

bool HolmvarenPointCloud::removePointClass(Code code)
{
    const bool existed = mPointClasses.erase(code) > 0;
    if (existed)
        reassignPointClass(code, 0);
    Q_EMIT pointClassesModelChanged();
    return existed;
}

void HolmvarenPointCloud::updatePointClasses()
{
    std::bitset<256> present;
    for (const PointXYZRGBL &p : *points())
        present.set(p.code());
    for (auto it = mPointClasses.begin(); it != mPointClasses.end();) {
        if (present.test(it->first))
            ++it;
        else
            it = mPointClasses.erase(it);
    }
    for (int code = 0; code < 256; ++code) {
        if (present.test(std::size_t(code)))
            mPointClasses.emplace(Code(code), PointClass());
    }
}

std::optional<QColor> HolmvarenPointCloud::defaultClassColor(Code code)
{
    switch (code) {
    case 0:
        return QColor(0x66, 0x66, 0x99);
    case 1:
        return QColor(0xa0, 0xa0, 0xa0);
    case 2:
        return QColor(0x66, 0x33, 0x00);
    case 3:
        return QColor(0x33, 0xff, 0x33);
    case 4:
        return QColor(0x00, 0x80, 0x00);
    case 5:
        return QColor(0x00, 0x4d, 0x00);
    case 6:
        return QColor(0xcc, 0x00, 0x00);
    case 7:
        return QColor(0xcc, 0x00, 0xcc);
    case 9:
        return QColor(0x00, 0xaa, 0xff);
    default:
        return std::nullopt;
    }
}
