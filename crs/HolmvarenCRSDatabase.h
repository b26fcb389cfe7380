#pragma once

#include "crs/HolmvarenCRS.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// The shared PROJ database context and the data-file search directories.
// Every use of the context is serialised by one process-wide lock, so CRS
// work may run on several threads.
class HolmvarenCRS::Database
{
public:
    class CrsEntry;

    // Replaces the shared context (after grid files were added or removed).
    static void reload();
    // Appends the canonical path of an existing directory; others are dropped.
    static void addSearchPath(const QString &directory);
    // Returns the search directories in the order they were added.
    static std::vector<QString> searchPaths();
    // Returns the full path (UTF-8) of a data file found in the search
    // directories, or "" when none holds it. Found paths are cached for good;
    // a file not found is looked for again on the next call.
    static std::string findDataFile(const char *name);
    // Every CRS record of every authority; PROJ's exceptions propagate.
    static std::vector<CrsEntry> crsList();
};

// One CRS record of the database; the default value is empty.
class HolmvarenCRS::Database::CrsEntry
{
public:
    struct Private;

    CrsEntry() = default;
    explicit CrsEntry(std::shared_ptr<const Private> d);

    QString name() const;
    QString authority() const;
    QString code() const;
    bool isDeprecated() const;
    QString celestialBody() const;
    HolmvarenCRS::Type type() const;
    HolmvarenCRS::Area area() const;
    HolmvarenCRS crs() const;

private:
    std::shared_ptr<const Private> d;
};
