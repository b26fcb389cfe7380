#include "products/report/ReportFrame.h"

#include "core/Approximator.h"

#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

constexpr QFile::Permissions ReadWriteAll{0x6066};

} // namespace

QString reportFileName(const QString &name, const QString &suffix)
{
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString cleaned = name;
    cleaned.replace(reserved, QStringLiteral("_"));
    return cleaned + suffix;
}

std::string reportUnknownError(const char *context, int code)
{
    return QCoreApplication::translate(context, "unknown_error").arg(code).toUtf8().toStdString();
}

QString copyReportLogo(const QDir &folder, const QString &fileName)
{
    const QString path = folder.filePath(fileName);
    if (!QFile::copy(QStringLiteral(":/report/logo"), path))
        throw std::runtime_error("File copy failed");
    return path;
}

ReportFrame::ReportFrame(Approximator::Proxy &progress, const Parameters &parameters, const QString &reportName)
{
    mStepper = progress.cast<Approximator::Stepper>(parameters.units);
    mFileName = reportFileName(reportName, parameters.suffix);
    // Qt answers an unusable TMPDIR with an empty path, which would put the
    // folder at the file-system root; that counts as a folder not made.
    const QString base = QDir::tempPath();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        throw std::runtime_error(reportUnknownError(parameters.context, 1));
    mFolder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("korvenda-report-XXXXXX")));
    if (!mFolder->isValid())
        throw std::runtime_error(reportUnknownError(parameters.context, 1));
    const QString copy = templatePath();
    if (QFile::exists(copy)) {
        if (!QFile::setPermissions(copy, ReadWriteAll) || !QFile::remove(copy))
            throw std::runtime_error(reportUnknownError(parameters.context, 2));
    }
    if (!QFile::copy(parameters.templateResource, copy))
        throw std::runtime_error(reportUnknownError(parameters.context, 3));
}

ReportFrame::~ReportFrame() = default;

QDir ReportFrame::folder() const
{
    return QDir(mFolder->path());
}

QString ReportFrame::templatePath() const
{
    return folder().filePath(QStringLiteral("template.docx"));
}

QString ReportFrame::compiledPath() const
{
    return folder().filePath(QStringLiteral("template.dfw"));
}

void ReportFrame::step()
{
    mStepper->step();
    mStepper->checkPoint();
}
