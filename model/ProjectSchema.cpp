#include "model/ProjectSchema.h"

#include "io/avro/Exception.h"

#include <iostream>
#include <stdexcept>

#include <QByteArray>
#include <QFile>

avro::ValidSchema loadProjectSchema()
{
    return loadSchemaResource(":/avro/project.json", "Could not load project schema");
}

avro::ValidSchema loadSchemaResource(const char *resource, const char *loadError)
{
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(loadError);
    const QByteArray text = file.readAll();
    try {
        return avro::compileJsonSchemaFromString(text.toStdString());
    } catch (const avro::Exception &e) {
        std::cerr << "Avro error: " << e.what() << std::endl;
        throw std::runtime_error("Could not compile project schema");
    }
}
