#pragma once

#include <QMetaType>
#include <QObject>

// Point-selection state of a 3-D view.
enum SelectionState : int { NoSelection = 0, SelectPoints = 1, DeselectPoints = 2 };
Q_DECLARE_METATYPE(SelectionState)

// The view options of one 3-D view. Each option is an enabled flag and a
// value; a setter stores a new value only while the option is enabled and the
// value differs, then emits the option's signal with the value and true.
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

    SelectionState pointSelectionState() const { return mPointSelectionState.value; }
    bool renderTexture() const { return mTexture.value; }
    float renderPointSize() const { return mPointSize.value; }
    bool renderTopDown() const { return mTopDown.value; }
    bool renderGrid() const { return mGrid.value; }

    void setPointSelectionState(SelectionState state);
    void setPointSelectionStateEnabled(bool enabled);
    void setRenderTexture(bool on);
    void setRenderPointSize(float size);
    void setRenderTopDown(bool on);
    void setRenderGrid(bool on);

signals:
    void PointSelectionStateChanged(SelectionState state, bool enabled);
    void RenderTextureChanged(bool on, bool enabled);
    void RenderPointSizeChanged(float size, bool enabled);
    void RenderTopDownChanged(bool on, bool enabled);
    void RenderGridChanged(bool on, bool enabled);

private:
    Option<SelectionState> mPointSelectionState{true, NoSelection};
    Option<bool> mTopDown{true, false};
    Option<bool> mGrid{true, false};
    Option<bool> mTexture{true, true};
    Option<float> mPointSize{true, 1.0f};
};
