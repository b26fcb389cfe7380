#pragma once

#include <QSize>
#include <QString>

#include <memory>

class CameraModel;

// One camera calibration: the texts that identify body and lens, the nominal
// focal length (millimetres, 0 unknown), digital zoom ratio (0 unknown) and
// image size the photographs report, and the calibrated camera model (may be
// null). The camera model's own size is separate from image_size. Copies
// clone the camera model, so two values never share one.
struct CameraIntrinsicParameters
{
    QString camera_make;
    QString camera_model;
    QString lens_make;
    QString lens_model;
    double focal_length = 0.0;
    double digital_zoom_ratio = 0.0;
    QSize image_size{-1, -1};
    std::shared_ptr<CameraModel> camera;

    CameraIntrinsicParameters() = default;
    CameraIntrinsicParameters(const CameraIntrinsicParameters &other);
    CameraIntrinsicParameters &operator=(const CameraIntrinsicParameters &other);
    CameraIntrinsicParameters(CameraIntrinsicParameters &&) = default;
    CameraIntrinsicParameters &operator=(CameraIntrinsicParameters &&) = default;
    ~CameraIntrinsicParameters();

    // Copies texts and numbers only; the camera stays as it is.
    void copyFieldsFrom(const CameraIntrinsicParameters &other);
    // True when texts, numbers and camera models agree (cameraModelsEqual).
    bool sameAs(const CameraIntrinsicParameters &other) const;
};

// Returns a clone of camera in a shared pointer, null for null.
std::shared_ptr<CameraModel> cloneCamera(const CameraModel *camera);
// True when both are null, or both have the same class, size, locked flag,
// shutter kind and parameters (exact comparison).
bool cameraModelsEqual(const CameraModel *a, const CameraModel *b);
