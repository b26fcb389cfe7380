#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

// Test programs run with a Qt application (offscreen when there is no
// display) and the English catalogue, as the program does. Each process gets
// its own settings, data and cache folders, so tests never read the user's
// settings or those of a test running beside them. OpenGL contexts share one
// global group, as in the program.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // KORVENDA_TEST_HOME names the folder instead, for tests that start a
    // child process on the same settings.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/korvenda-test-home-XXXXXX"));
    const QString given = qEnvironmentVariable("KORVENDA_TEST_HOME");
    const QString homePath = given.isEmpty() ? home.path() : given;
    if (!given.isEmpty() || home.isValid()) {
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = homePath + '/' + QString::fromLatin1(name).toLower();
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/i18n_en.qm")))
        QCoreApplication::installTranslator(&english);
    return RUN_ALL_TESTS();
}
