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

class PassDriver : public RestoringPassDriver
{
public:
    PassDriver()
        : RestoringPassDriver(15000, TimedOut)
    {
        seen.append(PassSeen());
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
        // Later than the loop's end when the program asked for an exit of
        // its own: then this never fires and the program's code stands.
        QTimer::singleShot(300, this, [] { QCoreApplication::exit(EndedByTest); });
    }

    void finished(const QStringList &boxes) override
    {
        seen.last().boxes = boxes;
        seen.last().requests = kit ? kit->requests() : QList<QByteArray>();
    }

    bool windowSeen = false;
};

void startPassDriver()
{
    new PassDriver;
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

private:
    QString settingsFile;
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

HPD_PASS_TEST_MAIN(TestKitPasses, startPassDriver)

#include "tst_kitpasses.moc"
