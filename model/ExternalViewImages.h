#pragma once

#include <QString>

#include <memory>
#include <vector>

class HolmvarenExternalView;
class HolmvarenExternalViewGroup;

// Returns true when a view of the group has a spherical embedded image.
bool hasSphericalImage(const std::shared_ptr<HolmvarenExternalViewGroup> &group);
// Returns true when any group of the list has one.
bool anyHasSphericalImage(const std::vector<std::shared_ptr<HolmvarenExternalViewGroup>> &groups);
// Returns true when the view's embedded image is a jpeg, jpg or png file
// (format compared in lower case).
bool hasExportableImage(const std::shared_ptr<HolmvarenExternalView> &view);
// Returns the plain file name under which the view's image is written: the
// view's name, the format appended as suffix for jpeg, jpg and png when the
// name's lower-case suffix differs from it. The name is made safe as a file
// name (no separators or reserved characters, never "." or ".."), so it stays
// inside the folder it is joined to. A null view gives a null text.
QString exportImageFileName(const std::shared_ptr<HolmvarenExternalView> &view);
