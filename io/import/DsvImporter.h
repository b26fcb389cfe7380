#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>

class HolmvarenCRS;

namespace Approximator {
class Proxy;
}

// The base of the column-mapped text importers: the file, its delimiter, a
// preview of its first lines, the meaning (type) of each column and the loop
// that hands every data line to a handler. Lines starting with "#" and empty
// lines are skipped. Used from one thread at a time; no locks.
class DsvImporter : public QObject
{
    Q_OBJECT

public:
    // Result of a line and of a whole run; results combine by bitwise OR.
    enum ImportStatus { Empty = 0, Error = 1, Success = 2, Success_Partial = 3 };
    Q_ENUM(ImportStatus)

    // A column type: one enumerator of the importer's own column-type enum,
    // or the empty QVariant for none.
    using Column = QVariant;
    using LineHandler = std::function<ImportStatus(const QStringList &)>;
    using Splitter = std::function<QStringList(const QString &)>;

    // The most lines the preview reads (skipped lines count).
    static constexpr int PreviewLineCount = 50;

    explicit DsvImporter(QObject *parent = nullptr);
    ~DsvImporter() override;

    // Whether the current file, column types and settings allow an import.
    virtual bool canImport() const = 0;
    // Runs the import; proxy carries progress and stop. crs (may be null)
    // receives the target system of the import's coordinate operation.
    virtual ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const = 0;
    // Forgets the file (setFileName("")) and the column types.
    virtual void clear();

    QVariant delimiter() const { return mDelimiter; }
    bool consecutiveDelimitersAsOne() const { return mConsecutiveDelimitersAsOne; }
    int numberOfColumns() const { return mNumberOfColumns; }
    QString fileName() const { return mFileName; }
    // Up to PreviewLineCount lines' worth of data lines, unsplit.
    const QStringList &previewLines() const { return mPreviewLines; }

    // The column's type, or the empty QVariant.
    QVariant columnType(int column) const;
    // The first column holding type (QVariant equality); -1 when none does.
    int columnOfType(const QVariant &type) const;

    // For a new path: stores it, reads the preview and emits dataChanged();
    // returns whether the file opened. The path already set does nothing and
    // returns false.
    bool setFileName(const QString &path);
    // Text delimiter, matched without regard to letter case.
    void setTextDelimiter(const QString &text);
    void setRegexDelimiter(const QRegularExpression &pattern);
    // A QRegularExpression (or a value converting to one) or a text; any
    // other value logs a warning and returns false.
    bool setDelimiter(const QVariant &delimiter);
    void setConsecutiveDelimitersAsOne(bool asOne);
    // Gives column the type, taking it away from the column that held it.
    void setColumnType(int column, const QVariant &type);
    void clearColumnTypes();

    // The splitter of the current delimiter and flag; it keeps them.
    Splitter getSplitter() const;
    // Hands the fields of each data line among the first maxLines lines
    // (all when negative) to handler and ORs the results. Error when the
    // file cannot be opened. With a proxy: its one cast (a stepper over the
    // file's bytes) and a check point per line, which throws on stop.
    ImportStatus readLines(const LineHandler &handler, int maxLines, Approximator::Proxy *proxy) const;
    ImportStatus readLines(const LineHandler &handler, Approximator::Proxy *proxy) const;
    // The fields of the data lines among the first n lines.
    QList<QStringList> readData(int n) const;

signals:
    void delimiterChanged(const QVariant &delimiter);
    void consecutiveDelimitersAsOneChanged(bool asOne);
    void dataChanged();
    void numberOfColumnsChanged(int count);
    // Column -1 with the empty QVariant: every type was removed.
    void columnTypeChanged(int column, const DsvImporter::Column &type);

private:
    void updateNumberOfColumns();

    bool mConsecutiveDelimitersAsOne = false;
    QVariant mDelimiter;
    QString mFileName;
    QStringList mPreviewLines;
    int mNumberOfColumns = 0;
    QMap<int, QVariant> mColumnTypes;
};

inline DsvImporter::ImportStatus operator|(DsvImporter::ImportStatus a, DsvImporter::ImportStatus b)
{
    return static_cast<DsvImporter::ImportStatus>(static_cast<int>(a) | static_cast<int>(b));
}

inline DsvImporter::ImportStatus &operator|=(DsvImporter::ImportStatus &a, DsvImporter::ImportStatus b)
{
    return a = a | b;
}

// Whether status holds the Success bit (Success or Success_Partial).
inline bool hasSuccess(DsvImporter::ImportStatus status)
{
    return (static_cast<int>(status) & DsvImporter::Success) != 0;
}

// Splits a line at every match of a pattern; empty parts are dropped with
// Qt::SkipEmptyParts. The white-space class "\s" takes a fast path with the
// same result.
class splitByRegularExpression
{
public:
    splitByRegularExpression(const QRegularExpression &pattern, Qt::SplitBehavior behavior);
    QStringList operator()(const QString &line) const;

private:
    QRegularExpression mPattern;
    Qt::SplitBehavior mBehavior;
    bool mWhiteSpaceClass;
};

// Splits a line at every occurrence of a text, letters compared without
// regard to case.
class splitByText
{
public:
    splitByText(const QString &text, Qt::SplitBehavior behavior);
    QStringList operator()(const QString &line) const;

private:
    QString mText;
    Qt::SplitBehavior mBehavior;
};

// Runs importer.import with a progress run that reports to nobody and
// cannot be paused; exceptions pass to the caller.
DsvImporter::ImportStatus runImporter(const DsvImporter &importer, HolmvarenCRS *crs);

// True when exactly one value is non-zero.
bool exactlyOne(std::initializer_list<int> values);
