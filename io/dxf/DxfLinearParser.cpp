#include "io/dxf/DxfLinearParser.h"

#include "core/Approximator.h"
#include "io/dxf/DxfKeywords.h"
#include "io/formats/FormatProgress.h"

#include <QDebug>
#include <QIODevice>
#include <QTextCodec>

#include <limits>

namespace Dxf {

QVariant firstValue(const Record &record, int code)
{
    auto range = record.equal_range(code);
    if (range.first == range.second)
        return QVariant();
    --range.second; // the latest inserted comes first
    return range.second.value();
}

QVector<QVariant> allValues(const Record &record, int code)
{
    QVector<QVariant> values;
    auto range = record.equal_range(code);
    for (auto it = range.first; it != range.second; ++it)
        values.append(it.value());
    std::reverse(values.begin(), values.end());
    return values;
}

namespace {

enum class ValueType { Text, Real, Int16, Int32, Int64, Bool, Comment, Unknown };

ValueType typeOf(int code)
{
    auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    if (in(1, 9) || in(100, 105) || in(300, 369) || in(390, 399) || in(410, 419) || in(430, 439) ||
        in(470, 481) || in(1000, 1009))
        return ValueType::Text;
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
        return ValueType::Real;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
        return ValueType::Int16;
    if (in(90, 99) || in(420, 429) || in(440, 449) || code == 1071)
        return ValueType::Int32;
    if (in(160, 169) || in(450, 459))
        return ValueType::Int64;
    if (in(290, 299))
        return ValueType::Bool;
    if (code == 999)
        return ValueType::Comment;
    return ValueType::Unknown;
}

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString decodeEscapes(const QString &value)
{
    if (!value.contains(QLatin1Char('\\')))
        return value;
    QString out;
    out.reserve(value.size());
    const int n = value.size();
    int i = 0;
    while (i < n) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar next = value.at(i + 1);
            if (next == QLatin1Char('\\')) {
                out.append(QLatin1Char('\\'));
                i += 2;
                continue;
            }
            if ((next == QLatin1Char('U') || next == QLatin1Char('u')) && i + 2 < n &&
                value.at(i + 2) == QLatin1Char('+')) {
                int digits = 0;
                while (digits < 4 && i + 3 + digits < n && isHex(value.at(i + 3 + digits)))
                    ++digits;
                if (digits > 0) {
                    out.append(QChar(static_cast<ushort>(value.mid(i + 3, digits).toUInt(nullptr, 16))));
                    i += 3 + digits;
                    continue;
                }
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

LinearParser::LinearParser(QString *text) : mText(text)
{
    mStream.setString(text, QIODevice::ReadWrite);
    mStream.setCodec("UTF-8");
}

LinearParser::LinearParser(QIODevice *device) : mDevice(device)
{
    mStream.setDevice(device);
    mStream.setCodec("UTF-8");
    mStream.setAutoDetectUnicode(true);
}

bool LinearParser::processRecord(const Record &)
{
    return true;
}

bool LinearParser::addPair(int code, const QString &value)
{
    if (code == 0) {
        if (!mRecord.isEmpty()) {
            if (!processRecord(mRecord))
                return false;
        }
        mRecord.clear();
        const int keyword = keywordOf(value);
        if (keyword == KwNone)
            unrecognizedEntities.insert(value);
        mRecord.insert(0, keyword);
        return true;
    }
    bool ok = true;
    const QStringRef trimmed = QStringRef(&value).trimmed();
    switch (typeOf(code)) {
    case ValueType::Text:
        mRecord.insert(code, decodeEscapes(value));
        return true;
    case ValueType::Real: {
        const double v = trimmed.toDouble(&ok);
        if (ok)
            mRecord.insert(code, v);
        return ok;
    }
    case ValueType::Int16: {
        const int v = trimmed.toInt(&ok);
        if (ok && (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max()))
            ok = false;
        if (ok)
            mRecord.insert(code, v);
        return ok;
    }
    case ValueType::Int32: {
        const int v = trimmed.toInt(&ok);
        if (ok)
            mRecord.insert(code, v);
        return ok;
    }
    case ValueType::Int64: {
        const qlonglong v = trimmed.toLongLong(&ok);
        if (ok)
            mRecord.insert(code, v);
        return ok;
    }
    case ValueType::Bool: {
        const int v = trimmed.toInt(&ok);
        if (ok)
            mRecord.insert(code, v != 0);
        return ok;
    }
    case ValueType::Comment:
        return true;
    case ValueType::Unknown:
        unrecognizedKeys.insert(code);
        return true;
    }
    return true;
}

bool LinearParser::read(Approximator::Proxy *progress)
{
    const qint64 total = mDevice ? mDevice->size() : (mText ? mText->size() : 0);
    FormatProgress stepper(progress, static_cast<std::size_t>(std::max<qint64>(total, 0)));
    qint64 lastPosition = 0;
    qint64 pairs = 0;
    while (!mStream.atEnd()) {
        const QString codeLine = mStream.readLine();
        const QString valueLine = mStream.atEnd() ? QString() : mStream.readLine();
        ++pairs;
        bool ok = false;
        const int code = QStringRef(&codeLine).trimmed().toInt(&ok);
        if (!ok || !addPair(code, valueLine)) {
            qDebug().noquote() << "DXF parser failed at line" << (2 * (pairs - 1) + 1);
            return false;
        }
        // Positions are taken in batches: the device position moves only when
        // the stream refills its buffer, and a string position costs a scan.
        if ((pairs & 1023) == 0) {
            const qint64 position = mDevice ? mDevice->pos() : mStream.pos();
            if (position > lastPosition) {
                stepper.units(static_cast<std::size_t>(position - lastPosition));
                lastPosition = position;
            }
        }
        // The drawing ends at its EOF record; whatever follows is not read.
        if (code == 0 && mRecord.size() == 1 && mRecord.constBegin().value().toInt() == KwEof)
            break;
    }
    if (total > lastPosition)
        stepper.units(static_cast<std::size_t>(total - lastPosition));
    if (!processRecord(mRecord))
        return false;
    mRecord.clear();
    if (!unrecognizedEntities.isEmpty())
        qDebug() << "DXF unrecognized entities:" << unrecognizedEntities;
    if (!unrecognizedKeys.isEmpty())
        qDebug() << "DXF unrecognized keys:" << unrecognizedKeys;
    return true;
}

} // namespace Dxf
