#pragma once

#include "view/cad/CurrentItem.h"
#include "view/cad/ElementIndexMap.h"

#include <Eigen/Core>

#include <memory>
#include <optional>
#include <typeinfo>

namespace cad {

// What a move, copy, join or explode works on, saved when the tool is chosen
// so that it can be given back: a copy of the selection, or else the stored
// element of the current item. Points at the controller's own fields; the
// CAD data is read through the project's member at every use.
class EditBackup
{
public:
    EditBackup(const std::shared_ptr<HolmvarenGeometryData> *geometryData, CurrentItem *currentItem,
               ElementIndexMap *selection, Eigen::Vector3d *moveBasePoint)
        : geometryData(geometryData), currentItem(currentItem), selection(selection), moveBasePoint(moveBasePoint)
    {
    }

    // True when the current item is a whole stored element a move takes (see cad::hasCompleteItem).
    bool hasCompleteItem() const;
    // Forgets what was saved, then saves the selection when it is not empty,
    // else the current item's element when hasCompleteItem().
    void capture();
    // Gives back what was saved: the element into the selection (true) or as
    // the current item again (false), or the selection copy as the selection;
    // then the CAD data announces a change. Does nothing when nothing is saved.
    void restore(bool intoSelection);

    // The element a saved item type stands for: 1 line, 2 measurement, 3 point, 4 circle, 5 arc; 0 otherwise.
    static int kindOf(const std::type_info &itemType);

    const std::shared_ptr<HolmvarenGeometryData> *const geometryData;
    CurrentItem *const currentItem;
    ElementIndexMap *const selection;
    Eigen::Vector3d *const moveBasePoint;

    std::optional<ElementIndexMap> savedSelection;
    struct SavedElement
    {
        bool set = false;
        int index = -1;
        // The whole-element item type the element was taken from.
        const std::type_info *itemType = nullptr;
    } savedElement;

private:
    // Makes the stored element of kind at index the current item, when it exists.
    void remakeItem(const HolmvarenGeometryData &data, int kind, int index);
};

} // namespace cad
