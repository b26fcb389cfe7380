#include "app/SettingsMigration.h"

#include <QSettings>

void copyMissingSettings(const QSettings &older, QSettings &current)
{
    for (const QString &key : older.allKeys()) {
        if (!current.contains(key))
            current.setValue(key, older.value(key));
    }
}
