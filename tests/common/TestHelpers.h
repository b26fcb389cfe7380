#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class QTemporaryDir;

namespace korvenda::test {

// A fresh temporary folder, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    QString path() const;
    // Returns the absolute path of name inside the folder.
    QString filePath(const QString &name) const;

private:
    std::unique_ptr<QTemporaryDir> mDir;
};

// Makes path the process's current directory (failing the current test when
// it cannot) and restores the previous one with the object.
class CurrentFolderScope
{
public:
    explicit CurrentFolderScope(const QString &path);
    ~CurrentFolderScope();
    CurrentFolderScope(const CurrentFolderScope &) = delete;
    CurrentFolderScope &operator=(const CurrentFolderScope &) = delete;

private:
    QString mPrevious;
};

// Returns the shared test-data folder (KORVENDA_SHARED_DATA, else
// ../shared/data beside the checkout), or an empty string when it is absent.
QString sharedDataDir();
// Returns the absolute path of relative inside the shared test data, or an
// empty string when that file or folder is absent.
QString sharedDataPath(const QString &relative);
// Returns the path of a peer tool on PATH, or an empty string.
QString findTool(const QString &name);
// Returns the Debian system Python (/usr/bin/python3) when it can import
// every module named, else an empty string.
QString pythonWithModules(const QStringList &modules);

// Returns the whole content of path; fails the current test when it cannot be read.
QByteArray readFile(const QString &path);
// Writes content to path, making its folder first; fails the current test when it cannot.
void writeFile(const QString &path, const QByteArray &content);

// Runs program with arguments; returns its exit code (-1 when it could not
// run or timed out) and fills the outputs.
int runTool(const QString &program, const QStringList &arguments, QByteArray *standardOutput = nullptr,
            QByteArray *standardError = nullptr, int timeoutMs = 120000);

// Returns a python3-avro script: body after the imports (base64, hashlib, io,
// json, sys, avro.schema, avro.io) and write_container(path, text, datum,
// extra_meta=()), which writes the magic, the metadata (the (key, bytes) pairs of
// extra_meta, then the stored schema text) and the datum in frames that each end
// in their MD5 digest.
QString pythonContainerWriter(const QString &body);
// As pythonContainerWriter, but first opens the container named by sys.argv[1]:
// checks every frame's digest and the magic and leaves payload (the frames'
// content), meta, text (the stored schema), schema, and stream and decoder at the datum.
QString pythonContainerReader(const QString &body);

} // namespace korvenda::test

// Skips the current test when the shared test data lacks `relative`;
// declares `var` with its absolute path otherwise.
#define KORVENDA_SHARED_DATA_OR_SKIP(var, relative)                                          \
    const QString var = ::korvenda::test::sharedDataPath(relative);                          \
    if (var.isEmpty())                                                                         \
    GTEST_SKIP() << "shared test data missing: " << QString(relative).toStdString()

// Skips the current test when the peer tool is not on PATH; declares `var`.
#define KORVENDA_TOOL_OR_SKIP(var, name)                                                      \
    const QString var = ::korvenda::test::findTool(name);                                     \
    if (var.isEmpty())                                                                         \
    GTEST_SKIP() << "peer tool missing: " << QString(name).toStdString()

// Skips the current test when /usr/bin/python3 lacks a module; declares `var`.
#define KORVENDA_PYTHON_OR_SKIP(var, ...)                                                     \
    const QString var = ::korvenda::test::pythonWithModules(QStringList{__VA_ARGS__});        \
    if (var.isEmpty())                                                                         \
    GTEST_SKIP() << "python3 module missing: " << QStringList{__VA_ARGS__}.join(", ").toStdString()
