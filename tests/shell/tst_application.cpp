// Drives whole passes of the start-up loop in-process. Every pass builds its
// own application object, so this test has no QApplication of its own: a Qt
// pre-routine, which runs inside every application construction, starts a
// driver for the new pass. The driver answers the session dialog and the file
// dialogs, notes what the pass looked like once its window is up, and ends the
// pass with the exit code the test planned.

#include "link/serialportlister.h"
#include "registers/definitions.h"
#include "shell/application.h"
#include "shell/mainwindow.h"
#include "shell/passdriver.h"
#include "shell/sessionfiles.h"
#include "shell/settingsfile.h"
#include "support/modalboxcloser.h"
#include "support/testmain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int TimedOut = 99;

struct PassPlan {
    QString dialogButton; // pressed in the session dialog; empty closes the dialog
    QString dialogButtonAgain = QStringLiteral("Restore Last Session"); // when it comes back
    QStringList boxButtons; // pressed in the message boxes, in order; else the first button
    QStringList fileAnswers; // answers to the file dialogs, in order; empty cancels
    bool openFile = false; // File > Open before ending the pass
    int exitCode = 0;
};

struct PassSeen {
    bool dialogShown = false;
    int dialogShows = 0;
    ModalBoxCloser::Record dialog;
    QList<ModalBoxCloser::Record> boxes;
    QList<FileDialogSeen> fileDialogs;
    bool windowShown = false;
    QVariant chipId; // as the window found the settings
    QVariant custom;
    QString applicationName;
    QString organizationName;
    QString organizationDomain;
    QSettings::Format defaultFormat = QSettings::NativeFormat;
    QString settingsFileName;
    QByteArray settingsAtWindow; // the settings file's bytes once the window was up
    bool hasIcon = false;
};

QList<PassPlan> plans;
QList<PassSeen> seen;

QAction *actionNamed(QWidget *window, const QString &text)
{
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

class PassDriver : public QObject
{
public:
    explicit PassDriver(QObject *parent)
        : QObject(parent)
        , plan(plans.isEmpty() ? PassPlan() : plans.takeFirst())
        , closer(this)
        , index(seen.size())
    {
        seen.append(PassSeen());
        for (const QString &caption : qAsConst(plan.boxButtons))
            closer.queueButton(caption);
        for (const QString &answer : qAsConst(plan.fileAnswers))
            closer.queueFileName(answer);
        const ModalBoxCloser::Handler recordFile = recordFileDialogs(&seen.last().fileDialogs);
        closer.setHandler([this, recordFile](QWidget *modal) {
            if (modal->inherits("SettingDialog"))
                return answerSessionDialog(modal);
            return recordFile(modal);
        });
        connect(&poll, &QTimer::timeout, this, &PassDriver::checkForWindow);
        poll.start(10);
        // A pass that never reaches its window must not hang the suite.
        connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(TimedOut); });
        watchdog.start(30000);
        // Gone before the application object, while timers can still stop.
        connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] { delete this; });
    }

    // Also when the pass ends without a window (and so without aboutToQuit).
    ~PassDriver() override { seen[index].boxes = closer.records(); }

private:
    bool answerSessionDialog(QWidget *dialog)
    {
        PassSeen &pass = seen[index];
        pass.dialogShown = true;
        pass.dialog = ModalBoxCloser::describe(dialog);
        const QString caption
            = pass.dialogShows++ == 0 ? plan.dialogButton : plan.dialogButtonAgain;
        if (caption.isEmpty())
            return false;
        const auto buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            // Queued: "Load File" opens a file dialog, which the closer can
            // only answer once its own poll has returned.
            if (button->text() == caption)
                QTimer::singleShot(0, button, &QPushButton::click);
        }
        return true;
    }

    void checkForWindow()
    {
        if (QApplication::activeModalWidget())
            return;
        MainWindow *window = shownMainWindow();
        if (!window)
            return;
        poll.stop();

        PassSeen &pass = seen[index];
        pass.windowShown = true;
        const QSettings settings;
        pass.chipId = settings.value(QStringLiteral("chipid"));
        pass.custom = settings.value(QStringLiteral("custom"));
        pass.settingsFileName = settings.fileName();
        pass.settingsAtWindow = fileBytes(settings.fileName());
        pass.applicationName = QCoreApplication::applicationName();
        pass.organizationName = QCoreApplication::organizationName();
        pass.organizationDomain = QCoreApplication::organizationDomain();
        pass.defaultFormat = QSettings::defaultFormat();
        pass.hasIcon = !QApplication::windowIcon().availableSizes().isEmpty();

        if (!plan.openFile) {
            QCoreApplication::exit(plan.exitCode);
            return;
        }
        QAction *open = actionNamed(window, QStringLiteral("Open"));
        if (!open) {
            QCoreApplication::exit(TimedOut);
            return;
        }
        open->trigger();
        // Later than the loop's end when File > Open asked for a restart:
        // then this never fires and the restart code stands.
        const int code = plan.exitCode;
        QTimer::singleShot(100, this, [code] { QCoreApplication::exit(code); });
    }

    PassPlan plan;
    ModalBoxCloser closer;
    int index; // of this pass in seen
    QTimer poll;
    QTimer watchdog;
};

void startPassDriver()
{
    new PassDriver(qApp);
}

int passArgc = 1;
char passName[] = "tst_application";
char *passArgv[] = { passName, nullptr };

int runLoop()
{
    return runApplication(passArgc, passArgv);
}

// Without the powers that let root read any file, for the calling thread
// only (where the program reads its settings), while the object lives.
class WithoutReadOverride
{
public:
    WithoutReadOverride()
    {
        if (::geteuid() != 0) {
            active = true;
            return;
        }
        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
        lowered[0].effective
            &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active = ::syscall(SYS_capset, &header, lowered) == 0;
        restore = active;
    }
    ~WithoutReadOverride()
    {
        if (restore)
            ::syscall(SYS_capset, &header, saved);
    }
    WithoutReadOverride(const WithoutReadOverride &) = delete;
    WithoutReadOverride &operator=(const WithoutReadOverride &) = delete;

    bool active = false;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool restore = false;
};

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void restartCodes_data();
    void restartCodes();
    void sessionDialog_data();
    void sessionDialog();
    void fileOpen_data();
    void fileOpen();
    void applicationIdentity();
    void iconFromWorkingDirectory_data();
    void iconFromWorkingDirectory();
    void backupBeforeDiscarding_data();
    void backupBeforeDiscarding();
    void unreadableSettingsFile();
    void newSessionWhenTheFileCannotBeDeleted();

private:
    QString sessionFile(const QString &kind);

    QTemporaryDir sessions;
    QString settingsFile;
};

void TestApplication::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
    QVERIFY(sessions.isValid());
    // No kit, and no scan of this machine's ports.
    setSerialPortLister([] { return QList<SerialPortEntry>(); });
}

void TestApplication::init()
{
    plans.clear();
    seen.clear();
    // Also the folder: the first run of a user has none.
    QDir(QFileInfo(settingsFile).absolutePath()).removeRecursively();
}

// "none": no file; "66": "chipid" 66; "nochip": no "chipid"; "unreadable";
// anything else is taken as a path.
QString TestApplication::sessionFile(const QString &kind)
{
    if (kind.isEmpty())
        return QString();
    if (kind == QLatin1String("unreadable"))
        return unreadableFile();
    const QString path = sessions.filePath(kind + QStringLiteral(".ini"));
    if (kind == QLatin1String("66"))
        writeIni(path, { { "chipid", 66 }, { "custom", "session" } });
    else if (kind == QLatin1String("nochip"))
        writeIni(path, { { "custom", "session" } });
    return path;
}

void TestApplication::restartCodes_data()
{
    QTest::addColumn<int>("firstExit");
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("chipIdAfter");
    QTest::addColumn<bool>("customKept");

    QTest::newRow("-420 reloads the file as it is") << EXIT_CODE_RELOAD << 2 << 1234 << true;
    QTest::newRow("-421 clears it for revision B") << EXIT_CODE_RESET_REV_B << 2 << 66 << false;
    QTest::newRow("-422 clears it for revision C") << EXIT_CODE_RESET_REV_C << 2 << 67 << false;
    QTest::newRow("0 ends the program") << 0 << 1 << 1234 << true;
    QTest::newRow("another code ends it") << 3 << 1 << 1234 << true;
    QTest::newRow("-419 ends it") << -419 << 1 << 1234 << true;
    QTest::newRow("-423 ends it") << -423 << 1 << 1234 << true;
}

void TestApplication::restartCodes()
{
    QFETCH(int, firstExit);
    QFETCH(int, passes);
    QFETCH(int, chipIdAfter);
    QFETCH(bool, customKept);

    writeIni(settingsFile, { { "chipid", 1234 }, { "custom", "kept" } });
    PassPlan first;
    first.exitCode = firstExit;
    PassPlan second;
    second.exitCode = 7;
    plans = { first, second };

    const int result = runLoop();

    QCOMPARE(seen.size(), passes);
    QCOMPARE(result, passes == 1 ? firstExit : 7);
    QVERIFY(seen.first().dialogShown);
    const PassSeen &last = seen.last();
    QVERIFY(last.windowShown);
    if (passes > 1)
        QVERIFY(!last.dialogShown);
    QCOMPARE(last.chipId.toInt(), chipIdAfter);
    QCOMPARE(last.custom.isValid(), customKept);
}

void TestApplication::sessionDialog_data()
{
    QTest::addColumn<bool>("existingFile");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("chipId");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<bool>("warning");

    const QString restore = QStringLiteral("Restore Last Session");
    const QString load = QStringLiteral("Load File");
    const QString fresh = QStringLiteral("Start a New Session");

    QTest::newRow("restore keeps the file") << true << restore << "" << 1234 << "old" << false;
    QTest::newRow("restore on a first run") << false << restore << "" << 67 << "" << false;
    QTest::newRow("closed without a button") << true << ""
                                             << "" << 1234 << "old" << false;
    QTest::newRow("new session empties it") << true << fresh << "" << 67 << "" << false;
    QTest::newRow("new session on a first run") << false << fresh << "" << 67 << "" << false;
    QTest::newRow("load keeps a loaded chipid 66")
        << true << load << "66" << 66 << "session" << false;
    QTest::newRow("load without chipid gets 67")
        << true << load << "nochip" << 67 << "session" << false;
    QTest::newRow("load on a first run") << false << load << "66" << 66 << "session" << false;
    QTest::newRow("load cancelled") << true << load << "" << 1234 << "old" << false;
    QTest::newRow("failed load keeps the settings")
        << true << load << "unreadable" << 1234 << "old" << true;
}

void TestApplication::sessionDialog()
{
    QFETCH(bool, existingFile);
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(int, chipId);
    QFETCH(QString, custom);
    QFETCH(bool, warning);

    if (existingFile)
        writeIni(settingsFile, { { "chipid", 1234 }, { "custom", "old" } });
    const QString chosen = sessionFile(answer);
    PassPlan first;
    first.dialogButton = button;
    if (button == QLatin1String("Load File"))
        first.fileAnswers = QStringList(chosen);
    plans = { first };

    QCOMPARE(runLoop(), 0);

    QCOMPARE(seen.size(), 1);
    const PassSeen &pass = seen.first();
    QVERIFY(pass.dialogShown);
    QCOMPARE(pass.dialog.text, QStringLiteral("Wich setting do you want to load?"));
    QCOMPARE(pass.dialog.buttons,
             QStringList({ "Restore Last Session", "Load File", "Start a New Session" }));
    QVERIFY(pass.dialog.title.isEmpty());
    QVERIFY(pass.windowShown);
    QCOMPARE(pass.chipId.toInt(), chipId);
    QCOMPARE(pass.custom.toString(), custom);
    if (button == QLatin1String("Load File")) {
        QCOMPARE(pass.fileDialogs.size(), 1);
        QCOMPARE(pass.fileDialogs.first().title, QStringLiteral("Open Settings"));
        QCOMPARE(pass.fileDialogs.first().filters, QStringList({ "INI Files (*.ini)" }));
    }
    QCOMPARE(hasWarningNaming(pass.boxes, chosen, readErrorOf(chosen)), warning);
    QCOMPARE(messageBoxCount(pass.boxes), warning ? 1 : 0);
}

void TestApplication::fileOpen_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("warning");

    QTest::newRow("a loaded file restarts without the dialog") << "nochip" << 2 << false;
    QTest::newRow("cancelled") << "" << 1 << false;
    QTest::newRow("failed load keeps the settings") << "unreadable" << 1 << true;
}

void TestApplication::fileOpen()
{
    QFETCH(QString, answer);
    QFETCH(int, passes);
    QFETCH(bool, warning);

    writeIni(settingsFile, { { "chipid", 1234 }, { "custom", "old" } });
    const QString chosen = sessionFile(answer);
    PassPlan first;
    first.openFile = true;
    first.fileAnswers = QStringList(chosen);
    first.exitCode = 7;
    PassPlan second;
    second.exitCode = 7;
    plans = { first, second };

    QCOMPARE(runLoop(), 7);

    QCOMPARE(seen.size(), passes);
    const PassSeen &opened = seen.first();
    QCOMPARE(opened.fileDialogs.size(), 1);
    QCOMPARE(opened.fileDialogs.first().title, QStringLiteral("Open Settings"));
    QCOMPARE(opened.fileDialogs.first().filters, QStringList({ "INI Files (*.ini)" }));
    QCOMPARE(hasWarningNaming(opened.boxes, chosen, readErrorOf(chosen)), warning);

    if (passes == 2) {
        // The loaded file as it is: no dialog and no "chipid" default.
        const PassSeen &restarted = seen.last();
        QVERIFY(!restarted.dialogShown);
        QVERIFY(restarted.windowShown);
        QVERIFY(!restarted.chipId.isValid());
        QCOMPARE(restarted.custom.toString(), QStringLiteral("session"));
    } else {
        const QSettings settings;
        QCOMPARE(settings.value("chipid").toInt(), 1234);
        QCOMPARE(settings.value("custom").toString(), QStringLiteral("old"));
    }
}

void TestApplication::applicationIdentity()
{
    QCOMPARE(runLoop(), 0);

    QCOMPARE(seen.size(), 1);
    const PassSeen &pass = seen.first();
    QCOMPARE(pass.applicationName, QStringLiteral("HPD5520-KIT Controller"));
    QCOMPARE(pass.organizationName, QStringLiteral("Talvik Technologies Inc."));
    QCOMPARE(pass.organizationDomain, COMPANY_DOMAIN);
    QCOMPARE(pass.defaultFormat, QSettings::IniFormat);
    QVERIFY2(pass.settingsFileName.endsWith(
                 QStringLiteral("/Talvik Technologies Inc./HPD5520-KIT Controller.ini")),
             qPrintable(pass.settingsFileName));
}

void TestApplication::iconFromWorkingDirectory_data()
{
    QTest::addColumn<bool>("iconPresent");
    QTest::newRow("talvik.ico in the working directory") << true;
    QTest::newRow("no icon file") << false;
}

void TestApplication::iconFromWorkingDirectory()
{
    QFETCH(bool, iconPresent);

    const QString icon = QFINDTESTDATA("../../talvik.ico");
    QVERIFY(!icon.isEmpty());
    QTemporaryDir workingDirectory;
    QVERIFY(workingDirectory.isValid());
    if (iconPresent)
        QVERIFY(QFile::copy(icon, workingDirectory.filePath("talvik.ico")));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workingDirectory.path()));
    const int result = runLoop();
    QDir::setCurrent(previous);

    QCOMPARE(result, 0);
    QCOMPARE(seen.first().hasIcon, iconPresent);
}

void TestApplication::backupBeforeDiscarding_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("blocked"); // a folder stands where the backup goes: the answer
    QTest::addColumn<QString>("customAfter"); // in the settings the last window found

    const QString goOn = QStringLiteral("Go On Without Backup");
    const QString cancel = QStringLiteral("Cancel");
    const QStringList operations
        = { "new session", "load file", "file open", "reset B", "reset C", "open the backup" };
    const QStringList customs = { "", "session", "session", "", "", "backup" };
    for (int i = 0; i < operations.size(); ++i) {
        const QString &operation = operations.at(i);
        QTest::addRow("%s", qPrintable(operation)) << operation << QString() << customs.at(i);
        // A folder in the backup's place cannot be chosen as a file to open.
        if (operation == QLatin1String("open the backup"))
            continue;
        QTest::addRow("%s, backup blocked, go on", qPrintable(operation))
            << operation << goOn << customs.at(i);
        // The file stays; the session dialog comes back for another choice,
        // the open window stays, a revision clearing ends the program.
        QTest::addRow("%s, backup blocked, cancel", qPrintable(operation))
            << operation << cancel
            << (operation.startsWith(QLatin1String("reset")) ? QString() : QStringLiteral("old"));
    }
    QTest::newRow("restore keeps no backup") << "restore" << QString() << "old";
}

void TestApplication::backupBeforeDiscarding()
{
    QFETCH(QString, operation);
    QFETCH(QString, blocked);
    QFETCH(QString, customAfter);

    writeIni(settingsFile, { { "chipid", 1234 }, { "custom", "old" } });
    const QByteArray settingsBefore = fileBytes(settingsFile);
    const QString backup = SettingsFile::backupFileName();
    QCOMPARE(backup, settingsFile + QStringLiteral(".bak"));
    QCOMPARE(SettingsFile::backupFileName(1), settingsFile + QStringLiteral(".bak.1"));
    // The backups of earlier sessions, which move down a generation.
    writeIni(backup, { { "chipid", 66 }, { "custom", "backup" } });
    writeIni(SettingsFile::backupFileName(1), { { "custom", "older" } });
    writeIni(SettingsFile::backupFileName(2), { { "custom", "oldest" } });
    const QByteArray backupBefore = fileBytes(backup);
    const QByteArray olderBefore = fileBytes(SettingsFile::backupFileName(1));
    const QByteArray oldestBefore = fileBytes(SettingsFile::backupFileName(2));
    QString blockedReason;
    if (!blocked.isEmpty()) {
        QVERIFY(QFile::remove(backup));
        QVERIFY(QDir().mkpath(backup));
        QSaveFile probe(backup);
        QVERIFY(!probe.open(QIODevice::WriteOnly) || !probe.commit());
        blockedReason = probe.errorString();
    }
    const bool cancelled = blocked == QLatin1String("Cancel");
    const bool reset = operation.startsWith(QLatin1String("reset"));

    PassPlan first;
    first.exitCode = 7;
    if (operation == QLatin1String("new session")) {
        first.dialogButton = QStringLiteral("Start a New Session");
    } else if (operation == QLatin1String("load file")) {
        first.dialogButton = QStringLiteral("Load File");
        first.fileAnswers = QStringList(sessionFile(QStringLiteral("66")));
    } else if (operation == QLatin1String("file open")
               || operation == QLatin1String("open the backup")) {
        first.openFile = true;
        first.fileAnswers
            = QStringList(operation == QLatin1String("file open") ? sessionFile("66") : backup);
    } else if (reset) {
        first.exitCode
            = operation.endsWith(QLatin1Char('B')) ? EXIT_CODE_RESET_REV_B : EXIT_CODE_RESET_REV_C;
    } else {
        first.dialogButton = QStringLiteral("Restore Last Session");
    }
    PassPlan second;
    second.exitCode = 7;
    (reset ? second : first).boxButtons = QStringList(blocked);
    plans = { first, second };

    // A cancelled clearing ends the program with the plain exit code.
    QCOMPARE(runLoop(), cancelled && reset ? 0 : 7);

    // What was discarded: the file as the session dialog found it, or as
    // the first window had it when File > Open or the reset came.
    const bool inDialog = !first.dialogButton.isEmpty();
    const QByteArray discarded = inDialog ? settingsBefore : seen.first().settingsAtWindow;

    QList<ModalBoxCloser::Record> boxes;
    for (const PassSeen &pass : qAsConst(seen))
        boxes += pass.boxes;
    if (cancelled) {
        // Nothing discarded, nothing moved, nothing restarted. (The window
        // built after the session dialog writes its defaults into the file.)
        if (inDialog)
            QCOMPARE(seen.first().chipId.toInt(), 1234);
        else
            QCOMPARE(fileBytes(settingsFile), discarded);
        QCOMPARE(seen.size(), reset ? 2 : 1);
        QCOMPARE(seen.last().windowShown, !reset);
        QCOMPARE(seen.first().dialogShows, inDialog ? 2 : 1);
        QCOMPARE(fileBytes(SettingsFile::backupFileName(1)), olderBefore);
        QCOMPARE(fileBytes(SettingsFile::backupFileName(2)), oldestBefore);
    } else {
        // The operation went on as it does without a backup.
        QVERIFY(seen.last().windowShown);
    }
    QCOMPARE(seen.last().custom.toString(), customAfter);

    if (operation == QLatin1String("restore")) {
        QCOMPARE(fileBytes(backup), backupBefore);
        QCOMPARE(fileBytes(SettingsFile::backupFileName(1)), olderBefore);
    } else if (!blocked.isEmpty()) {
        QVERIFY(QFileInfo(backup).isDir());
        QVERIFY(hasWarningNaming(boxes, QDir::toNativeSeparators(backup), blockedReason));
        QCOMPARE(messageBoxCount(boxes), 1);
        ModalBoxCloser::Record box;
        for (const ModalBoxCloser::Record &record : qAsConst(boxes)) {
            if (record.className == QLatin1String("QMessageBox"))
                box = record;
        }
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY(box.buttons.contains(QStringLiteral("Go On Without Backup")));
        QVERIFY(box.buttons.contains(QStringLiteral("Cancel")));
    } else {
        // The file as it was before this operation, and the older backups
        // one generation down; the oldest is gone.
        QCOMPARE(fileBytes(backup), discarded);
        QCOMPARE(fileBytes(SettingsFile::backupFileName(1)), backupBefore);
        QCOMPARE(fileBytes(SettingsFile::backupFileName(2)), olderBefore);
        QVERIFY(!QFileInfo::exists(SettingsFile::backupFileName(3)));
        QCOMPARE(messageBoxCount(boxes), 0);
    }
}

// Restored, a file the user may not read would open on the defaults and be
// replaced by the first write: said so, and nothing written over it.
void TestApplication::unreadableSettingsFile()
{
    writeIni(settingsFile, { { "chipid", 66 }, { "custom", "old" } });
    const QByteArray before = fileBytes(settingsFile);
    QVERIFY(QFile::setPermissions(settingsFile, QFileDevice::Permissions()));
    PassPlan first;
    first.dialogButton = QStringLiteral("Restore Last Session");
    plans = { first };
    int result = -1;
    {
        const WithoutReadOverride unprivileged;
        if (unprivileged.active)
            result = runLoop();
        else
            QWARN("Root cannot be kept from reading here.");
    }
    QFile::setPermissions(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (result == -1)
        QSKIP("The file cannot be made unreadable to this process.");

    QCOMPARE(result, 0);
    const PassSeen &pass = seen.first();
    QVERIFY(pass.windowShown);
    QVERIFY(hasWarningNaming(pass.boxes, QDir::toNativeSeparators(settingsFile),
                             qt_error_string(EACCES)));
    QVERIFY(hasWarningNaming(pass.boxes, QDir::toNativeSeparators(settingsFile),
                             QStringLiteral("writes nothing over that file")));
    QCOMPARE(messageBoxCount(pass.boxes), 1);
    // The defaults, kept elsewhere.
    QCOMPARE(pass.chipId.toInt(), 67);
    QVERIFY(!pass.custom.isValid());
    QVERIFY(pass.settingsFileName != settingsFile);
    QCOMPARE(fileBytes(settingsFile), before);
    // The run over, the settings are back in their place.
    QCOMPARE(QSettings().fileName(), settingsFile);
}

void TestApplication::newSessionWhenTheFileCannotBeDeleted()
{
    // A folder with a file in it stands in the settings file's place.
    QVERIFY(QDir().mkpath(settingsFile));
    writeIni(settingsFile + QStringLiteral("/inside.ini"), { { "custom", "inside" } });
    QFile folder(settingsFile);
    QVERIFY(!folder.remove());
    const QString reason = folder.errorString();
    PassPlan first;
    first.dialogButton = QStringLiteral("Start a New Session");
    first.boxButtons = QStringList({ QStringLiteral("Go On Without Backup") });
    plans = { first };

    QCOMPARE(runLoop(), 0);

    const PassSeen &pass = seen.first();
    QCOMPARE(pass.dialogShows, 2);
    QVERIFY(hasWarningNaming(pass.boxes, QDir::toNativeSeparators(settingsFile),
                             QStringLiteral("could not be deleted:\n") + reason));
    QVERIFY(hasWarningNaming(pass.boxes, QDir::toNativeSeparators(settingsFile),
                             QStringLiteral("The current settings were kept.")));
    QVERIFY(QFileInfo(settingsFile + QStringLiteral("/inside.ini")).isFile());
}

HPD_PASS_TEST_MAIN(TestApplication, startPassDriver)

#include "tst_application.moc"
