#include <QApplication>
#include <QTranslator>

#include <gtest/gtest.h>

// Test programs run with a Qt application (offscreen when there is no
// display) and the English catalogue, as the program does.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/i18n_en.qm")))
        QCoreApplication::installTranslator(&english);
    return RUN_ALL_TESTS();
}
