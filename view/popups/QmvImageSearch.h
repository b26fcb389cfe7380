#pragma once

#include <QDialog>
#include <QStringList>

// Lists the images a loaded project could not find and says that they will be
// disabled; "Browse" accepts (the caller asks for a folder), "Ignore" rejects.
class QmvImageSearch : public QDialog
{
    Q_OBJECT

public:
    QmvImageSearch(const QStringList &missingPaths, int totalImages, QWidget *parent = nullptr);

    QString message() const { return mMessage; }

private:
    QString mMessage;
};
