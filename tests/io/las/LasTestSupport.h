#pragma once

#include "io/las/LasReader.h"

#include <QString>

#include <vector>

namespace korvenda::test {

// Every point of a LAS or LAZ file, in file order; its header into header.
inline std::vector<las::Point> readAll(const QString &path, las::Header *header = nullptr)
{
    las::Reader reader(path.toStdString());
    if (header)
        *header = reader.header();
    std::vector<las::Point> points;
    las::Point p;
    while (reader.next(p))
        points.push_back(p);
    return points;
}

} // namespace korvenda::test
