#pragma once

#include "crs/CrsRegistry.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <map>
#include <string>
#include <vector>

class LegacyBufferTable;

namespace crs {

// Fills the program's registry from the built-in resource ":/coordsys/epsg-db"
// once per process (later calls return the first result). Returns false when
// the load failed; what was inserted before the failure stays.
bool loadEpsgDatabase();

// The descriptive texts of an info table; empty texts for a null table.
EntityInfo readEntityInfo(const LegacyBufferTable &table);

// Reads an EPSG database buffer into a registry; the whole load runs in the
// constructor. Records whose code is already registered are dropped.
class FbLoader
{
public:
    // A failed load; constructing one prints the message and a newline to
    // standard error.
    class Exception : public std::exception
    {
    public:
        explicit Exception(const QString &message);
        const char *what() const noexcept override { return mMessage.c_str(); }

    private:
        std::string mMessage;
    };

    // Loads ":/coordsys/epsg-db" into the program's registry.
    FbLoader();
    // Loads buffer into registry, which must outlive every use of its entries.
    FbLoader(const QByteArray &buffer, Registry &registry);

private:
    void load(const QByteArray &buffer);
    void loadUnits(const LegacyBufferTable &root);
    void loadAxes(const LegacyBufferTable &root);
    void loadEllipsoids(const LegacyBufferTable &root);
    void loadPrimeMeridians(const LegacyBufferTable &root);
    void loadAreas(const LegacyBufferTable &root);
    void loadDatums(const LegacyBufferTable &root);
    void loadCoordinateSystems(const LegacyBufferTable &root);
    void loadGeographicSystems(const LegacyBufferTable &root);
    void loadTransformOperations(const LegacyBufferTable &root);
    void loadConcatOperations(const LegacyBufferTable &root);
    void loadProjectedSystems(const LegacyBufferTable &root);
    void assignTransformations();

    Registry &mRegistry;
    // Source geographic code -> transformations read for it, in reading order.
    std::map<int32_t, std::vector<const TransformOperationBase *>> mTransformations;
};

} // namespace crs
