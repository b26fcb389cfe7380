#include "model/ProjectSchema.h"

#include "io/avro/Exception.h"

#include <iostream>
#include <stdexcept>

#include <QByteArray>
#include <QFile>

avro::ValidSchema loadProjectSchema()
{
    QFile file(QStringLiteral(":/avro/project.json"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("Could not load project schema");
    const QByteArray text = file.readAll();
    try {
        return avro::compileJsonSchemaFromString(text.toStdString());
    } catch (const avro::Exception &e) {
        std::cerr << "Avro error: " << e.what() << std::endl;
        throw std::runtime_error("Could not compile project schema");
    }
}
