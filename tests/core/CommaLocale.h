#pragma once

#include "tests/common/TestHelpers.h"

#include <QFileInfo>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace korvenda::test {

// Returns the name of a C locale whose decimal point is a comma, or "" when
// none can be had: an installed de_DE.UTF-8, else one compiled by localedef
// into a temporary folder that LOCPATH then names (for the whole program).
inline std::string commaLocale()
{
    static const std::string name = [] {
        const auto works = [](const char *candidate) {
            const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
            const bool ok = std::setlocale(LC_NUMERIC, candidate)
                && std::string(std::localeconv()->decimal_point) == ",";
            std::setlocale(LC_NUMERIC, previous.c_str());
            return ok;
        };
        const char *const candidate = "de_DE.UTF-8";
        if (works(candidate))
            return std::string(candidate);
        const QString localedef = findTool("localedef");
        if (localedef.isEmpty() || !QFileInfo::exists("/usr/share/i18n/locales/de_DE"))
            return std::string();
        static const auto dir = std::make_unique<TempDir>();
        runTool(localedef, {"-i", "de_DE", "-f", "UTF-8", dir->filePath(candidate)});
        setenv("LOCPATH", dir->path().toLocal8Bit().constData(), 1);
        return works(candidate) ? std::string(candidate) : std::string();
    }();
    return name;
}

} // namespace korvenda::test

// Skips the current test when no comma-decimal locale can be had; declares
// `var` with its name otherwise.
#define KORVENDA_COMMA_LOCALE_OR_SKIP(var)                                                        \
    const std::string var = ::korvenda::test::commaLocale();                                       \
    if (var.empty())                                                                                \
    GTEST_SKIP() << "no comma-decimal locale (de_DE.UTF-8) available"
