#pragma once

#include "view/QmvHolmvaren.h"

class QAction;

// The window's actions, one member each, in creation order.
struct QmvHolmvaren::Actions
{
    QAction *newProject = nullptr;
    QAction *open = nullptr;
    QAction *save = nullptr;
    QAction *saveAs = nullptr;
    QAction *batchProcessing = nullptr;
    QAction *cloudUpload = nullptr;
    QAction *generalProjectReport = nullptr;
    QAction *measurementsReport = nullptr;
    QAction *exit = nullptr;
    QAction *loadImages = nullptr;
    QAction *openCameraParameters = nullptr;
    QAction *extractImagesFromVideo = nullptr;
    QAction *loadExternalImages = nullptr;
    QAction *loadChcnavSlamData = nullptr;
    QAction *loadTrajectory = nullptr;
    QAction *exportCameras = nullptr;
    QAction *exportUndistortedImages = nullptr;
    QAction *telemetry = nullptr;
    QAction *transformProject = nullptr;
    QAction *loadGeom = nullptr;
    QAction *saveGeomAs = nullptr;
    QAction *loadPointCloud = nullptr;
    QAction *saveAsPointCloud = nullptr;
    QAction *calculateNewDsm = nullptr;
    QAction *calculateNewMesh = nullptr;
    QAction *triangulateMesh = nullptr;
    QAction *loadMesh = nullptr;
    QAction *saveAsMesh = nullptr;
    QAction *calculateNewDof = nullptr;
    QAction *calculateNewOrthoplane = nullptr;
    QAction *loadDof = nullptr;
    QAction *saveAsDof = nullptr;
    QAction *calculateNewXray = nullptr;
    QAction *settings = nullptr;
    QAction *userManual = nullptr;
    QAction *onlineTutorials = nullptr;
    QAction *contactSupport = nullptr;
    QAction *openCloud = nullptr;
    QAction *checkForUpdates = nullptr;
    QAction *aboutApp = nullptr;
};
