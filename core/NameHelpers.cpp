#include "core/NameHelpers.h"

#include <QRegularExpressionMatch>
#include <QStringList>

#include <cstdint>

NamePattern::NamePattern(const QString &format, const QRegularExpression &expression)
    : format(format)
    , expression(expression)
{
}

QString uniqueName(const NamePattern &pattern, const std::function<bool(const QString &)> &isFree,
                   const QString &name)
{
    if (isFree(name))
        return name;
    const QStringList captured = pattern.expression.match(name).capturedTexts();
    const QString base = captured.size() > 1 ? captured.at(1) : name;
    qlonglong n = 1;
    if (captured.size() > 3) {
        bool ok = false;
        n = captured.at(3).toLongLong(&ok);
        if (!ok)
            n = 1;
    }
    for (;; ++n) {
        const QString candidate = pattern.format.arg(base, QString::number(n));
        if (isFree(candidate))
            return candidate;
    }
}

QString incrementTrailingNumber(const QString &name)
{
    int start = name.size();
    while (start > 0 && name.at(start - 1) >= QLatin1Char('0') && name.at(start - 1) <= QLatin1Char('9'))
        --start;
    // Decimal increment on the digits themselves: no width limit, no overflow.
    QString digits = name.mid(start);
    int i = digits.size() - 1;
    while (i >= 0 && digits.at(i) == QLatin1Char('9')) {
        digits[i] = QLatin1Char('0');
        --i;
    }
    if (i >= 0)
        digits[i] = QChar(digits.at(i).unicode() + 1);
    else
        digits.prepend(QLatin1Char('1'));
    return name.left(start) + digits;
}

QString superscriptNumber(int n)
{
    static const char16_t digits[10] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                        0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    // 64-bit magnitude, so the smallest int has one too.
    std::int64_t value = n;
    const bool negative = value < 0;
    if (negative)
        value = -value;
    QString result;
    do {
        result.prepend(QChar(digits[value % 10]));
        value /= 10;
    } while (value != 0);
    if (negative)
        result.prepend(QChar(0x207B));
    return result;
}
