#pragma once

#include <QByteArray>
#include <QString>

// Sensor widths (millimetres) and nominal focal lengths by camera make and
// model. The key is make and model, each simplified (white space trimmed and
// collapsed), joined by one space; keys compare byte by byte. The sensor table
// loads ":clist" on first use. Thread-safe.

// Returns the sensor width in millimetres, or a quiet NaN for an unknown camera.
// Throws std::runtime_error when the database cannot be read.
double sensorWidthFor(const QByteArray &model, const QByteArray &make);
void setSensorWidthFor(const QByteArray &model, const QByteArray &make, double width);
// Returns the focal length stored for the camera, or a quiet NaN; never loads anything.
double focalLengthFor(const QByteArray &model, const QByteArray &make);
void setFocalLengthFor(const QByteArray &model, const QByteArray &make, double focalLength);
// Reads a database file (lines "make model#width") into the sensor table,
// adding to and overwriting what is there. Throws std::runtime_error when
// the file cannot be opened or a line does not parse (earlier lines stay).
void loadSensorDatabase(const QString &path);
