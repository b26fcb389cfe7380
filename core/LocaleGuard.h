#pragma once

#include <string>

// Switches one category of the process-wide C locale (LC_NUMERIC, LC_ALL)
// to name for its lifetime and restores the previous setting afterwards.
// The change affects every thread while the guard lives. A name that is not
// available leaves the category unchanged.
class LocaleGuard
{
public:
    LocaleGuard(int category, const char *name);
    ~LocaleGuard();
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

private:
    int mCategory;
    bool mHasPrevious = false;
    std::string mPrevious;
};
