#include "tests/crs/CrsTestSupport.h"

#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QRegularExpression>

namespace korvenda::test {

HolmvarenCRS::Operation findOperation(const std::vector<HolmvarenCRS::Operation> &operations, const QString &name)
{
    for (const auto &operation : operations)
        if (operation.name() == name)
            return operation;
    return HolmvarenCRS::Operation();
}

QStringList projinfoOperationNames(const QStringList &arguments)
{
    const QString projinfo = findTool(QStringLiteral("projinfo"));
    if (projinfo.isEmpty())
        return {};
    QByteArray out;
    if (runTool(projinfo, QStringList{QStringLiteral("--summary")} + arguments, &out) != 0)
        return {};
    QStringList names;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("Candidate operations found")))
            continue;
        // "AUTH:CODE, name, accuracy, area[, at least one grid missing]"
        const QStringList fields = line.split(QStringLiteral(", "));
        if (fields.size() >= 2)
            names << fields[1];
    }
    return names;
}

std::vector<double> cs2cs(const QStringList &arguments, const QString &input)
{
    const QString tool = findTool(QStringLiteral("cs2cs"));
    if (tool.isEmpty())
        return {};
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("input.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(input.toUtf8() + '\n');
    file.close();
    QByteArray out;
    if (runTool(tool, arguments + QStringList{path}, &out) != 0)
        return {};
    std::vector<double> values;
    for (const QString &field : QString::fromUtf8(out).split(QRegularExpression(QStringLiteral("\\s+")),
                                                              Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = field.toDouble(&ok);
        if (!ok)
            return {};
        values.push_back(value);
    }
    return values;
}

} // namespace korvenda::test
