#include "view/QmvStartupView.h"

#include "app/services/AbstractEventLogger.h"
#include "core/DesktopHelpers.h"
#include "view/QmvRecentProjects.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {

const char *const kStyleSheet = "QCheckBox { color: #ccc; }"
                                "QLabel { padding: 0.7em; color: #ccc; }"
                                "QLabel.recent_project:hover { background-color: #2b3554; }"
                                "QLabel.new_project:hover { background-color: #2b3554; }"
                                "QLabel.new_project { font-size: 20pt; font-weight: bold; color: white;"
                                " background-color: #343f4c; }"
                                "QLineEdit { padding: 0.5em; background-color: #343f4c; border: 1px solid #4a5568;"
                                " border-radius: 4px; color: white; }"
                                "QLineEdit:focus { border: 1px solid #5a6578; }";

void logEvent(const QString &name, const QVariantMap &data)
{
    SQLITEEventLogger::instance().logEvent(name, data);
}

} // namespace

void QmvClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
}

QmvStartupView::QmvStartupView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QmvStartupView"));
    setContentsMargins(30, 30, 30, 5);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x21, 0x28, 0x30));
    setPalette(pal);
    setStyleSheet(QString::fromLatin1(kStyleSheet));

    QLabel *newTile = createTile(tr("new_project"), tr("new_project_description"));
    newTile->setObjectName(QStringLiteral("newProjectTile"));
    QLabel *openTile = createTile(tr("open_project"), tr("open_project_description"));
    openTile->setObjectName(QStringLiteral("openProjectTile"));
    connect(static_cast<QmvClickableLabel *>(newTile), &QmvClickableLabel::clicked, this, [this]() {
        emit newProject();
        logEvent(QStringLiteral("newProject"), {{QStringLiteral("source"), QStringLiteral("startup")}});
    });
    connect(static_cast<QmvClickableLabel *>(openTile), &QmvClickableLabel::clicked, this, [this]() {
        emit openProject();
        logEvent(QStringLiteral("loadProject"), {{QStringLiteral("source"), QStringLiteral("startup")}});
    });
    auto *tiles = new QHBoxLayout;
    tiles->addWidget(newTile, 2);
    tiles->addStretch(1);
    tiles->addWidget(openTile, 2);

    auto *heading = new QLabel(QStringLiteral("<h2 style='color: white'>%1</h2>").arg(tr("recent_projects")), this);

    searchField = new QLineEdit(this);
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setPlaceholderText(tr("search_projects"));
    searchField->setClearButtonEnabled(true);
    connect(searchField, &QLineEdit::textChanged, this, &QmvStartupView::filterProjects);

    auto *listWidget = new QWidget;
    listWidget->setProperty("class", "recent_projects_widget");
    listWidget->setStyleSheet(
        QStringLiteral("QWidget.recent_projects_widget { background-color:transparent; border:none; }"));
    auto *list = new QVBoxLayout(listWidget);
    for (const QString &path : QmvUtils::recentProjects(-1))
        list->addWidget(createRecentEntry(path));
    list->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setProperty("class", "recent_projects_scrollarea");
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea.recent_projects_scrollarea { background-color:transparent; border:none; }"));
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(listWidget);

    auto *column = new QVBoxLayout(this);
    column->addLayout(tiles);
    column->addWidget(heading);
    column->addWidget(searchField);
    column->addWidget(scroll, 1);
}

QLabel *QmvStartupView::createTile(const QString &title, const QString &description)
{
    auto *tile = new QmvClickableLabel(this);
    tile->setProperty("class", "new_project");
    tile->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    tile->setTextFormat(Qt::RichText);
    tile->setText(QStringLiteral("%1<br><span style='font-size:10pt'>%2</span>").arg(title, description));
    tile->setCursor(Qt::PointingHandCursor);
    return tile;
}

QLabel *QmvStartupView::createRecentEntry(const QString &path)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    const QString marking = exists ? QStringLiteral("%1") : QStringLiteral("<s>%1</s>");
    auto *label = new QmvClickableLabel;
    label->setProperty("class", "recent_project");
    label->setContentsMargins(7, 7, 7, 7);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style='font-weight: bold; color: white'>%1</span><br>"
                                  "<span style='font-style: italic'>%2</span>")
                       .arg(marking.arg(info.completeBaseName().toHtmlEscaped()),
                            marking.arg(path.toHtmlEscaped())));
    if (!exists)
        label->setToolTip(tr("file_missing_tooltip"));
    label->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *openLocation = new QAction(style()->standardIcon(QStyle::SP_DirIcon), tr("open_file_location"), label);
    openLocation->setObjectName(QStringLiteral("openFileLocation"));
    openLocation->setEnabled(info.absoluteDir().exists());
    connect(openLocation, &QAction::triggered, this, [path]() {
        if (QFileInfo::exists(path))
            QmvUtils::showInFileManager(path);
        else
            QmvUtils::openFolder(QFileInfo(path).absoluteDir());
    });
    label->addAction(openLocation);
    auto *remove =
        new QAction(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("remove_from_list"), label);
    remove->setObjectName(QStringLiteral("removeFromList"));
    connect(remove, &QAction::triggered, this, [this, path]() { removeEntry(path); });
    label->addAction(remove);
    connect(label, &QmvClickableLabel::clicked, this, [this, path]() {
        emit openProject(path);
        logEvent(QStringLiteral("loadProject"), {{QStringLiteral("source"), QStringLiteral("startup")},
                                                 {QStringLiteral("type"), QStringLiteral("recent")},
                                                 {QStringLiteral("search"), !searchField->text().isEmpty()}});
    });
    projectLabels.insert(path, label);
    return label;
}

void QmvStartupView::removeEntry(const QString &path)
{
    QmvUtils::removeRecentProject(path);
    if (QLabel *label = projectLabels.take(path))
        label->deleteLater();
}

void QmvStartupView::filterProjects(const QString &text)
{
    const QString needle = text.toLower();
    for (auto it = projectLabels.cbegin(); it != projectLabels.cend(); ++it)
        it.value()->setVisible(needle.isEmpty() || it.key().toLower().contains(needle));
}
