#ifndef TESTMAIN_H
#define TESTMAIN_H

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

// Gives the process its own settings location before the first QSettings
// exists (Qt caches the path), so tests and benchmarks can run side by side
// and never touch the user's file; the offscreen platform unless another one
// is asked for. False when the temporary folder could not be made.
inline bool usePrivateEnvironment(const QTemporaryDir &configHome)
{
    if (!configHome.isValid())
        return false;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// File dialogs are Qt's own widgets, which a test can answer. prepare, a
// bool expression, runs before the application object exists (for set-ups
// that Qt or the platform read only once); false ends the test at once.
#define HPD_TEST_MAIN_PREPARED(TestObject, prepare)                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QTemporaryDir configHome;                                                                  \
        if (!usePrivateEnvironment(configHome) || !(prepare))                                      \
            return 2;                                                                              \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                   \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#define HPD_TEST_MAIN(TestObject) HPD_TEST_MAIN_PREPARED(TestObject, true)

// For tests that run whole passes of the start-up loop: each pass builds its
// own application object, so the test builds none and acts inside every pass
// through passDriver, which Qt calls from each application's constructor.
#define HPD_PASS_TEST_MAIN(TestObject, passDriver)                                                 \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QTemporaryDir configHome;                                                                  \
        if (!usePrivateEnvironment(configHome))                                                    \
            return 2;                                                                              \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                               \
        qAddPreRoutine(passDriver);                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif // TESTMAIN_H
