#pragma once

#include "model/HolmvarenDOF.h"
#include "core/HolmvarenRenderedObject.h"
#include "model/XrayCalculationParameters.h"

#include <memory>

#include <QObject>

#include <Eigen/Core>

namespace avro {
class Decoder;
}
class HolmvarenXrayView;
namespace HolmvarenAvro {
void decodeXrayView(avro::Decoder &decoder, HolmvarenXrayView &view);
}

// One view of an X-ray section: the image (an orthophoto whose georeference
// maps it onto its plane), the section transform it was rendered for and
// the offset of the section plane. Owned by its section; main thread.
class HolmvarenXrayView : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    enum ViewType : int { Top = 0, Front = 1, Right = 2, Other = 3 };

    // Type 3, identity view, offset 0, no image, default parameters.
    HolmvarenXrayView();
    ~HolmvarenXrayView() override;

    // Emits renderChanged().
    void notifyRenderChanged() override;
    // Emits modelChanged().
    void notifyNameChanged() override;

    int viewType() const { return mViewType; }
    // Emits modelChanged() when the type differs.
    void setViewType(int type);
    const Eigen::Matrix4d &view() const { return mView; }
    double planeOffset() const { return mPlaneOffset; }
    // Emits modelChanged() when any value differs (a NaN always differs).
    void setView(const Eigen::Matrix4d &view, double planeOffset);
    const HolmvarenDOF::Ptr &orthophoto() const { return mOrthophoto; }
    // Emits modelChanged() when the pointer differs.
    void setOrthophoto(const HolmvarenDOF::Ptr &orthophoto);
    XrayCalculationParameters &calculationParameters() { return mCalculationParameters; }
    const XrayCalculationParameters &calculationParameters() const { return mCalculationParameters; }

    // The view's third column points along -x.
    bool isLayoutView() const;
    // The view's second column points along +z.
    bool isSectionView() const;

    // Applies a project transformation: the view matrix, the image's pixel
    // size (scaled, skew dropped, plane reset), the plane offset and the
    // target resolution. Emits modelChanged().
    void applyTransform(const Eigen::Matrix<double, 3, 4> &m);

signals:
    void renderChanged();
    void modelChanged();

private:
    // Sets the members without signals.
    friend void HolmvarenAvro::decodeXrayView(avro::Decoder &decoder, HolmvarenXrayView &view);

    int mViewType = Other;
    Eigen::Matrix4d mView = Eigen::Matrix4d::Identity();
    double mPlaneOffset = 0.0;
    HolmvarenDOF::Ptr mOrthophoto;
    XrayCalculationParameters mCalculationParameters;
};
