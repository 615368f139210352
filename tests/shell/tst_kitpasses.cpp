// Whole passes of the start-up loop with the simulated kit plugged in: the
// identity checks that end or restart the program. Every pass builds its own
// application object, so this test has no QApplication of its own: a Qt
// pre-routine starts a driver inside each one. The driver restores the last
// session in the session dialog, notes the settings the window starts from,
// and ends the pass itself only when the program has not ended it.

#include "shell/application.h"
#include "shell/passdriver.h"
#include "shell/sessionfiles.h"
#include "shell/settingsfile.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr int EndedByTest = 7;
constexpr int TimedOut = 99;

struct PassSeen {
    bool dialogShown = false;
    QStringList boxes; // texts of the message boxes
    QVariant chipId; // as the window found the settings
    QVariant custom;
    QByteArray settingsAtWindow;
    bool connected = false;
    QList<QByteArray> requests; // what the kit had received by the pass's end
};

QList<PassSeen> seen;
SimulatedKit *kit = nullptr;

// What a pass does besides restoring the session; passes beyond the list
// restore it and wait.
struct PassPlan {
    QString sessionButton = QStringLiteral("Restore Last Session");
    QString fileAnswer; // for "Load File" or File > Open
    bool openFile = false; // File > Open once the kit is connected
};
QList<PassPlan> plans;
QByteArray leftAtOpen; // the settings file as File > Open found it

QAction *actionNamed(QWidget *window, const QString &text)
{
    const auto actions = window ? window->findChildren<QAction *>() : QList<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

class PassDriver : public RestoringPassDriver
{
public:
    explicit PassDriver(const PassPlan &plan)
        : RestoringPassDriver(15000, TimedOut, plan.sessionButton)
        , plan(plan)
    {
        seen.append(PassSeen());
        if (!plan.fileAnswer.isEmpty())
            boxCloser().queueFileName(plan.fileAnswer);
    }

private:
    void dialogShown() override { seen.last().dialogShown = true; }

    void step() override
    {
        QPushButton *load = buttonOf(shownMainWindow(), "Load from Device");
        if (!load)
            return;
        PassSeen &pass = seen.last();
        if (!windowSeen) {
            windowSeen = true;
            const QSettings settings;
            pass.chipId = settings.value(QStringLiteral("chipid"));
            pass.custom = settings.value(QStringLiteral("custom"));
            pass.settingsAtWindow = fileBytes(settings.fileName());
        }
        // The controls come on once the connection handling is over.
        if (!load->isEnabled())
            return;
        stopPolling();
        pass.connected = true;
        if (plan.openFile) {
            leftAtOpen = fileBytes(QSettings().fileName());
            if (QAction *open = actionNamed(shownMainWindow(), QStringLiteral("Open")))
                open->trigger();
        }
        // Later than the loop's end when the program asked for an exit of
        // its own: then this never fires and the program's code stands.
        QTimer::singleShot(300, this, [] { QCoreApplication::exit(EndedByTest); });
    }

    void finished(const QStringList &boxes) override
    {
        seen.last().boxes = boxes;
        seen.last().requests = kit ? kit->requests() : QList<QByteArray>();
    }

    const PassPlan plan;
    bool windowSeen = false;
};

void startPassDriver()
{
    new PassDriver(plans.isEmpty() ? PassPlan() : plans.takeFirst());
}

int passArgc = 1;
char passName[] = "tst_kitpasses";
char *passArgv[] = { passName, nullptr };

QString revisionMessage(char current, char previous)
{
    return QStringLiteral("Chip ID revision has changed\nCurrent Revision: ") + QLatin1Char(current)
        + QStringLiteral("\nPrevious Revision: ") + QLatin1Char(previous);
}

QString firmwareMessage(const QString &version)
{
    return QStringLiteral("Firmware version not compatible \nCurrent version: ") + version
        + QStringLiteral("\nCompatible version: 2.3");
}

} // namespace

class TestKitPasses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identityChecks_data();
    void identityChecks();
    void sessionLeftSurvivesRevisionClearing_data();
    void sessionLeftSurvivesRevisionClearing();

private:
    QString settingsFile;
    QTemporaryDir sessions;
};

void TestKitPasses::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
}

void TestKitPasses::identityChecks_data()
{
    QTest::addColumn<bool>("revisionB");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("firstPassBoxes");
    QTest::addColumn<QList<QByteArray>>("firstPassRequests");

    const QList<QByteArray> identity = { "=", "H" };
    QTest::newRow("firmware 2.3 accepted")
        << false << QByteArray("2.3") << EndedByTest << QStringList() << QList<QByteArray>();
    // A refused firmware ends the pass there: no chip check, no fill.
    QTest::newRow("firmware 2.4 ends the program")
        << false << QByteArray("2.4") << 0 << QStringList({ firmwareMessage("2.4") })
        << QList<QByteArray>({ "=" });
    // Restarted at once: the file goes to the backup as the window had it,
    // with no first-boot fill written into it.
    QTest::newRow("revision B kit where C was")
        << true << QByteArray("2.3") << EndedByTest << QStringList({ revisionMessage('B', 'C') })
        << identity;
    // The chip is never asked, so the session is neither cleared nor
    // changed, and the firmware box comes once.
    QTest::newRow("firmware 2.1 on a revision B kit against a revision C session")
        << true << QByteArray("2.1") << 0 << QStringList({ firmwareMessage("2.1") })
        << QList<QByteArray>({ "=" });
}

void TestKitPasses::identityChecks()
{
    QFETCH(bool, revisionB);
    QFETCH(QByteArray, firmware);
    QFETCH(int, result);
    QFETCH(QStringList, firstPassBoxes);
    QFETCH(QList<QByteArray>, firstPassRequests);

    writeIni(settingsFile, { { "chipid", 67 }, { "custom", "kept" } });
    QFile::remove(SettingsFile::backupFileName());
    seen.clear();
    SimulatedKit simulated(revisionB ? SimulatedKit::RevisionB : SimulatedKit::RevisionC);
    simulated.setChipId(revisionB ? 0x2466 : 0x246A);
    simulated.setFirmwareVersion(firmware);
    kit = &simulated;

    const int code = runApplication(passArgc, passArgv);
    kit = nullptr;
    QCOMPARE(code, result);

    const bool restarted = revisionB && result == EndedByTest;
    QCOMPARE(seen.size(), restarted ? 2 : 1);
    const PassSeen &first = seen.first();
    QVERIFY(first.dialogShown);
    QCOMPARE(first.chipId.toInt(), 67);
    QCOMPARE(first.custom.toString(), QStringLiteral("kept"));
    QCOMPARE(first.boxes, firstPassBoxes);
    if (!firstPassRequests.isEmpty())
        QCOMPARE(first.requests, firstPassRequests);
    else
        QCOMPARE(first.requests.mid(0, 2), QList<QByteArray>({ "=", "H" }));

    if (!restarted) {
        QCOMPARE(QSettings().value("custom").toString(), QStringLiteral("kept"));
        // A refused firmware leaves the file as the window found it, and
        // nothing was discarded that a backup would keep.
        if (result == 0)
            QCOMPARE(fileBytes(settingsFile), first.settingsAtWindow);
        QVERIFY(!QFileInfo::exists(SettingsFile::backupFileName()));
        return;
    }
    QCOMPARE(fileBytes(SettingsFile::backupFileName()), first.settingsAtWindow);
    // Restarted for revision B: no dialog, a cleared file that names B, and
    // no revision message now that the two agree.
    const PassSeen &second = seen.last();
    QVERIFY(!second.dialogShown);
    QCOMPARE(second.chipId.toInt(), 66);
    QVERIFY(!second.custom.isValid());
    QCOMPARE(second.boxes, QStringList());
    QCOMPARE(QSettings().value("chipid").toInt(), 66);
    // The cleared file was filled from the kit on its first connection.
    QVERIFY(second.connected);
    QVERIFY(second.requests.mid(first.requests.size()).contains("4"));
    QCOMPARE(QSettings().value("first_boot").toBool(), false);
}

void TestKitPasses::sessionLeftSurvivesRevisionClearing_data()
{
    QTest::addColumn<bool>("revisionB"); // the kit plugged in
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("chosenFile"); // for Load File and File > Open
    QTest::addColumn<int>("passes");

    const auto ini = [](int chipId) {
        return QByteArray("[General]\nchipid=") + QByteArray::number(chipId) + "\ncustom=chosen\n";
    };
    // A WAV header and samples.
    QByteArray wav = QByteArray::fromHex("524946462408000057415645666d74201000000001000200");
    wav.append(QByteArray(2048, '\x7f'));

    // The new file says revision C; the kit says B.
    QTest::newRow("new session, revision B kit") << true << "new" << QByteArray() << 2;
    QTest::newRow("Load File of a revision C session, revision B kit")
        << true << "load" << ini(67) << 2;
    QTest::newRow("File > Open of a revision B session, revision C kit")
        << false << "open" << ini(66) << 3;
    // No "chipid" at all: cleared for whatever kit comes.
    QTest::newRow("File > Open of a WAV file renamed .ini, revision C kit")
        << false << "open" << wav << 3;
}

// The session the user left goes to the backup, and the clearing that
// follows for the kit's revision moves it down a generation, not away.
void TestKitPasses::sessionLeftSurvivesRevisionClearing()
{
    QFETCH(bool, revisionB);
    QFETCH(QString, operation);
    QFETCH(QByteArray, chosenFile);
    QFETCH(int, passes);

    QVERIFY(sessions.isValid());
    for (int generation = 0; generation < SettingsFile::BackupGenerations; ++generation)
        QFile::remove(SettingsFile::backupFileName(generation));
    writeIni(settingsFile, { { "chipid", 67 }, { "first_boot", false }, { "custom", "left" } });
    const QByteArray left = fileBytes(settingsFile);
    const QString chosen = sessions.filePath(QStringLiteral("chosen.ini"));
    {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(chosenFile), qint64(chosenFile.size()));
    }
    PassPlan first;
    if (operation == QLatin1String("new")) {
        first.sessionButton = QStringLiteral("Start a New Session");
    } else if (operation == QLatin1String("load")) {
        first.sessionButton = QStringLiteral("Load File");
        first.fileAnswer = chosen;
    } else {
        first.fileAnswer = chosen;
        first.openFile = true;
    }
    plans = { first };
    seen.clear();
    leftAtOpen.clear();
    SimulatedKit simulated(revisionB ? SimulatedKit::RevisionB : SimulatedKit::RevisionC);
    simulated.setChipId(revisionB ? 0x2466 : 0x246A);
    kit = &simulated;

    const int code = runApplication(passArgc, passArgv);
    kit = nullptr;

    QCOMPARE(code, EndedByTest);
    QCOMPARE(seen.size(), passes);
    QVERIFY(seen.last().connected);
    QCOMPARE(QSettings().value("chipid").toInt(), revisionB ? 66 : 67);
    // File > Open left the session as the connected window had it.
    const QByteArray sessionLeft = first.openFile ? leftAtOpen : left;
    QVERIFY(sessionLeft.contains("custom=left"));
    QCOMPARE(fileBytes(SettingsFile::backupFileName(1)), sessionLeft);
    // The newest backup is what the clearing discarded.
    QCOMPARE(fileBytes(SettingsFile::backupFileName()), seen.at(passes - 2).settingsAtWindow);
}

HPD_PASS_TEST_MAIN(TestKitPasses, startPassDriver)

#include "tst_kitpasses.moc"
