#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The open, save and folder dialogs of the application. Each starts in the
// folder last chosen for its key (a null start folder) and remembers the
// chosen folder under "view/utils/QmvUtils/last_dir/<key>" and "_default".
namespace QmvUtils {

// The QFileDialog calls behind the four dialogs; an empty member uses the
// QFileDialog static function of the same form.
struct FileDialogProvider
{
    std::function<QString(QWidget *, const QString &, const QString &, const QString &, QString *,
                          QFileDialog::Options)>
        openFileName;
    std::function<QStringList(QWidget *, const QString &, const QString &, const QString &, QString *,
                              QFileDialog::Options)>
        openFileNames;
    std::function<QString(QWidget *, const QString &, const QString &, QFileDialog::Options)> existingDirectory;
    std::function<QString(QWidget *, const QString &, const QString &, const QString &, QString *,
                          QFileDialog::Options)>
        saveFileName;
};
// Replaces the dialog calls (tests); a default-constructed provider restores them.
void setFileDialogProvider(const FileDialogProvider &provider);

QString getOpenFileName(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                        const QString &filter, QString *selectedFilter = nullptr,
                        QFileDialog::Options options = QFileDialog::Options());
QStringList getOpenFileNames(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter, QString *selectedFilter = nullptr,
                             QFileDialog::Options options = QFileDialog::Options());
// Remembers the parent of the chosen folder.
QString getOpenDir(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                   QFileDialog::Options options = QFileDialog::Options());
// Appends the chosen filter's first extension when the name's suffix is none of its extensions.
QString getSaveFileName(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                        const QString &defaultName, const QString &filter, QString *selectedFilter = nullptr,
                        QFileDialog::Options options = QFileDialog::Options());

// The extensions of one name filter "Name (*.a *.b)", without "*.", in order.
std::vector<QString> filterExtensions(const QString &filter);
// True when the suffix after the file name's last dot is one of extensions,
// ignoring case; "*" accepts any name.
bool hasExtension(const QString &fileName, const QStringList &extensions);

} // namespace QmvUtils
