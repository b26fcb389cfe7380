#include "view/cad/EditBackup.h"

namespace cad {

namespace {

using Data = HolmvarenGeometryData;

// The whole-element item types in the order a capture tests them, with their kinds.
struct SavedKind
{
    const std::type_info &type;
    int kind;
};
const SavedKind savedKinds[] = {{typeid(CurrentItem::LineItem), 1},   {typeid(CurrentItem::MeasurementItem), 2},
                                {typeid(CurrentItem::PointItem), 3},  {typeid(CurrentItem::CircleItem), 4},
                                {typeid(CurrentItem::ArcItem), 5}};

Origin originOf(const Data &data) { return {data.origin.x(), data.origin.y(), data.origin.z()}; }

template <class I> bool saveIf(const RenderUtility::GeometryDataCurrentItem::Base &item, EditBackup::SavedElement &saved)
{
    const auto *whole = dynamic_cast<const I *>(&item);
    if (whole)
        saved = {true, whole->index, &typeid(I)};
    return whole != nullptr;
}

} // namespace

bool EditBackup::hasCompleteItem() const { return cad::hasCompleteItem(*currentItem); }

int EditBackup::kindOf(const std::type_info &itemType)
{
    for (const SavedKind &k : savedKinds)
        if (k.type == itemType)
            return k.kind;
    return 0;
}

void EditBackup::capture()
{
    savedElement = {};
    savedSelection.reset();
    if (!selection->empty()) {
        savedSelection = ElementIndexMap();
        for (int kind = 1; kind <= 5; ++kind)
            for (int index : selectedIndicesOfKind(*selection, kind))
                insertElement(*savedSelection, kind, index);
    } else if (hasCompleteItem()) {
        const auto &item = *currentItem->item;
        saveIf<CurrentItem::LineItem>(item, savedElement) || saveIf<CurrentItem::MeasurementItem>(item, savedElement)
            || saveIf<CurrentItem::PointItem>(item, savedElement) || saveIf<CurrentItem::CircleItem>(item, savedElement)
            || saveIf<CurrentItem::ArcItem>(item, savedElement);
    }
}

void EditBackup::restore(bool intoSelection)
{
    if (!savedElement.set && !savedSelection)
        return;
    Data *data = geometryData->get();
    if (savedElement.set) {
        const int kind = kindOf(*savedElement.itemType);
        if (intoSelection)
            insertElement(*selection, kind, savedElement.index);
        else if (data)
            remakeItem(*data, kind, savedElement.index);
        savedElement = {};
    }
    if (savedSelection) {
        selection->clear();
        for (int kind = 1; kind <= 5; ++kind)
            for (int index : selectedIndicesOfKind(*savedSelection, kind))
                insertElement(*selection, kind, index);
        savedSelection.reset();
    }
    if (data)
        emit data->geomDataModelChanged(false);
}

void EditBackup::remakeItem(const HolmvarenGeometryData &data, int kind, int index)
{
    // The index is checked: the CAD data may have changed since the capture.
    const Origin origin = originOf(data);
    const auto valid = [index](const auto &list) { return index >= 0 && index < list.size(); };
    switch (kind) {
    case 1:
        if (valid(data.lines))
            currentItem->setStoredLine(data.lines.at(index), origin, index);
        break;
    case 2:
        if (valid(data.measurements))
            currentItem->setStoredMeasurement(data.measurements.at(index), origin, index);
        break;
    case 3:
        if (valid(data.points))
            currentItem->setStoredPoint(data.points.at(index), origin, index, false);
        break;
    case 4:
        if (valid(data.circles))
            currentItem->setStoredCircle(data.circles.at(index), origin, index, false);
        break;
    case 5:
        if (valid(data.arcs))
            currentItem->setStoredArc(data.arcs.at(index), origin, index, false);
        break;
    default:
        break;
    }
}

} // namespace cad
