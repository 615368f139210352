// Damaged settings files through the program's real start-up: the file is
// restored in the session dialog, the main window is built and shown, and
// against the simulated kit the user presses Load from Device and then Send
// to Device. Every pass builds its own application object, so a Qt
// pre-routine starts a driver inside each one, as in the other pass tests.
//
// The damage is what a session file from elsewhere or a hand edit brings:
// array sizes far beyond what the file holds, sizes that say nothing,
// missing and duplicated entries, values that are not numbers, files that
// are no settings at all. Whatever the file, the window must come up in a
// few seconds, nothing may crash, the kit must get only requests it can
// frame, and the file left behind must open again.

#include "link/settingsarray.h"
#include "registers/definitions.h"
#include "sensing/sensingsettings.h"
#include "shell/application.h"
#include "shell/kitwindow.h"
#include "shell/passdriver.h"
#include "shell/sessionfiles.h"
#include "shell/settingscheck.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

namespace {

constexpr int EndedByTest = 7;
constexpr int TimedOut = 99;
constexpr int Billion = 1000000000;

struct PassSeen {
    qint64 windowMs = -1; // from the application's construction to the shown window
    bool connected = false;
    bool loaded = false;
    bool sent = false;
    QStringList boxes; // texts of the message boxes
};

constexpr qint64 PeakMemoryLimit = qint64(1) << 30;

// The largest resident size the process has had.
qint64 peakMemoryBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

QList<PassSeen> seen;
SimulatedKit *kit = nullptr; // the one plugged in for the pass

// Waits for the window and the kit's connection, then loads from the kit and
// sends to it as the user does, and ends the pass.
class PassDriver : public RestoringPassDriver
{
public:
    PassDriver()
        // Roomy: with 100 000 keys every write of the file takes its time,
        // the more so in a sanitizer build. The window's own time is checked
        // on its own.
        : RestoringPassDriver(120000, TimedOut)
    {
        clock.start();
        seen.append(PassSeen());
    }

private:
    void step() override
    {
        MainWindow *window = shownMainWindow();
        if (!window)
            return;
        PassSeen &pass = seen.last();
        if (pass.windowMs < 0)
            pass.windowMs = clock.elapsed();
        QPushButton *load = buttonOf(window, "Load from Device");
        QPushButton *send = buttonOf(window, "Send to Device");
        if (!load || !send || !load->isEnabled())
            return;
        stopPolling();
        pass.connected = true;
        // Each handler runs its whole exchange before the click returns.
        KitWindow::press(load);
        pass.loaded = true;
        KitWindow::press(send);
        pass.sent = true;
        // Writes expect no reply, so the last ones may still be on their
        // way; a port closed under them would lose them. Send to Device
        // ends by switching sensing back on.
        connect(&drain, &QTimer::timeout, this, [] {
            if (kit->requests().value(kit->requests().size() - 1) == "D1")
                QCoreApplication::exit(EndedByTest);
        });
        drain.start(10);
    }

    void finished(const QStringList &boxes) override { seen.last().boxes = boxes; }

    QElapsedTimer clock;
    QTimer drain;
};

void startPassDriver()
{
    new PassDriver;
}

int passArgc = 1;
char passName[] = "tst_damagedsettings";
char *passArgv[] = { passName, nullptr };

// --- the files ---

QByteArray fileBytesAfter(const QString &path, const std::function<void(QSettings &)> &edit)
{
    {
        QSettings settings(path, QSettings::IniFormat);
        edit(settings);
        settings.sync();
    }
    return fileBytes(path);
}

// The session file with these keys set (an invalid value removes the key or
// group), written by Qt so that only the named keys change.
QByteArray edited(const QString &dir, const QByteArray &session, const QVariantMap &edits)
{
    const QString path = dir + QStringLiteral("/edit.ini");
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(session) != session.size())
        return QByteArray();
    file.close();
    const QByteArray bytes = fileBytesAfter(path, [&edits](QSettings &settings) {
        for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
            if (it.value().isValid())
                settings.setValue(it.key(), it.value());
            else
                settings.remove(it.key());
        }
    });
    QFile::remove(path);
    return bytes;
}

QByteArray randomBytes(quint32 seed, int length)
{
    QRandomGenerator random(seed);
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// A session with 100 000 more keys: a sensing array of thousands of entries
// that the file states and holds in full, none of which may be dropped.
QByteArray withManyKeys(const QString &dir, const QByteArray &session, int *entries)
{
    QByteArray bytes = edited(dir, session, { { "sensing/size", QVariant() } });
    bytes.append("\n[sensing]\n");
    const int keysPerEntry = 2 + SensingSettings::ParameterCount;
    *entries = 100000 / keysPerEntry + 1;
    for (int i = 5; i <= *entries; ++i) {
        const QByteArray number = QByteArray::number(i);
        bytes.append(number + "\\editable=true\n" + number + "\\name=Entry " + number + "\n");
        for (const SensingSettings::ParameterKey &key : SensingSettings::PARAMETER_KEYS)
            bytes.append(number + '\\' + key.name + '=' + QByteArray::number(i % 200 + 1) + '\n');
    }
    bytes.append("size=" + QByteArray::number(*entries) + '\n');
    return bytes;
}

// --- what the kit got ---

// Requests the kit can frame: every byte starts or belongs to a command it
// knows, and every write carries a channel digit, an address or parameter
// code it knows and a whole value.
QString malformedRequest(const QList<SimulatedKit::Request> &log)
{
    for (const SimulatedKit::Request &request : log) {
        if (!request.recognised || request.bytes.isEmpty())
            return QStringLiteral("unknown request ") + QString::fromLatin1(request.bytes.toHex());
        const QString problem = malformedWrite(request.bytes, request.bytes.size());
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QList<QByteArray> requestsStartingWith(const QList<QByteArray> &requests, const QByteArray &head)
{
    QList<QByteArray> matching;
    for (const QByteArray &request : requests) {
        if (request.startsWith(head))
            matching.append(request);
    }
    return matching;
}

} // namespace

class TestDamagedSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedFiles_data();
    void damagedFiles();

private:
    QByteArray runOnePass(const QByteArray &file, PassSeen *pass, QList<QByteArray> *requests,
                          QString *malformed);

    QTemporaryDir dir;
    QString settingsFile;
    QByteArray session; // a real saved file: a new session filled from the kit
};

void TestDamagedSettings::initTestCase()
{
    QVERIFY(dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();

    // A new session on a first connection: seeded, then filled from the kit
    // (floats and all), then sent back.
    PassSeen pass;
    QList<QByteArray> requests;
    QString malformed;
    session = runOnePass(QByteArray(), &pass, &requests, &malformed);
    QVERIFY2(pass.sent, "the pass that makes the session file did not get to Send to Device");
    QVERIFY2(malformed.isEmpty(), qPrintable(malformed));
    QVERIFY(session.contains("[channels]"));
    QVERIFY(session.contains("[sensing]"));
}

QByteArray TestDamagedSettings::runOnePass(const QByteArray &file, PassSeen *pass,
                                           QList<QByteArray> *requests, QString *malformed)
{
    QFile::remove(settingsFile);
    QDir().mkpath(QFileInfo(settingsFile).path());
    {
        QFile out(settingsFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            return QByteArray();
    }
    seen.clear();
    SimulatedKit simulated;
    kit = &simulated;
    const int code = runApplication(passArgc, passArgv);
    kit = nullptr;
    *pass = seen.isEmpty() ? PassSeen() : seen.last();
    *requests = simulated.requests();
    *malformed = malformedRequest(simulated.requestLog());
    if (code != EndedByTest)
        *malformed += QStringLiteral(" exit code %1").arg(code);
    if (seen.size() != 1)
        *malformed += QStringLiteral(" %1 passes").arg(seen.size());
    return fileBytes(settingsFile);
}

void TestDamagedSettings::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("intact"); // every register and sensing entry of the session is there
    QTest::addColumn<int>("sensingEntries"); // in the channel forms; -1: not checked

    const QString d = dir.path();
    const QVariant remove;

    QTest::newRow("well-formed session") << session << true << 4;

    // Stated far beyond what is held: read as what is held.
    QTest::newRow("channels size 10^9")
        << edited(d, session, { { "channels/size", Billion } }) << true << 4;
    QTest::newRow("registers size 10^9") << edited(
        d, session,
        { { "channels/1/registers/size", Billion }, { "channels/2/registers/size", Billion } })
                                         << true << 4;
    QTest::newRow("fields size 10^9")
        << edited(d, session,
                  { { "channels/1/registers/1/fields/size", 100000000 },
                    { "channels/2/registers/16/fields/size", Billion } })
        << true << 4;
    QTest::newRow("sensing size 10^9")
        << edited(d, session, { { "sensing/size", Billion } }) << true << 4;
    QTest::newRow("every size 10^9") << edited(d, session,
                                               { { "channels/size", Billion },
                                                 { "channels/1/registers/size", Billion },
                                                 { "channels/2/registers/size", Billion },
                                                 { "channels/1/registers/5/fields/size", Billion },
                                                 { "sensing/size", Billion } })
                                     << true << 4;
    // One entry at the last index of a stated 10^9: read as far as the
    // reader can hold (two channels, a register per address, a field per
    // bit, ten thousand sensing entries), never 10^9 entries.
    const QString last = QString::number(Billion);
    QTest::newRow("channels: one entry at index 10^9")
        << edited(d, session,
                  { { "channels/size", Billion },
                    { "channels/" + last + "/registers/size", 1 },
                    { "channels/" + last + "/registers/1/name", "far" } })
        << true << 4;
    QTest::newRow("registers: one entry at index 10^9")
        << edited(d, session,
                  { { "channels/1/registers/size", Billion },
                    { "channels/1/registers/" + last + "/name", "far" },
                    { "channels/1/registers/" + last + "/fields/size", 1 },
                    { "channels/1/registers/" + last + "/fields/1/length", 12 } })
        << true << 4;
    QTest::newRow("fields: one entry at index 10^9")
        << edited(d, session,
                  { { "channels/2/registers/6/fields/size", Billion },
                    { "channels/2/registers/6/fields/" + last + "/length", 1 } })
        << true << 4;
    QTest::newRow("sensing: one entry at index 10^9") << edited(
        d, session, { { "sensing/size", Billion }, { "sensing/" + last + "/name", "far" } })
                                                      << true << SensingSettings::MaxEntries;

    // A size beyond every entry, with nothing behind it.
    QTest::newRow("channels of size 10^9 holding nothing")
        << edited(d, session, { { "channels", remove }, { "channels/size", Billion } }) << true
        << 4;
    QTest::newRow("sensing of size 10^9 holding nothing")
        << edited(d, session, { { "sensing", remove }, { "sensing/size", Billion } }) << true << 4;

    // Sizes that say nothing.
    QTest::newRow("registers size 0")
        << edited(d, session, { { "channels/1/registers/size", 0 } }) << false << 4;
    QTest::newRow("registers size -1")
        << edited(d, session, { { "channels/2/registers/size", -1 } }) << false << 4;
    QTest::newRow("fields size 0 and -1")
        << edited(d, session,
                  { { "channels/1/registers/3/fields/size", 0 },
                    { "channels/2/registers/3/fields/size", -1 } })
        << false << 4;
    QTest::newRow("channels size 0") << edited(d, session, { { "channels/size", 0 } }) << true << 4;
    QTest::newRow("channels size -1")
        << edited(d, session, { { "channels/size", -1 } }) << true << 4;
    QTest::newRow("sensing size 0") << edited(d, session, { { "sensing/size", 0 } }) << true << 4;
    QTest::newRow("sensing size -1") << edited(d, session, { { "sensing/size", -1 } }) << true << 4;

    // Smaller than what is present: the rest is not read.
    QTest::newRow("sizes smaller than held")
        << edited(d, session,
                  { { "channels/1/registers/size", 3 },
                    { "channels/2/registers/2/fields/size", 1 },
                    { "sensing/size", 1 } })
        << false << 1;

    // Entries missing in the middle keep the ones after them.
    QTest::newRow("missing indexes") << edited(d, session,
                                               { { "channels/1/registers/2", remove },
                                                 { "channels/2/registers/4/fields/1", remove },
                                                 { "sensing/2", remove } })
                                     << false << 4;
    // The same entry twice: once as a second section, once as a second line.
    QByteArray duplicated = session;
    duplicated.replace("1\\registers\\1\\address=",
                       "1\\registers\\1\\address=9\n1\\registers\\1\\address=");
    duplicated.append("\n[channels]\n1\\registers\\2\\fields\\size=1000000000\n"
                      "2\\registers\\1\\name=duplicate\n"
                      "\n[sensing]\n1\\name=duplicate\nsize=1000000000\n");
    QTest::newRow("duplicated indexes") << duplicated << false << 4;

    QTest::newRow("values that are no numbers")
        << edited(d, session,
                  { { "channels/size", "two" },
                    { "channels/1/registers/size", "many" },
                    { "channels/1/registers/1/address", "x" },
                    { "channels/1/registers/2/address", "1e300" },
                    { "channels/1/registers/3/fields/1/length", "nan" },
                    { "channels/1/registers/4/fields/1/length", 1e300 },
                    { "channels/1/registers/5/fields/1/length", 100000 },
                    { "channels/1/registers/6/fields/1/value", "-inf" },
                    { "channels/1/registers/7/fields/1/min", -5 },
                    { "channels/1/registers/7/fields/1/max", "inf" },
                    { "channels/2/registers/size", "1e9" },
                    { "channels/2/registers/1/fields/size", "nan" },
                    { "sensing/size", "lots" },
                    { "sensing/1/low_amp_multiplicator", "nan" },
                    { "sensing/1/off_amplitude", 1e300 },
                    { "sensing/1/on_vmin", "-inf" },
                    { "sensing/1/nb_prd_click", "1e300" },
                    { "sensing/2/low_freq_feedback", 99999999999.0 },
                    { "sensing/2/high_freq_feedback", "0x10" },
                    { "sensing/2/editable", "perhaps" } })
        << false << 4;

    QTest::newRow("empty file") << QByteArray() << true << 4;
    QTest::newRow("random bytes") << randomBytes(5520, 8192) << true << 4;
    int manyEntries = 0;
    const QByteArray many = withManyKeys(d, session, &manyEntries);
    QTest::newRow("100 000 keys") << many << true << manyEntries;
}

void TestDamagedSettings::damagedFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, intact);
    QFETCH(int, sensingEntries);

    PassSeen pass;
    QList<QByteArray> requests;
    QString malformed;
    const QByteArray left = runOnePass(file, &pass, &requests, &malformed);

    QVERIFY2(pass.windowMs >= 0, "the window never came up");
    // A few seconds, on a machine busy with other tests too: the file with
    // 100 000 keys is parsed and rewritten several times on the way.
    QVERIFY2(pass.windowMs < testTimeout(8000), qPrintable(QString::number(pass.windowMs)));
    // The peak of the whole process so far, which this row's pass would
    // have raised.
    QVERIFY2(peakMemoryBytes() < PeakMemoryLimit, qPrintable(QString::number(peakMemoryBytes())));
    QVERIFY(pass.connected);
    QVERIFY(pass.loaded);
    QVERIFY(pass.sent);
    QVERIFY2(malformed.isEmpty(), qPrintable(malformed));
    // The load read both sides, and the send wrote the sensing entries.
    QVERIFY(requests.contains("5"));
    QVERIFY(requests.contains("4"));
    QVERIFY(!requestsStartingWith(requests, "2").isEmpty());

    if (intact) {
        // Nothing that the session holds was lost: Send to Device wrote
        // both channels' sensing entries and every register the page writes.
        for (int channel = 0; channel < 2; ++channel) {
            const QByteArray head = "0" + QByteArray::number(channel);
            QCOMPARE(requestsStartingWith(requests, "2" + QByteArray::number(channel)).size(), 19);
            QCOMPARE(requestsStartingWith(requests, head).size(),
                     writtenRegisterAddresses(REGISTER_MAP_REV_C).size());
        }
    }

    QSettings reopened(settingsFile, QSettings::IniFormat);
    QCOMPARE(reopened.status(), QSettings::NoError);
    QVERIFY(!left.isEmpty());
    const QString overstated = overstatedArray(reopened);
    QVERIFY2(overstated.isEmpty(), qPrintable(overstated));
    if (sensingEntries >= 0)
        QCOMPARE(SensingSettings::beginRead(reopened), sensingEntries);
    reopened.endArray();
}

HPD_PASS_TEST_MAIN(TestDamagedSettings, startPassDriver)

#include "tst_damagedsettings.moc"
