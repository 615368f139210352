// The settings file and the session files on a disk without room for them,
// or in a folder that cannot be written. A file size limit on the process
// makes writes past it stop short as on a full disk, also without any
// mount; where the test may mount (in a mount namespace of its own, so that
// nothing stays mounted even if it is killed), a small tmpfs shows the
// disk's own "no space" and a read-only bind mount the read-only folder.

#include "link/settingsstore.h"
#include "shell/kitwindow.h"
#include "shell/mainwindow.h"
#include "shell/sessionfiles.h"
#include "shell/settingdialog.h"
#include "shell/settingsfile.h"
#include "support/testmain.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace {

bool mountsAllowed = false;

bool prepareFullDiskTests()
{
    // A write past the limit then fails with EFBIG instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    mountsAllowed = ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return true;
}

// While it lives, no file of the process grows past `bytes`: the soft limit
// only, so that it can be lifted again.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved {};
};

// A mount over folder, undone when the object goes, also when a check fails.
class Mount
{
public:
    explicit Mount(const QString &folder)
        : path(QFile::encodeName(folder))
    { }
    ~Mount()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

    bool tmpfs()
    {
        mounted = ::mount("hpd-test", path.constData(), "tmpfs", 0, "size=4m") == 0;
        return mounted;
    }

    // Shrinks the tmpfs to what it holds and `bytes` more, in whole pages.
    bool leaveFree(qint64 bytes)
    {
        struct statvfs disk;
        if (!mounted || ::statvfs(path.constData(), &disk) != 0)
            return false;
        const qint64 page = qint64(disk.f_frsize);
        const qint64 used = qint64(disk.f_blocks - disk.f_bfree) * page;
        const QByteArray size = "size=" + QByteArray::number(used + bytes / page * page);
        return ::mount("hpd-test", path.constData(), "tmpfs", MS_REMOUNT, size.constData()) == 0;
    }

    void unmount()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
        mounted = false;
    }

    bool readOnly()
    {
        mounted = ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
        return mounted
            && ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr)
            == 0;
    }

private:
    QByteArray path;
    bool mounted = false;
};

enum class Constraint {
    AllButLastBytes, // a file size limit a little below the file's size
    WellBelow, // a limit far below it: the first bytes fail already
    NoSpace, // a tmpfs with room for all but the file's last bytes
    ReadOnly, // a read-only bind mount of the folder
};

QString reasonOf(Constraint constraint)
{
    switch (constraint) {
    case Constraint::AllButLastBytes:
    case Constraint::WellBelow:
        return qt_error_string(EFBIG);
    case Constraint::NoSpace:
        return qt_error_string(ENOSPC);
    case Constraint::ReadOnly:
        return qt_error_string(EROFS);
    }
    return QString();
}

bool needsMount(Constraint constraint)
{
    return constraint == Constraint::NoSpace || constraint == Constraint::ReadOnly;
}

// The constraint in force over a folder while it lives, for a write of
// `size` bytes; a tmpfs is left with `room` bytes free.
class Constrained
{
public:
    Constrained(Constraint constraint, Mount &mount, qint64 size, qint64 room)
        : mount(mount)
        , constraint(constraint)
    {
        switch (constraint) {
        case Constraint::AllButLastBytes:
            limit = std::make_unique<FileSizeLimit>(size - 100);
            break;
        case Constraint::WellBelow:
            limit = std::make_unique<FileSizeLimit>(4096);
            break;
        case Constraint::NoSpace:
            ok = mount.leaveFree(room);
            break;
        case Constraint::ReadOnly:
            ok = mount.readOnly();
            break;
        }
    }
    ~Constrained()
    {
        if (constraint == Constraint::NoSpace)
            mount.leaveFree(1 << 20);
        else if (constraint == Constraint::ReadOnly)
            mount.unmount();
    }
    Constrained(const Constrained &) = delete;
    Constrained &operator=(const Constrained &) = delete;

    bool ok = true;

private:
    Mount &mount;
    Constraint constraint;
    std::unique_ptr<FileSizeLimit> limit;
};

QAction *fileAction(QWidget *window, const QString &text)
{
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// What the file on disk holds, read through a copy: a settings object on
// the file itself would answer from the program's memory of it.
QVariantMap onDisk(const QString &path, bool *readable = nullptr)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy.ini"));
    QVariantMap values;
    const bool copied = QFile::copy(path, copy);
    if (readable)
        *readable = copied;
    if (!copied)
        return values;
    const QSettings ini(copy, QSettings::IniFormat);
    const auto keys = ini.allKeys();
    for (const QString &key : keys)
        values.insert(key, ini.value(key));
    return values;
}

int warningsNaming(const ModalBoxCloser &closer, const QString &path, const QString &text)
{
    int count = 0;
    for (const ModalBoxCloser::Record &box : closer.messageBoxes()) {
        if (box.icon == QMessageBox::Warning && box.text.contains(QDir::toNativeSeparators(path))
            && box.text.contains(text))
            ++count;
    }
    return count;
}

const QString WriteFailed = QStringLiteral("Changes are not kept until the settings file can be "
                                           "written again.");

} // namespace

Q_DECLARE_METATYPE(Constraint)

class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void copyThatDoesNotFit_data();
    void copyThatDoesNotFit();
    void failedWrite_data();
    void failedWrite();
    void passEndLeavesTheLastWholeFile_data();
    void passEndLeavesTheLastWholeFile();

private:
    QString settingsFile;
    QString settingsFolder;
};

void TestFullDisk::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
    settingsFolder = QFileInfo(settingsFile).absolutePath();
    QVERIFY(QDir().mkpath(settingsFolder));
    if (!mountsAllowed)
        qWarning("No mount namespace here: the tmpfs and read-only rows are skipped.");
}

void TestFullDisk::init()
{
    writeIni(settingsFile, { { "chipid", 67 }, { "first_boot", false }, { "custom", "kept" } });
    for (int generation = 0; generation < SettingsFile::BackupGenerations; ++generation)
        QFile::remove(SettingsFile::backupFileName(generation));
}

void TestFullDisk::copyThatDoesNotFit_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Constraint>("constraint");

    const QStringList operations
        = { "save over a session file", "load file", "file open", "the backup" };
    for (const QString &operation : operations) {
        QTest::addRow("%s, limit below its last bytes", qPrintable(operation))
            << operation << Constraint::AllButLastBytes;
        QTest::addRow("%s, limit well below", qPrintable(operation))
            << operation << Constraint::WellBelow;
        QTest::addRow("%s, no space left", qPrintable(operation))
            << operation << Constraint::NoSpace;
    }
}

// Whatever does not fit is dropped: the target and the backups stay as they
// were and a warning names the file and the reason.
void TestFullDisk::copyThatDoesNotFit()
{
    QFETCH(QString, operation);
    QFETCH(Constraint, constraint);
    if (needsMount(constraint) && !mountsAllowed)
        QSKIP("Mounting is not allowed here.");

    const bool save = operation.startsWith(QLatin1String("save"));
    const bool backup = operation == QLatin1String("the backup");
    QTemporaryDir sessions;
    QVERIFY(sessions.isValid());
    // The tmpfs holds the folder that the copy goes to.
    Mount mount(save ? sessions.path() : settingsFolder);
    if (constraint == Constraint::NoSpace)
        QVERIFY(mount.tmpfs());
    init();

    const QString oldSession = sessions.filePath(QStringLiteral("session.ini"));
    writeIni(oldSession, { { "chipid", 66 }, { "custom", "old session" } });
    // Loaded whole, the backup is what does not fit.
    const QString smallSession = sessions.filePath(QStringLiteral("small.ini"));
    writeIni(smallSession, { { "chipid", 67 }, { "custom", "small" } });
    const QString bigSession = sessions.filePath(QStringLiteral("big.ini"));
    QVERIFY(QFile::copy(QFINDTESTDATA("session.ini"), bigSession));

    MainWindow window;
    for (int generation = 0; generation < SettingsFile::BackupGenerations; ++generation)
        writeIni(SettingsFile::backupFileName(generation),
                 { { "custom", QStringLiteral("generation %1").arg(generation) } });
    QByteArray backupsBefore[SettingsFile::BackupGenerations];
    for (int generation = 0; generation < SettingsFile::BackupGenerations; ++generation)
        backupsBefore[generation] = fileBytes(SettingsFile::backupFileName(generation));
    const QByteArray settingsBefore = fileBytes(settingsFile);
    const QByteArray sessionBefore = fileBytes(oldSession);
    QVERIFY(settingsBefore.size() > 16384);

    const QString chosen = save ? oldSession : backup ? smallSession : bigSession;
    const QString target = save ? oldSession : backup ? SettingsFile::backupFileName() : chosen;
    const qint64 copySize = save || backup ? settingsBefore.size() : QFileInfo(bigSession).size();
    QVERIFY(copySize > 4096 + 100);

    ModalBoxCloser closer;
    QList<FileDialogSeen> dialogs;
    closer.setHandler(recordFileDialogs(&dialogs));
    closer.queueFileName(chosen);
    // Cancel keeps the settings file when its backup failed.
    closer.queueButton(QStringLiteral("Cancel"));
    {
        const Constrained in(constraint, mount, copySize, copySize - 100);
        if (in.ok) {
            if (operation == QLatin1String("load file")) {
                SettingDialog dialog;
                dialog.loadFile();
            } else {
                fileAction(&window, save ? QStringLiteral("Save") : QStringLiteral("Open"))
                    ->trigger();
            }
        }
        QVERIFY(in.ok);
    }

    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(fileBytes(settingsFile), settingsBefore);
    QCOMPARE(fileBytes(oldSession), sessionBefore);
    for (int generation = 0; generation < SettingsFile::BackupGenerations; ++generation)
        QCOMPARE(fileBytes(SettingsFile::backupFileName(generation)), backupsBefore[generation]);
    QVERIFY(!QFileInfo::exists(SettingsFile::backupFileName(SettingsFile::BackupGenerations)));
    QCOMPARE(closer.messageBoxes().size(), 1);
    const QString kept = save ? QStringLiteral("could not be saved")
        : backup              ? QStringLiteral("Go on without a backup?")
                              : QStringLiteral("The current settings were kept.");
    QVERIFY2(warningsNaming(closer, target, reasonOf(constraint)) == 1,
             qPrintable(closer.messageBoxes().first().text));
    QCOMPARE(warningsNaming(closer, target, kept), 1);
    // No copy left behind either.
    const QStringList left = QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files);
    for (const QString &name : left)
        QVERIFY2(!name.contains(QLatin1String(".ini.")) || name.contains(QLatin1String(".bak")),
                 qPrintable(name));
}

void TestFullDisk::failedWrite_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<Constraint>("constraint");

    const QStringList writers = { "an edit", "load from device", "send and save after an edit" };
    for (const QString &writer : writers) {
        QTest::addRow("%s, limit below its last bytes", qPrintable(writer))
            << writer << Constraint::AllButLastBytes;
        QTest::addRow("%s, limit well below", qPrintable(writer))
            << writer << Constraint::WellBelow;
        QTest::addRow("%s, no space left", qPrintable(writer)) << writer << Constraint::NoSpace;
        QTest::addRow("%s, read-only folder", qPrintable(writer)) << writer << Constraint::ReadOnly;
    }
}

// A write of the settings file that fails is told once; File > Save never
// reports a stale copy as saved; and once the disk takes it again the file
// is written whole with what the window showed all along.
void TestFullDisk::failedWrite()
{
    QFETCH(QString, writer);
    QFETCH(Constraint, constraint);
    if (needsMount(constraint) && !mountsAllowed)
        QSKIP("Mounting is not allowed here.");

    Mount mount(settingsFolder);
    if (constraint == Constraint::NoSpace)
        QVERIFY(mount.tmpfs());
    init();
    QTemporaryDir sessions;
    QVERIFY(sessions.isValid());
    const QString session = sessions.filePath(QStringLiteral("session.ini"));
    writeIni(session, { { "custom", "old session" } });
    const QByteArray sessionBefore = fileBytes(session);

    SimulatedKit kit;
    // What Load from Device brings: a value no file holds yet.
    constexpr quint16 KitLong = 33;
    kit.setSensingWord(0, '9', KitLong);
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    auto *longPeriods = window.forms.at(0)->findChild<QSpinBox *>(QStringLiteral("nb_prd_long"));
    QVERIFY(longPeriods);
    const qint64 settingsSize = QFileInfo(settingsFile).size();
    QVERIFY(settingsSize > 16384);
    kit.clearRequests();
    ModalBoxCloser closer;
    QList<FileDialogSeen> dialogs;
    closer.setHandler(recordFileDialogs(&dialogs));
    QAction *save = fileAction(window.window.get(), QStringLiteral("Save"));
    QVERIFY(save);

    int expected = 0;
    bool sessionSaved = false;
    {
        // Room for the first of the settings file's 16 KiB chunks would
        // leave room for writing it again whole once its cut copy has
        // replaced the old file: the tmpfs keeps less.
        const Constrained in(constraint, mount, settingsSize, 8192 + 100);
        if (in.ok) {
            if (writer == QLatin1String("load from device")) {
                KitWindow::press(window.load);
                expected = KitLong;
            } else {
                expected = longPeriods->value() + 1;
                longPeriods->setValue(expected);
                if (writer.startsWith(QLatin1String("send and save")))
                    KitWindow::press(window.sendAndSave);
            }
            // The window still shows and sends what the disk did not take.
            closer.queueFileName(session);
            save->trigger();
            sessionSaved = fileBytes(session) != sessionBefore;
        }
        QVERIFY(in.ok);
    }

    QCOMPARE(longPeriods->value(), expected);
    if (writer.startsWith(QLatin1String("send and save")))
        QCOMPARE(kit.sensingWord(0, '9'), quint16(expected));
    // Saved whole with the change, or not at all and said so.
    if (sessionSaved) {
        QCOMPARE(onDisk(session).value(QStringLiteral("sensing/1/nb_prd_long")).toInt(), expected);
        QCOMPARE(warningsNaming(closer, session, QStringLiteral("could not be saved")), 0);
    } else {
        QCOMPARE(warningsNaming(closer, session, QStringLiteral("could not be saved")), 1);
    }

    // Told once, when the event loop had the box's turn.
    QTRY_COMPARE_WITH_TIMEOUT(warningsNaming(closer, settingsFile, WriteFailed), 1,
                              testTimeout(2000));
    QTest::qWait(30);
    QCOMPARE(warningsNaming(closer, settingsFile, WriteFailed), 1);
    QCOMPARE(warningsNaming(closer, settingsFile, reasonOf(constraint)), 1);

    // Room again: File > Save writes the settings file whole, then the copy.
    const int boxesBefore = closer.messageBoxes().size();
    closer.queueFileName(session);
    save->trigger();
    QCOMPARE(closer.messageBoxes().size(), boxesBefore);
    const QVariantMap held = settingsSnapshot();
    bool readable = false;
    const QVariantMap disk = onDisk(settingsFile, &readable);
    QVERIFY(readable);
    QCOMPARE(disk.keys(), held.keys());
    QCOMPARE(disk.value(QStringLiteral("sensing/1/nb_prd_long")).toInt(), expected);
    QCOMPARE(onDisk(session).keys(), held.keys());
    QCOMPARE(onDisk(session).value(QStringLiteral("sensing/1/nb_prd_long")).toInt(), expected);
}

void TestFullDisk::passEndLeavesTheLastWholeFile_data()
{
    QTest::addColumn<Constraint>("constraint");
    QTest::newRow("limit below its last bytes") << Constraint::AllButLastBytes;
    QTest::newRow("limit well below") << Constraint::WellBelow;
    QTest::newRow("no space left") << Constraint::NoSpace;
    QTest::newRow("read-only folder") << Constraint::ReadOnly;
}

// The disk never takes the changes again before the program ends: what is
// left on it is the last version that was written whole, never one cut
// short, and nothing else beside it.
void TestFullDisk::passEndLeavesTheLastWholeFile()
{
    QFETCH(Constraint, constraint);
    if (needsMount(constraint) && !mountsAllowed)
        QSKIP("Mounting is not allowed here.");

    Mount mount(settingsFolder);
    if (constraint == Constraint::NoSpace)
        QVERIFY(mount.tmpfs());
    // Large enough for a write that stops at a whole buffer of it.
    QVariantMap values { { "chipid", 67 } };
    for (int i = 0; i < 2000; ++i)
        values.insert(QStringLiteral("entries/%1/value").arg(i, 4, 10, QLatin1Char('0')), i);
    writeIni(settingsFile, values);
    {
        QSettings settings;
        settings.setValue(QStringLiteral("entries/0000/value"), -1);
        QVERIFY(SettingsStore::sync(settings));
    }
    const QByteArray whole = fileBytes(settingsFile);
    QVERIFY(whole.size() > 16384);

    {
        const Constrained in(constraint, mount, whole.size(), 8192 + 100);
        QVERIFY(in.ok);
        for (int edit = 1; edit <= 2; ++edit) {
            QSettings settings;
            settings.setValue(QStringLiteral("entries/0000/value"), 1000 + edit);
            QVERIFY(!SettingsStore::sync(settings));
        }
        QVERIFY(!SettingsStore::isCurrent());
        QVERIFY(!SettingsStore::finish());
        QCOMPARE(fileBytes(settingsFile), whole);
    }
    QVERIFY(SettingsStore::isCurrent());
    QCOMPARE(QDir(settingsFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList(QFileInfo(settingsFile).fileName()));
    // The next pass reads the file as it is on disk.
    QCOMPARE(QSettings().value(QStringLiteral("entries/0000/value")).toInt(), -1);
}

HPD_TEST_MAIN_PREPARED(TestFullDisk, prepareFullDiskTests())

#include "tst_fulldisk.moc"
