#pragma once

#include <QLabel>
#include <QMap>
#include <QWidget>

class QLineEdit;

// The start page of a new, empty project: the new-project and open-project
// tiles, a search field and the recent projects as stored when it was built.
// It only reports choices (signals, then usage events).
class QmvStartupView : public QWidget
{
    Q_OBJECT

public:
    explicit QmvStartupView(QWidget *parent = nullptr);

    // Path -> label of the listed recent projects.
    const QMap<QString, QLabel *> &labels() const { return projectLabels; }

public slots:
    // Shows the entries whose path contains text, case-insensitively; all when empty.
    void filterProjects(const QString &text);

signals:
    void newProject();
    void openProject();
    void openProject(const QString &path);

private:
    QLabel *createTile(const QString &title, const QString &description);
    QLabel *createRecentEntry(const QString &path);
    void removeEntry(const QString &path);

    QMap<QString, QLabel *> projectLabels;
    QLineEdit *searchField = nullptr;
};

// A label that reports a left click released inside it.
class QmvClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
