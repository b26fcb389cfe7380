#include "io/import/DsvImporter.h"

#include "core/Approximator.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>
#include <QtGlobal>

#include <algorithm>
#include <memory>

namespace {

// The empty type: no meaning given to a column.
const QVariant noType;

// Lines the loop skips: empty ones and comments ("#" at the first character).
bool isSkipped(const QString &line)
{
    return line.isEmpty() || line.at(0) == QLatin1Char('#');
}

// The characters PCRE's "\s" matches without Unicode properties.
bool isPatternSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= 9 && u <= 13);
}

} // namespace

DsvImporter::DsvImporter(QObject *parent)
    : QObject(parent)
    , mDelimiter(QStringLiteral(";"))
{
    // Queued connections carry the signal's own spelling of the type.
    static const int columnMetaType = qRegisterMetaType<QVariant>("DsvImporter::Column");
    Q_UNUSED(columnMetaType)
}

DsvImporter::~DsvImporter() = default;

void DsvImporter::clear()
{
    setFileName(QString());
    clearColumnTypes();
}

QVariant DsvImporter::columnType(int column) const
{
    return mColumnTypes.value(column, noType);
}

int DsvImporter::columnOfType(const QVariant &type) const
{
    for (auto it = mColumnTypes.cbegin(); it != mColumnTypes.cend(); ++it)
        if (it.value() == type)
            return it.key();
    return -1;
}

bool DsvImporter::setFileName(const QString &path)
{
    if (path == mFileName)
        return false;
    mFileName = path;
    mPreviewLines.clear();
    QFile file(mFileName);
    const bool opened = !mFileName.isEmpty() && file.open(QIODevice::ReadOnly);
    if (opened) {
        QTextStream stream(&file);
        QString line;
        for (int read = 0; read < PreviewLineCount && stream.readLineInto(&line); ++read)
            if (!isSkipped(line))
                mPreviewLines.append(line);
    }
    updateNumberOfColumns();
    emit dataChanged();
    return opened;
}

void DsvImporter::setTextDelimiter(const QString &text)
{
    if (mDelimiter.userType() == QMetaType::QString && mDelimiter.toString() == text)
        return;
    mDelimiter = text;
    emit delimiterChanged(mDelimiter);
    updateNumberOfColumns();
    emit dataChanged();
}

void DsvImporter::setRegexDelimiter(const QRegularExpression &pattern)
{
    if (mDelimiter.userType() == QMetaType::QRegularExpression && mDelimiter.toRegularExpression() == pattern)
        return;
    mDelimiter = pattern;
    emit delimiterChanged(mDelimiter);
    updateNumberOfColumns();
    emit dataChanged();
}

bool DsvImporter::setDelimiter(const QVariant &delimiter)
{
    if (delimiter.userType() == QMetaType::QRegularExpression
        || delimiter.canConvert(QMetaType::QRegularExpression)) {
        setRegexDelimiter(delimiter.toRegularExpression());
        return true;
    }
    if (delimiter.canConvert(QMetaType::QString)) {
        setTextDelimiter(delimiter.toString());
        return true;
    }
    qWarning() << "DsvImporter::setDelimiter: Unknown delimiter type";
    return false;
}

void DsvImporter::setConsecutiveDelimitersAsOne(bool asOne)
{
    if (asOne == mConsecutiveDelimitersAsOne)
        return;
    mConsecutiveDelimitersAsOne = asOne;
    emit consecutiveDelimitersAsOneChanged(asOne);
    updateNumberOfColumns();
    emit dataChanged();
}

void DsvImporter::setColumnType(int column, const QVariant &type)
{
    if (type.isValid()) {
        const int holder = columnOfType(type);
        if (holder >= 0) {
            mColumnTypes[holder] = noType;
            emit columnTypeChanged(holder, noType);
        }
    }
    mColumnTypes[column] = type;
    updateNumberOfColumns();
    emit columnTypeChanged(column, type);
}

void DsvImporter::clearColumnTypes()
{
    mColumnTypes.clear();
    emit columnTypeChanged(-1, noType);
    updateNumberOfColumns();
}

DsvImporter::Splitter DsvImporter::getSplitter() const
{
    const Qt::SplitBehavior behavior = mConsecutiveDelimitersAsOne ? Qt::SkipEmptyParts : Qt::KeepEmptyParts;
    if (mDelimiter.userType() == QMetaType::QRegularExpression)
        return splitByRegularExpression(mDelimiter.toRegularExpression(), behavior);
    if (mDelimiter.canConvert(QMetaType::QString))
        return splitByText(mDelimiter.toString(), behavior);
    // setDelimiter refuses every other kind, so this is a broken invariant.
    throw std::runtime_error("DsvImporter: Unknown delimiter type.");
}

DsvImporter::ImportStatus DsvImporter::readLines(const LineHandler &handler, int maxLines,
                                                 Approximator::Proxy *proxy) const
{
    if (mFileName.isEmpty())
        return Error;
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        return Error;
    const Splitter split = getSplitter();
    QTextStream stream(&file);

    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy)
        stepper = proxy->cast<Approximator::Stepper>(static_cast<std::size_t>(std::max<qint64>(file.size(), 0)));
    qint64 lastPosition = 0;

    ImportStatus status = Empty;
    QString line;
    while (!stream.atEnd() && (maxLines < 0 || maxLines > 0)) {
        if (stepper)
            stepper->checkPoint();
        stream.readLineInto(&line);
        if (maxLines > 0)
            --maxLines;
        if (isSkipped(line))
            continue;
        if (stepper) {
            // The stream reads ahead in blocks, so this advances block by block.
            const qint64 position = file.pos();
            if (position > lastPosition) {
                stepper->step(static_cast<std::size_t>(position - lastPosition));
                lastPosition = position;
            }
        }
        status |= handler(split(line));
    }
    if (stepper && file.size() > lastPosition)
        stepper->step(static_cast<std::size_t>(file.size() - lastPosition));
    return status;
}

DsvImporter::ImportStatus DsvImporter::readLines(const LineHandler &handler, Approximator::Proxy *proxy) const
{
    return readLines(handler, -1, proxy);
}

QList<QStringList> DsvImporter::readData(int n) const
{
    QList<QStringList> rows;
    readLines(
        [&rows](const QStringList &fields) {
            rows.append(fields);
            return Success;
        },
        n, nullptr);
    return rows;
}

void DsvImporter::updateNumberOfColumns()
{
    int count = 0;
    if (!mPreviewLines.isEmpty()) {
        const Splitter split = getSplitter();
        for (const QString &line : mPreviewLines)
            count = std::max(count, static_cast<int>(split(line).size()));
    }
    if (!mColumnTypes.isEmpty())
        count = std::max(count, mColumnTypes.lastKey() + 1);
    if (count != mNumberOfColumns) {
        mNumberOfColumns = count;
        emit numberOfColumnsChanged(count);
    }
}

splitByRegularExpression::splitByRegularExpression(const QRegularExpression &pattern, Qt::SplitBehavior behavior)
    : mPattern(pattern)
    , mBehavior(behavior)
    , mWhiteSpaceClass(pattern.pattern() == QLatin1String("\\s")
                       && pattern.patternOptions() == QRegularExpression::NoPatternOption)
{
}

QStringList splitByRegularExpression::operator()(const QString &line) const
{
    if (!mWhiteSpaceClass)
        return line.split(mPattern, mBehavior);
    QStringList parts;
    const QChar *const begin = line.constData();
    const int size = line.size();
    int start = 0;
    for (int i = 0; i <= size; ++i) {
        if (i < size && !isPatternSpace(begin[i]))
            continue;
        if (i > start || mBehavior == Qt::KeepEmptyParts)
            parts.append(line.mid(start, i - start));
        start = i + 1;
    }
    return parts;
}

splitByText::splitByText(const QString &text, Qt::SplitBehavior behavior)
    : mText(text)
    , mBehavior(behavior)
{
}

QStringList splitByText::operator()(const QString &line) const
{
    return line.split(mText, mBehavior, Qt::CaseInsensitive);
}

DsvImporter::ImportStatus runImporter(const DsvImporter &importer, HolmvarenCRS *crs)
{
    Approximator::Run run;
    return importer.import(run.root(), crs);
}

bool exactlyOne(std::initializer_list<int> values)
{
    return std::count_if(values.begin(), values.end(), [](int v) { return v != 0; }) == 1;
}
