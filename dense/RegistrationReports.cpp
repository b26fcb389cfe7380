#include "dense/RegistrationReports.h"

#include "core/DesktopHelpers.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenPointCloud.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include <QDate>
#include <QFile>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QRectF>
#include <QTextOption>

namespace {

const QString Arial = QStringLiteral("Arial");
const QString CourierNew = QStringLiteral("Courier New");

QFont arial(int points, bool bold)
{
    return QFont(Arial, points, bold ? QFont::Bold : QFont::Normal);
}

QString number(double value)
{
    return QString::number(value, 'f', 4);
}

// The page and its vertical cursor; every line is one rectangle the width of the printable area.
class ReportPage
{
public:
    ReportPage(QPainter &painter, int width)
        : mPainter(painter)
        , mWidth(width)
    {
    }

    void line(const QString &text, const QFont &font, bool centred, double gap)
    {
        mPainter.setFont(font);
        const QString first = text.split(QStringLiteral(" "), Qt::KeepEmptyParts, Qt::CaseSensitive).first();
        const double height = 1.1 * mPainter.boundingRect(QRectF(), first, QTextOption()).height();
        const Qt::Alignment alignment = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
        mPainter.drawText(QRect(0, int(mY), mWidth, int(height)), int(alignment), text);
        mY += height + gap;
    }

    void skip(double gap) { mY += gap; }

    void dateLine()
    {
        line(QDate::currentDate().toString(QStringLiteral("ddd MMMM d yyyy")), arial(18, true), true, 40);
    }

    // Four rows of m, each number with the given decimals right-aligned in fieldWidth characters.
    void matrix(const Eigen::Matrix4d &m, int decimals, int fieldWidth)
    {
        mPainter.setFont(QFont(CourierNew, 12));
        const double height =
            1.1 * mPainter.boundingRect(QRectF(), QStringLiteral("%1").arg(m(0, 0)), QTextOption()).height();
        for (int r = 0; r < 4; ++r) {
            QString row;
            for (int c = 0; c < 4; ++c) {
                if (c > 0)
                    row += QLatin1Char(' ');
                row += QStringLiteral("%1").arg(m(r, c), fieldWidth, 'f', decimals);
            }
            mPainter.drawText(QRect(0, int(mY), mWidth, int(height)), int(Qt::AlignLeft | Qt::AlignTop), row);
            mY += height;
        }
    }

private:
    QPainter &mPainter;
    int mWidth;
    double mY = 0.0;
};

// Sets up the A4 PDF at path, draws the page and shows the file; false when it cannot be written.
bool writeReport(const QString &path, const std::function<void(ReportPage &)> &draw)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(100);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setFullPage(false);
    printer.setOutputFileName(path);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    ReportPage page(painter, printer.width());
    draw(page);
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        QFile::remove(path);
        return false;
    }
    QmvUtils::showInFileManager(path);
    return true;
}

} // namespace

bool buildPointListRegistrationReport(const QString &path, const CsHandler &handler, const QStringList &pointIds,
                                      const Eigen::Matrix3Xd &errors, const QString &projectName)
{
    const Eigen::Index n = errors.cols();
    if (pointIds.size() != n)
        throw std::invalid_argument("Point list report: one point id is needed per correspondence");
    if (n == 0)
        return false;
    const CsHandler::Unit u1 = handler.axisUnit(1);
    const CsHandler::Unit u2 = handler.axisUnit(2);
    const CsHandler::Unit u3 = handler.axisUnit(3);
    const Eigen::Vector3d means = errors.rowwise().sum() / double(n);
    const double meanError = errors.sum() / double(3 * n) / u1.factor;

    return writeReport(path, [&](ReportPage &page) {
        const QFont body = arial(12, false);
        page.line(QStringLiteral("Point list registration report"), arial(28, true), true, 20);
        page.line(QStringLiteral("Project: %1").arg(projectName), arial(20, true), true, 20);
        page.dateLine();
        page.line(QStringLiteral("Mean registration error %1%2").arg(number(meanError), u1.name), body, false, 0);
        page.line(QStringLiteral("Mean target registration error components %1%2, %3%4, %5%6")
                      .arg(number(means[0] / u1.factor), u1.name, number(means[1] / u2.factor), u2.name,
                           number(means[2] / u3.factor), u3.name),
                  body, false, 20);
        page.line(QStringLiteral("%1 correspondences found.").arg(n), body, false, 0);
        page.line(QStringLiteral("Point ID, 3D error, X error, Y error, Z error"), body, false, 0);
        for (Eigen::Index k = 0; k < n; ++k) {
            const Eigen::Vector3d e = errors.col(k);
            page.line(QStringLiteral("%1, %2%3, %4%5, %6%7, %8%9")
                          .arg(pointIds[int(k)], number(e.norm() / u1.factor), u1.name,
                               number(handler.firstValue(e.x(), e.y())), u1.name,
                               number(handler.secondValue(e.x(), e.y())), u2.name, number(handler.thirdValue(e.z())),
                               u3.name),
                      body, false, 0);
        }
    });
}

bool buildAutomaticRegistrationReport(const QString &path, const CsHandler &,
                                      const std::vector<AutomaticMultiviewRegistration::RegisteredCloud> &entries)
{
    if (entries.size() < 2)
        return false;
    return writeReport(path, [&](ReportPage &page) {
        const QFont heading = arial(12, false);
        const QFont body = arial(10, false);
        const QString &base = entries.front().cloud->name;
        page.line(QStringLiteral("Automatic registration report"), arial(28, true), true, 20);
        page.dateLine();
        page.line(QStringLiteral("%1 clouds have been registered:").arg(entries.size()), heading, false, 0);
        for (const auto &entry : entries)
            page.line(entry.cloud->name, body, false, 0);
        page.skip(20);
        page.line(QStringLiteral("Registration sequence in readable form:"), heading, false, 0);
        for (std::size_t i = 1; i < entries.size(); ++i)
            page.line(QStringLiteral("Cloud %1 is preregistered on cloud %2.").arg(entries[i].cloud->name, base), body,
                      false, 0);
        page.skip(20);
        page.line(QStringLiteral("Transformation matrices:"), heading, false, 0);
        for (std::size_t i = 1; i < entries.size(); ++i) {
            page.line(entries[i].cloud->name, body, false, 0);
            page.matrix(entries[i].transformation, 9, 16);
        }
    });
}

bool buildAutomaticPreregistrationReport(const QString &path, const CsHandler &handler,
                                         const HolmvarenPointCloud &moved, const HolmvarenPointCloud &base,
                                         const Eigen::Matrix4d &transformation, const std::optional<double> &bound)
{
    const CsHandler::Unit u1 = handler.axisUnit(1);
    return writeReport(path, [&](ReportPage &page) {
        const QFont body = arial(12, false);
        page.line(QStringLiteral("Automatic preregistration report"), arial(28, true), true, 20);
        page.dateLine();
        page.line(QStringLiteral("%1 clouds have been preregistered:").arg(2), body, false, 0);
        page.line(moved.name, body, false, 0);
        page.line(base.name, body, false, 20);
        page.line(QStringLiteral("Global registration error upper bound (%1):").arg(u1.name), body, false, 0);
        page.line(bound ? QStringLiteral("%1%2").arg(number(*bound / u1.factor), u1.name)
                        : QStringLiteral("not available"),
                  body, false, 20);
        page.line(QStringLiteral("Registration sequence in readable form:"), body, false, 0);
        page.line(QStringLiteral("Cloud %1 is preregistered on cloud %2.").arg(moved.name, base.name), body, false, 20);
        page.line(QStringLiteral("Transformation matrix:"), body, false, 0);
        page.matrix(transformation, 4, 11);
    });
}
