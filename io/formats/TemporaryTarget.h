#pragma once

#include <QString>

// A temporary file beside a target, for writers that need a file name (the
// codec libraries open files by name): removed unless committed, and the
// commit replaces the target in one step, so a failed or stopped save leaves
// an existing file as it was.
class TemporaryTarget
{
public:
    // Creates a hidden, uniquely named empty file in the target's folder;
    // path() is empty when that fails.
    explicit TemporaryTarget(const QString &target);
    ~TemporaryTarget();
    TemporaryTarget(const TemporaryTarget &) = delete;
    TemporaryTarget &operator=(const TemporaryTarget &) = delete;

    const QString &path() const { return mPath; }
    // Renames the written file to target; false when that fails.
    bool commit(const QString &target);

private:
    QString mPath;
};
