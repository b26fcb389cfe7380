#pragma once

#include <QMultiMap>
#include <QSet>
#include <QString>
#include <QTextStream>
#include <QVariant>

class QIODevice;

namespace Approximator {
class Proxy;
}

namespace Dxf {

// One record: the pairs from one code-0 pair up to the next. Code 0 holds the
// keyword number. QMultiMap keeps the latest value of a code first; use
// firstValue/allValues for file order.
using Record = QMultiMap<int, QVariant>;

// The first value of code in file order; an invalid QVariant when absent.
QVariant firstValue(const Record &record, int code);
// Every value of code in file order.
QVector<QVariant> allValues(const Record &record, int code);

// Reads the text form of a drawing as pairs of lines (group code, value),
// types every value by its code, decodes text escapes and hands each
// completed record to processRecord.
class LinearParser
{
public:
    // The string must outlive the parser.
    explicit LinearParser(QString *text);
    // The caller opens the device and keeps it alive.
    explicit LinearParser(QIODevice *device);

    // The pair loop. Reading ends at a top-level "EOF" record; bytes after it
    // are not read. False on a malformed pair or a refused record.
    bool read(Approximator::Proxy *progress);
    // Types and stores one pair; false when its value does not convert or a
    // completed record is refused.
    bool addPair(int code, const QString &value);

    QSet<QString> unrecognizedEntities;
    QSet<int> unrecognizedKeys;

protected:
    // Takes one completed record; the base accepts every record.
    virtual bool processRecord(const Record &record);
    ~LinearParser() = default;

private:
    QTextStream mStream;
    QIODevice *mDevice = nullptr;
    QString *mText = nullptr;
    Record mRecord;
};

// Decodes "\\" into one backslash and "\U+XXXX" into its UTF-16 unit.
QString decodeEscapes(const QString &value);

} // namespace Dxf
