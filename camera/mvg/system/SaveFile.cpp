#include "camera/mvg/system/SaveFile.h"

#include <QSaveFile>
#include <QString>

namespace mvg::system {

struct SaveFile::Private
{
    QSaveFile file;
    bool good = false;
};

SaveFile::SaveFile(const std::string &path) : d(std::make_unique<Private>())
{
    d->file.setFileName(QString::fromStdString(path));
    d->file.setDirectWriteFallback(true);
    d->good = d->file.open(QIODevice::WriteOnly);
}

SaveFile::~SaveFile() = default; // QSaveFile discards an uncommitted file

bool SaveFile::good() const
{
    return d->good;
}

void SaveFile::write(std::string_view bytes)
{
    if (!d->good || bytes.empty())
        return;
    const qint64 n = d->file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (n != static_cast<qint64>(bytes.size())) {
        d->good = false;
        d->file.cancelWriting();
    }
}

bool SaveFile::commit()
{
    if (!d->good)
        return false;
    d->good = d->file.commit();
    return d->good;
}

} // namespace mvg::system
