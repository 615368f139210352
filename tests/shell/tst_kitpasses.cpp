// Whole passes of the start-up loop with the simulated kit plugged in: the
// identity checks that end or restart the program. Every pass builds its own
// application object, so this test has no QApplication of its own: a Qt
// pre-routine starts a driver inside each one. The driver restores the last
// session in the session dialog, notes the settings the window starts from,
// and ends the pass itself only when the program has not ended it.

#include "shell/application.h"
#include "shell/passdriver.h"
#include "shell/sessionfiles.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QApplication>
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
    bool connected = false;
};

QList<PassSeen> seen;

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

    void finished(const QStringList &boxes) override { seen.last().boxes = boxes; }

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
    QTest::addColumn<QStringList>("secondPassBoxes"); // no second pass when result is not 7 or 0

    QTest::newRow("firmware 2.3 accepted")
        << false << QByteArray("2.3") << EndedByTest << QStringList() << QStringList();
    QTest::newRow("firmware 2.4 ends the program")
        << false << QByteArray("2.4") << 0 << QStringList({ firmwareMessage("2.4") })
        << QStringList();
    QTest::newRow("revision B kit where C was")
        << true << QByteArray("2.3") << EndedByTest << QStringList({ revisionMessage('B', 'C') })
        << QStringList();
    // The chip is checked after the firmware; its restart, asked for last,
    // replaces the quit. Boxes after the quit request return at once.
    QTest::newRow("firmware 2.4 and a revision change restarts first")
        << true << QByteArray("2.4") << 0 << QStringList({ firmwareMessage("2.4") })
        << QStringList({ firmwareMessage("2.4") });
}

void TestKitPasses::identityChecks()
{
    QFETCH(bool, revisionB);
    QFETCH(QByteArray, firmware);
    QFETCH(int, result);
    QFETCH(QStringList, firstPassBoxes);
    QFETCH(QStringList, secondPassBoxes);

    writeIni(settingsFile, { { "chipid", 67 }, { "custom", "kept" } });
    seen.clear();
    SimulatedKit kit(revisionB ? SimulatedKit::RevisionB : SimulatedKit::RevisionC);
    kit.setChipId(revisionB ? 0x2466 : 0x246A);
    kit.setFirmwareVersion(firmware);

    QCOMPARE(runApplication(passArgc, passArgv), result);

    QCOMPARE(seen.size(), revisionB ? 2 : 1);
    const PassSeen &first = seen.first();
    QVERIFY(first.dialogShown);
    QCOMPARE(first.chipId.toInt(), 67);
    QCOMPARE(first.custom.toString(), QStringLiteral("kept"));
    QCOMPARE(first.boxes, firstPassBoxes);
    // The chip identity was asked for even when the firmware failed.
    const QList<QByteArray> requests = kit.requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests.mid(0, 2), QList<QByteArray>({ "=", "H" }));

    if (!revisionB) {
        QCOMPARE(QSettings().value("custom").toString(), QStringLiteral("kept"));
        return;
    }
    // Restarted for revision B: no dialog, a cleared file that names B, and
    // no revision message now that the two agree.
    const PassSeen &second = seen.last();
    QVERIFY(!second.dialogShown);
    QCOMPARE(second.chipId.toInt(), 66);
    QVERIFY(!second.custom.isValid());
    QCOMPARE(second.boxes, secondPassBoxes);
    QCOMPARE(QSettings().value("chipid").toInt(), 66);
    if (result == EndedByTest) {
        // The cleared file was filled from the kit on its first connection.
        QVERIFY(second.connected);
        QVERIFY(requests.contains("4"));
        QCOMPARE(QSettings().value("first_boot").toBool(), false);
    }
}

HPD_PASS_TEST_MAIN(TestKitPasses, startPassDriver)

#include "tst_kitpasses.moc"
