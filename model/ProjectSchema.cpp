#include "model/ProjectSchema.h"

#include "io/avro/Exception.h"

#include <QByteArray>
#include <QFile>

#include <iostream>
#include <stdexcept>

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
