#pragma once

#include <QMetaType>
#include <QObject>

// Point-selection state of a 3-D view.
enum SelectionState : int { NoSelection = 0, SelectPoints = 1, DeselectPoints = 2 };
Q_DECLARE_METATYPE(SelectionState)

// The view options of one 3-D view. Each option is an enabled flag and a
// value. A value setter stores a new value only while the option is enabled
// and the value differs, then emits the option's signal with the value and
// true; an enabled setter stores a changed flag and emits the signal with the
// value and the flag. Lives on the GUI thread; has no Qt parent.
class HolViewModel : public QObject
{
    Q_OBJECT

public:
    template <typename T>
    struct Option
    {
        bool enabled = true;
        T value;
    };

    HolViewModel() = default;

    bool pointSnapping() const { return mPointSnapping.value; }
    bool isPointSnappingEnabled() const { return mPointSnapping.enabled; }
    void setPointSnapping(bool on) { setValue(mPointSnapping, on, &HolViewModel::PointSnappingChanged); }
    void setPointSnappingEnabled(bool enabled)
    {
        setEnabled(mPointSnapping, enabled, &HolViewModel::PointSnappingChanged);
    }

    SelectionState pointSelectionState() const { return mPointSelectionState.value; }
    bool isPointSelectionStateEnabled() const { return mPointSelectionState.enabled; }
    void setPointSelectionState(SelectionState state)
    {
        setValue(mPointSelectionState, state, &HolViewModel::PointSelectionStateChanged);
    }
    void setPointSelectionStateEnabled(bool enabled)
    {
        setEnabled(mPointSelectionState, enabled, &HolViewModel::PointSelectionStateChanged);
    }

    bool renderCameras() const { return mCameras.value; }
    bool isRenderCamerasEnabled() const { return mCameras.enabled; }
    void setRenderCameras(bool on) { setValue(mCameras, on, &HolViewModel::RenderCamerasChanged); }
    void setRenderCamerasEnabled(bool enabled) { setEnabled(mCameras, enabled, &HolViewModel::RenderCamerasChanged); }

    bool renderAll() const { return mAll.value; }
    bool isRenderAllEnabled() const { return mAll.enabled; }
    void setRenderAll(bool on) { setValue(mAll, on, &HolViewModel::RenderAllChanged); }
    void setRenderAllEnabled(bool enabled) { setEnabled(mAll, enabled, &HolViewModel::RenderAllChanged); }

    bool renderTopDown() const { return mTopDown.value; }
    bool isRenderTopDownEnabled() const { return mTopDown.enabled; }
    void setRenderTopDown(bool on) { setValue(mTopDown, on, &HolViewModel::RenderTopDownChanged); }
    void setRenderTopDownEnabled(bool enabled) { setEnabled(mTopDown, enabled, &HolViewModel::RenderTopDownChanged); }

    bool renderBoundingBox() const { return mBoundingBox.value; }
    bool isRenderBoundingBoxEnabled() const { return mBoundingBox.enabled; }
    void setRenderBoundingBox(bool on) { setValue(mBoundingBox, on, &HolViewModel::RenderBoundingBoxChanged); }
    void setRenderBoundingBoxEnabled(bool enabled)
    {
        setEnabled(mBoundingBox, enabled, &HolViewModel::RenderBoundingBoxChanged);
    }

    bool renderFreeFlight() const { return mFreeFlight.value; }
    bool isRenderFreeFlightEnabled() const { return mFreeFlight.enabled; }
    void setRenderFreeFlight(bool on) { setValue(mFreeFlight, on, &HolViewModel::RenderFreeFlightChanged); }
    void setRenderFreeFlightEnabled(bool enabled)
    {
        setEnabled(mFreeFlight, enabled, &HolViewModel::RenderFreeFlightChanged);
    }

    bool renderOrbitalAnimation() const { return mOrbitalAnimation.value; }
    bool isRenderOrbitalAnimationEnabled() const { return mOrbitalAnimation.enabled; }
    void setRenderOrbitalAnimation(bool on)
    {
        setValue(mOrbitalAnimation, on, &HolViewModel::RenderOrbitalAnimationChanged);
    }
    void setRenderOrbitalAnimationEnabled(bool enabled)
    {
        setEnabled(mOrbitalAnimation, enabled, &HolViewModel::RenderOrbitalAnimationChanged);
    }

    bool renderCombo() const { return mCombo.value; }
    bool isRenderComboEnabled() const { return mCombo.enabled; }
    void setRenderCombo(bool on) { setValue(mCombo, on, &HolViewModel::RenderComboChanged); }
    void setRenderComboEnabled(bool enabled) { setEnabled(mCombo, enabled, &HolViewModel::RenderComboChanged); }

    bool renderGrid() const { return mGrid.value; }
    bool isRenderGridEnabled() const { return mGrid.enabled; }
    void setRenderGrid(bool on) { setValue(mGrid, on, &HolViewModel::RenderGridChanged); }
    void setRenderGridEnabled(bool enabled) { setEnabled(mGrid, enabled, &HolViewModel::RenderGridChanged); }

    bool renderWireOnly() const { return mWireOnly.value; }
    bool isRenderWireOnlyEnabled() const { return mWireOnly.enabled; }
    void setRenderWireOnly(bool on) { setValue(mWireOnly, on, &HolViewModel::RenderWireOnlyChanged); }
    void setRenderWireOnlyEnabled(bool enabled)
    {
        setEnabled(mWireOnly, enabled, &HolViewModel::RenderWireOnlyChanged);
    }

    bool renderShading() const { return mShading.value; }
    bool isRenderShadingEnabled() const { return mShading.enabled; }
    void setRenderShading(bool on) { setValue(mShading, on, &HolViewModel::RenderShadingChanged); }
    void setRenderShadingEnabled(bool enabled) { setEnabled(mShading, enabled, &HolViewModel::RenderShadingChanged); }

    bool renderOrthoMode() const { return mOrthoMode.value; }
    bool isRenderOrthoModeEnabled() const { return mOrthoMode.enabled; }
    void setRenderOrthoMode(bool on) { setValue(mOrthoMode, on, &HolViewModel::RenderOrthoModeChanged); }
    void setRenderOrthoModeEnabled(bool enabled)
    {
        setEnabled(mOrthoMode, enabled, &HolViewModel::RenderOrthoModeChanged);
    }

    bool renderTexture() const { return mTexture.value; }
    bool isRenderTextureEnabled() const { return mTexture.enabled; }
    void setRenderTexture(bool on) { setValue(mTexture, on, &HolViewModel::RenderTextureChanged); }
    void setRenderTextureEnabled(bool enabled) { setEnabled(mTexture, enabled, &HolViewModel::RenderTextureChanged); }

    float renderPointSize() const { return mPointSize.value; }
    bool isRenderPointSizeEnabled() const { return mPointSize.enabled; }
    void setRenderPointSize(float size) { setValue(mPointSize, size, &HolViewModel::RenderPointSizeChanged); }
    void setRenderPointSizeEnabled(bool enabled)
    {
        setEnabled(mPointSize, enabled, &HolViewModel::RenderPointSizeChanged);
    }

    bool renderContoursText() const { return mContoursText.value; }
    bool isRenderContoursTextEnabled() const { return mContoursText.enabled; }
    void setRenderContoursText(bool on) { setValue(mContoursText, on, &HolViewModel::RenderContoursTextChanged); }
    void setRenderContoursTextEnabled(bool enabled)
    {
        setEnabled(mContoursText, enabled, &HolViewModel::RenderContoursTextChanged);
    }

signals:
    void PointSnappingChanged(bool on, bool enabled);
    void PointSelectionStateChanged(SelectionState state, bool enabled);
    void RenderCamerasChanged(bool on, bool enabled);
    void RenderAllChanged(bool on, bool enabled);
    void RenderTopDownChanged(bool on, bool enabled);
    void RenderBoundingBoxChanged(bool on, bool enabled);
    void RenderFreeFlightChanged(bool on, bool enabled);
    void RenderOrbitalAnimationChanged(bool on, bool enabled);
    void RenderComboChanged(bool on, bool enabled);
    void RenderGridChanged(bool on, bool enabled);
    void RenderWireOnlyChanged(bool on, bool enabled);
    void RenderShadingChanged(bool on, bool enabled);
    void RenderOrthoModeChanged(bool on, bool enabled);
    void RenderTextureChanged(bool on, bool enabled);
    void RenderPointSizeChanged(float size, bool enabled);
    void RenderContoursTextChanged(bool on, bool enabled);

private:
    template <typename T>
    void setValue(Option<T> &option, T value, void (HolViewModel::*changed)(T, bool))
    {
        if (!option.enabled || option.value == value)
            return;
        option.value = value;
        Q_EMIT (this->*changed)(value, true);
    }

    template <typename T>
    void setEnabled(Option<T> &option, bool enabled, void (HolViewModel::*changed)(T, bool))
    {
        if (option.enabled == enabled)
            return;
        option.enabled = enabled;
        Q_EMIT (this->*changed)(option.value, enabled);
    }

    Option<bool> mPointSnapping{true, false};
    Option<SelectionState> mPointSelectionState{true, NoSelection};
    Option<bool> mCameras{true, false};
    Option<bool> mAll{true, false};
    Option<bool> mTopDown{true, false};
    Option<bool> mBoundingBox{true, false};
    Option<bool> mFreeFlight{true, false};
    Option<bool> mOrbitalAnimation{true, false};
    Option<bool> mCombo{true, false};
    Option<bool> mGrid{true, false};
    Option<bool> mWireOnly{true, false};
    Option<bool> mShading{true, false};
    Option<bool> mOrthoMode{true, false};
    Option<bool> mTexture{true, true};
    Option<float> mPointSize{true, 1.0f};
    Option<bool> mContoursText{true, false};
};
