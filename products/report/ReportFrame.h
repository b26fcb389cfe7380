#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <QDir>
#include <QString>

class QTemporaryDir;

namespace Approximator {
class Proxy;
class Stepper;
} // namespace Approximator

// What the two reports share of a generate run: the stepper, the output file
// name, the temporary folder and the template copy. Lives for one generate
// call on its thread; the folder and every file in it go with the object.
class ReportFrame
{
public:
    struct Parameters
    {
        // Units of the run's stepper.
        std::size_t units = 1;
        // Appended to the cleaned report name ("-report.docx").
        QString suffix;
        // The template resource copied to "template.docx".
        QString templateResource;
        // Translation context of the messages ("HolReport").
        const char *context = "";
    };

    // Casts progress into a stepper, builds the file name, makes the
    // temporary folder and copies the template into it. Throws
    // std::runtime_error with the translated "unknown_error" for 1 (no
    // folder), 2 (a stale copy that stays) or 3 (the copy failed).
    ReportFrame(Approximator::Proxy &progress, const Parameters &parameters, const QString &reportName);
    ~ReportFrame();

    // The document's file name (no folder).
    const QString &fileName() const { return mFileName; }
    // The temporary folder that takes the images of the items.
    QDir folder() const;
    // "template.docx" and "template.dfw" in the temporary folder.
    QString templatePath() const;
    QString compiledPath() const;
    // One unit done, then a check point.
    void step();

private:
    std::shared_ptr<Approximator::Stepper> mStepper;
    std::unique_ptr<QTemporaryDir> mFolder;
    QString mFileName;
};

// name with each of \ / : * ? " < > | replaced by "_", then suffix.
QString reportFileName(const QString &name, const QString &suffix);

// Copies ":/report/logo" to folder/fileName (an existing file is not
// overwritten) and returns the path; throws std::runtime_error("File copy
// failed") when the copy fails.
QString copyReportLogo(const QDir &folder, const QString &fileName);

// The translated "unknown_error" of context with %1 = code, as UTF-8.
std::string reportUnknownError(const char *context, int code);
