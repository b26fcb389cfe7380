#include "core/WorldFile.h"

#include <QSaveFile>

bool writeWorldFile(const QString &path, const std::array<double, 6> &g)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const auto number = [](double value) { return QString::number(value, 'f', 10); };
    const QByteArray text = QStringLiteral("%1\n%2\n%3\n%4\n%5\n%6")
                                .arg(number(g[0]), number(g[3]), number(g[2]), number(g[1]), number(g[4]),
                                     number(g[5]))
                                .toUtf8();
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}
