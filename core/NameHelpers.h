#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>

// Splits a name into a base (capture 1) and an optional number (capture 3),
// and rebuilds names from format (%1 base, %2 number). The point lists use
// "^(.+?)( \\(([0-9]+)\\))?$" with "%1 (%2)": Point, Point (1), Point (2).
struct NamePattern
{
    NamePattern(const QString &format, const QRegularExpression &expression);

    QString format;
    QRegularExpression expression;
};

// Returns name when isFree accepts it, else the first free name of the
// pattern counting on from the name's own number (or from 1).
QString uniqueName(const NamePattern &pattern, const std::function<bool(const QString &)> &isFree,
                   const QString &name);

// Returns name with its trailing decimal number increased by one, keeping the
// width with leading zeros (Point009 -> Point010, Point99 -> Point100); a name
// without one gets 1 appended.
QString incrementTrailingNumber(const QString &name);

// Returns n in Unicode superscript digits, with a superscript minus when negative.
QString superscriptNumber(int n);
