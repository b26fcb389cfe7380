#include "io/formats/TokenReader.h"

#include <QRegularExpression>
#include <QVector>

void TokenReader::load(const QStringList &tokens)
{
    mTokens = tokens;
    mNext = 0;
    mGood = true;
    mConverted = true;
}

bool TokenReader::take(QString &field)
{
    if (!mGood)
        return false;
    if (mNext >= mTokens.size()) {
        mGood = false;
        return false;
    }
    field = mTokens[mNext++];
    return true;
}

TokenReader &TokenReader::readDouble(double &out)
{
    QString field;
    if (take(field)) {
        const double value = field.toDouble(&mConverted);
        if (mConverted)
            out = value;
        else
            mGood = false;
    }
    return *this;
}

TokenReader &TokenReader::readFloat(float &out)
{
    QString field;
    if (take(field)) {
        const float value = field.toFloat(&mConverted);
        if (mConverted)
            out = value;
        else
            mGood = false;
    }
    return *this;
}

TokenReader &TokenReader::readString(QString &out)
{
    QString field;
    if (take(field))
        out = field;
    return *this;
}

TokenReader::FaceVertex TokenReader::readFaceVertex()
{
    FaceVertex corner;
    QString field;
    if (!take(field))
        return corner;
    const QVector<QStringRef> parts = field.splitRef(QLatin1Char('/'));
    int *targets[3] = {&corner.vertex, &corner.texture, &corner.normal};
    bool *flags[3] = {&corner.hasVertex, &corner.hasTexture, nullptr};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        if (ok)
            *targets[i] = value;
        if (ok && flags[i])
            *flags[i] = true;
    }
    return corner;
}

QStringList splitFields(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.split(blanks, Qt::SkipEmptyParts);
}
