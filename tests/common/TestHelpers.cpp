#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace korvenda::test {

TempDir::TempDir()
    : mDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/korvenda-test-XXXXXX"))
{
    if (!mDir->isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() = default;

QString TempDir::path() const
{
    return mDir->path();
}

QString TempDir::filePath(const QString &name) const
{
    return mDir->filePath(name);
}

CurrentFolderScope::CurrentFolderScope(const QString &path)
    : mPrevious(QDir::currentPath())
{
    if (!QDir::setCurrent(path))
        ADD_FAILURE() << "cannot make " << path.toStdString() << " the current directory";
}

CurrentFolderScope::~CurrentFolderScope()
{
    QDir::setCurrent(mPrevious);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return QByteArray();
    }
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << "cannot write " << path.toStdString();
    ASSERT_EQ(file.write(content), content.size()) << "cannot write " << path.toStdString();
}

QString sharedDataDir()
{
    QString dir = qEnvironmentVariable("KORVENDA_SHARED_DATA");
    if (dir.isEmpty())
        dir = QStringLiteral(KORVENDA_SOURCE_DIR "/../shared/data");
    QFileInfo info(dir);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

QString sharedDataPath(const QString &relative)
{
    const QString dir = sharedDataDir();
    if (dir.isEmpty())
        return {};
    QFileInfo info(QDir(dir).filePath(relative));
    return info.exists() ? info.absoluteFilePath() : QString();
}

QString findTool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

QString pythonWithModules(const QStringList &modules)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        return {};
    QString code;
    for (const QString &module : modules)
        code += QStringLiteral("import %1\n").arg(module);
    return runTool(python, {"-c", code}) == 0 ? python : QString();
}

int runTool(const QString &program, const QStringList &arguments, QByteArray *standardOutput,
            QByteArray *standardError, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (standardOutput)
        *standardOutput = process.readAllStandardOutput();
    if (standardError)
        *standardError = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace {

const char *const kPythonContainerWriter = R"(
import base64, hashlib, io, json, sys, avro.schema, avro.io
def write_container(path, text, datum, extra_meta=()):
    out = io.BytesIO()
    encoder = avro.io.BinaryEncoder(out)
    out.write(b'kvd\x01')
    entries = tuple(extra_meta) + (('holmvaren.schema', text.encode('utf-8')),)
    encoder.write_long(len(entries))
    for key, value in entries:
        encoder.write_utf8(key)
        encoder.write_bytes(value)
    encoder.write_long(0)
    avro.io.DatumWriter(avro.schema.parse(text)).write(datum, encoder)
    written = out.getvalue()
    with open(path, 'wb') as f:
        for at in range(0, len(written), 8176):
            part = written[at:at + 8176]
            f.write(part + hashlib.md5(part).digest())
)";

const char *const kPythonContainerReader = R"(
data = open(sys.argv[1], 'rb').read()
payload = b''
for at in range(0, len(data), 8192):
    frame = data[at:at + 8192]
    assert hashlib.md5(frame[:-16]).digest() == frame[-16:], 'digest of frame %d' % (at // 8192)
    payload += frame[:-16]
assert payload[:4] == b'kvd\x01'
stream = io.BytesIO(payload[4:])
decoder = avro.io.BinaryDecoder(stream)
meta = {}
count = decoder.read_long()
while count != 0:
    if count < 0:
        count = -count
        decoder.read_long()
    for _ in range(count):
        key = decoder.read_utf8()
        meta[key] = decoder.read_bytes()
    count = decoder.read_long()
text = meta['holmvaren.schema'].decode('utf-8')
schema = avro.schema.parse(text)
)";

} // namespace

QString pythonContainerWriter(const QString &body)
{
    return QString::fromLatin1(kPythonContainerWriter) + body;
}

QString pythonContainerReader(const QString &body)
{
    return QString::fromLatin1(kPythonContainerWriter) + QString::fromLatin1(kPythonContainerReader) + body;
}

} // namespace korvenda::test
