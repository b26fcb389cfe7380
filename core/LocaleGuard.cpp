#include "core/LocaleGuard.h"

#include <clocale>

LocaleGuard::LocaleGuard(int category, const char *name)
    : mCategory(category)
{
    // Copied: the C library may overwrite the string it returns.
    if (const char *previous = std::setlocale(category, nullptr)) {
        mPrevious = previous;
        mHasPrevious = true;
    }
    std::setlocale(category, name);
}

LocaleGuard::~LocaleGuard()
{
    if (mHasPrevious)
        std::setlocale(mCategory, mPrevious.c_str());
}
