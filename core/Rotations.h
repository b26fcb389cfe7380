#pragma once

#include <Eigen/Core>

// Rotation and angle conventions. Angles are in degrees; rotations act on
// column vectors. Frames: world x east, y north, z up; north-east-down; body
// x forward, y right, z down; camera x right, y down, z forward.

// Maps world to north-east-down and back: rows (0 1 0), (1 0 0), (0 0 -1).
Eigen::Matrix3d enuNedSwap();
// Maps body axes to camera axes: rows (0 1 0), (0 0 1), (1 0 0).
Eigen::Matrix3d bodyToCameraAxes();

// Returns Rx(omega) * Ry(phi) * Rz(kappa).
Eigen::Matrix3d omegaPhiKappaToRotation(double omega, double phi, double kappa);
// Reads back the angles of omegaPhiKappaToRotation; entries are clamped to [-1, 1].
void rotationToOmegaPhiKappa(const Eigen::Matrix3d &rotation, double &omega, double &phi, double &kappa);

// Returns the transpose of Rz(yaw) * Ry(pitch) * Rx(roll): north-east-down into body axes.
Eigen::Matrix3d nedToBodyRotation(double yaw, double pitch, double roll);
// Reads back yaw, pitch, roll of a nedToBodyRotation matrix. At |pitch| of
// about 89.99744 degrees or more roll is 0 and yaw takes the whole turn about
// the vertical, so that the angles rebuild the same rotation.
void nedToBodyAngles(const Eigen::Matrix3d &rotation, double &yaw, double &pitch, double &roll);

// Returns the transpose of Ry(yaw) * Rx(pitch) * Rz(roll): a camera's base
// angles relative to the body, taken about camera axes.
Eigen::Matrix3d cameraBaseRotation(double yaw, double pitch, double roll);
// Returns nedToBodyRotation(yaw, pitch, roll) * enuNedSwap(): world into body axes.
Eigen::Matrix3d enuToBodyRotation(double yaw, double pitch, double roll);
// Returns cameraBaseRotation(base angles) * bodyToCameraAxes(): body into camera axes.
Eigen::Matrix3d bodyToCameraRotation(double baseYaw, double basePitch, double baseRoll);
// Returns the world-to-camera rotation of a platform attitude and a camera base.
Eigen::Matrix3d worldToCameraRotation(double yaw, double pitch, double roll, double baseYaw, double basePitch,
                                      double baseRoll);
// Reads the yaw, pitch, roll for which worldToCameraRotation with a zero base gives R.
void rotationToYawPitchRoll(const Eigen::Matrix3d &rotation, double &yaw, double &pitch, double &roll);

// Returns enuNedSwap() * transpose(omegaPhiKappaToRotation(omega, phi, kappa)).
Eigen::Matrix3d omegaPhiKappaToBodyRotation(double omega, double phi, double kappa);
// Returns the world-to-camera rotation of a camera with these omega, phi, kappa
// (diag(1, -1, -1) * transpose(omegaPhiKappaToRotation)).
Eigen::Matrix3d omegaPhiKappaToCameraRotation(double omega, double phi, double kappa);
// Converts omega, phi, kappa into the yaw, pitch, roll of the same camera rotation.
void omegaPhiKappaToYawPitchRoll(double omega, double phi, double kappa, double &yaw, double &pitch, double &roll);
