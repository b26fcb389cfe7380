#include "view/HolViewModel.h"

namespace {

// Stores value when the option is enabled and the value differs; returns whether it did.
template <typename T>
bool store(HolViewModel::Option<T> &option, T value)
{
    if (!option.enabled || option.value == value)
        return false;
    option.value = value;
    return true;
}

} // namespace

void HolViewModel::setPointSelectionState(SelectionState state)
{
    if (store(mPointSelectionState, state))
        emit PointSelectionStateChanged(state, true);
}

void HolViewModel::setPointSelectionStateEnabled(bool enabled)
{
    if (mPointSelectionState.enabled == enabled)
        return;
    mPointSelectionState.enabled = enabled;
    emit PointSelectionStateChanged(mPointSelectionState.value, enabled);
}

void HolViewModel::setRenderTexture(bool on)
{
    if (store(mTexture, on))
        emit RenderTextureChanged(on, true);
}

void HolViewModel::setRenderPointSize(float size)
{
    if (store(mPointSize, size))
        emit RenderPointSizeChanged(size, true);
}

void HolViewModel::setRenderTopDown(bool on)
{
    if (store(mTopDown, on))
        emit RenderTopDownChanged(on, true);
}

void HolViewModel::setRenderGrid(bool on)
{
    if (store(mGrid, on))
        emit RenderGridChanged(on, true);
}
