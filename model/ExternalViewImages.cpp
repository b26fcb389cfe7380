#include "model/ExternalViewImages.h"

#include "core/PathHelpers.h"
#include "model/HolmvarenExternalViewGroup.h"

#include <QRegularExpression>

namespace {

bool isExportableFormat(const QString &format)
{
    return format == QLatin1String("jpeg") || format == QLatin1String("jpg") || format == QLatin1String("png");
}

const HolmvarenExternalView::EmbeddedImage *embeddedImage(const HolmvarenExternalView &view)
{
    return dynamic_cast<const HolmvarenExternalView::EmbeddedImage *>(view.image());
}

// A name taken from a project may hold anything: keep it a plain file name.
QString plainFileName(const QString &name)
{
    QString safe = sanitizeFileName(name, QLatin1Char('_'));
    for (QChar &c : safe)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    static const QRegularExpression dotsOnly(QStringLiteral("^\\.*$"));
    if (dotsOnly.match(safe).hasMatch())
        safe.prepend(QLatin1Char('_'));
    return safe;
}

} // namespace

bool hasSphericalImage(const std::shared_ptr<HolmvarenExternalViewGroup> &group)
{
    if (!group)
        return false;
    for (const std::shared_ptr<HolmvarenExternalView> &view : group->externalViews())
        if (view && dynamic_cast<const HolmvarenExternalView::EmbeddedSphericalImage *>(view->image()))
            return true;
    return false;
}

bool anyHasSphericalImage(const std::vector<std::shared_ptr<HolmvarenExternalViewGroup>> &groups)
{
    for (const std::shared_ptr<HolmvarenExternalViewGroup> &group : groups)
        if (hasSphericalImage(group))
            return true;
    return false;
}

bool hasExportableImage(const std::shared_ptr<HolmvarenExternalView> &view)
{
    if (!view)
        return false;
    const HolmvarenExternalView::EmbeddedImage *image = embeddedImage(*view);
    return image && isExportableFormat(QString::fromUtf8(image->format).toLower());
}

QString exportImageFileName(const std::shared_ptr<HolmvarenExternalView> &view)
{
    if (!view)
        return QString();
    QString name = view->name;
    const HolmvarenExternalView::EmbeddedImage *image = embeddedImage(*view);
    if (image) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        const QString format = QString::fromUtf8(image->format).toLower();
        if (isExportableFormat(format) && suffix != format)
            name += QLatin1Char('.') + format;
    }
    return plainFileName(name);
}
