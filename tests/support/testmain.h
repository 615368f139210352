#ifndef TESTMAIN_H
#define TESTMAIN_H

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

// Every test process gets its own settings location before the first
// QSettings exists (Qt caches the path), so tests can run side by side.
// File dialogs are Qt's own widgets, which a test can answer.
#define HPD_TEST_MAIN(TestObject)                                                   \
    int main(int argc, char *argv[])                                                \
    {                                                                               \
        QTemporaryDir configHome;                                                   \
        if (!configHome.isValid())                                                  \
            return 2;                                                               \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                          \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                    \
        QApplication app(argc, argv);                                               \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                    \
        TestObject tc;                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                  \
        return QTest::qExec(&tc, argc, argv);                                       \
    }

#endif // TESTMAIN_H
