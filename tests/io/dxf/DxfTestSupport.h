#pragma once

#include "io/dxf/DxfParser.h"

#include <QFile>
#include <QStringList>

namespace korvenda::test {

// A drawing file parsed at construction; ok when it opened and parsed.
struct ParsedDrawing
{
    explicit ParsedDrawing(const QString &path) : file(path), parser(&file)
    {
        ok = file.open(QIODevice::ReadOnly | QIODevice::Text) && parser.parse(nullptr);
    }
    QFile file;
    Dxf::Parser parser;
    bool ok = false;
};

inline QStringList layerNames(const Dxf::Parser &parser)
{
    QStringList names;
    for (const auto &layer : parser.layers)
        names << layer.name;
    return names;
}

} // namespace korvenda::test
