#pragma once

#include <QString>

#include <exception>

// An exception carrying a translation key and its context instead of a text;
// the message is translated where it is shown. Both pointers must be string
// literals (or otherwise outlive the exception); they are not owned.
class tr_exception : public std::exception
{
public:
    tr_exception(const char *context, const char *key) noexcept;

    // Returns the key, untranslated.
    const char *what() const noexcept override;

    const char *context() const noexcept { return mContext; }
    const char *key() const noexcept { return mKey; }
    // Returns the key translated in its context (the key itself when the
    // catalogue lacks it).
    QString translated() const;

private:
    const char *mContext;
    const char *mKey;
};
