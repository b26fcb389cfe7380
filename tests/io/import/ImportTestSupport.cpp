#include "tests/io/import/ImportTestSupport.h"

#include "tests/crs/CrsTestSupport.h"

#include "core/Approximator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvenda::test {

QString writeTextFile(const TempDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    writeFile(path, text.toUtf8());
    return path;
}

HolmvarenCRS::Operation firstOperation(const char *sourceEpsg, const char *targetEpsg)
{
    const auto operations = HolmvarenCRS::Operation::list(epsg(sourceEpsg), epsg(targetEpsg),
                                                          HolmvarenCRS::Operation::ListContext());
    return operations.empty() ? HolmvarenCRS::Operation() : operations.front();
}

namespace {
QStringList *capturedMessages = nullptr;
}

QStringList captureDebugMessages(const std::function<void()> &body)
{
    QStringList messages;
    capturedMessages = &messages;
    const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                                    const QString &text) {
        if (type == QtDebugMsg && !context.file && QByteArray(context.category) == "default")
            *capturedMessages << text;
    });
    body();
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    return messages;
}

void stopAtFirstReport(Approximator::Run &run)
{
    QObject::connect(&run.root(), &Approximator::Base::progressChanged,
                     [&run](double, std::chrono::milliseconds, std::chrono::milliseconds) { run.control().stop(); });
}

std::vector<GeographicPoint> berlinControlPoints()
{
    std::vector<GeographicPoint> points;
    const QString path = sharedDataPath(QStringLiteral("photos/berlin/ground_control_points.json"));
    if (path.isEmpty())
        return points;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path));
    for (const auto &entry : document.object().value(QStringLiteral("points")).toArray()) {
        const QJsonObject point = entry.toObject();
        if (!point.contains(QStringLiteral("position")))
            continue;
        const QJsonObject position = point.value(QStringLiteral("position")).toObject();
        points.push_back({point.value(QStringLiteral("id")).toString(),
                          position.value(QStringLiteral("latitude")).toDouble(),
                          position.value(QStringLiteral("longitude")).toDouble(),
                          position.value(QStringLiteral("altitude")).toDouble()});
    }
    return points;
}

} // namespace korvenda::test
