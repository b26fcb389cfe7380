#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <vector>

// The file formats the dialogs offer, and the name filters built from them.
// Format names are translation keys of the context "QmvExtensionFilter".
class QmvExtensionFilter
{
    Q_DECLARE_TR_FUNCTIONS(QmvExtensionFilter)

public:
    struct FormatEntry
    {
        const char *nameKey;
        // Without dot; "*" stands for any suffix.
        QStringList extensions;
    };

    // The 42 formats of the application, in their fixed order.
    static const std::vector<FormatEntry> &formats();
    // The entry of a name key ("las_format"); throws std::out_of_range for an unknown key.
    static const FormatEntry &format(const char *nameKey);

    // "Name (*.a *.A);; Other (*.b *.B)", led by "All supported formats (...)"
    // with withAllFormats; each extension also in lower and upper case where
    // those differ.
    static QString filterString(bool withAllFormats, const std::vector<FormatEntry> &entries);
};
