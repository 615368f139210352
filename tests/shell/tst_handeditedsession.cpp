// Sessions whose settings file was edited by hand, driven through the main
// window against the simulated kit: a "sensing" array with fewer entries
// than channels, and channel lists that differ between A and B.

#include "link/serialcontroller.h"
#include "registers/registercontroller.h"
#include "registers/registerlineedit.h"
#include "registers/registerwidget.h"
#include "sensing/sensingfixture.h"
#include "sensing/sensingsettings.h"
#include "shell/kitwindow.h"
#include "shell/sessionfiles.h"
#include "support/testmain.h"

#include <QGridLayout>

namespace {

// Within every box's range, so loading the entry writes nothing back.
QVariantMap completeEntry()
{
    // The values come back as kit words in the sensing test below: the whole number "20" as 20 and
    // the decimal "0.50" as 50, a hundredth to each unit.
    QVariantMap entry = { { "editable", true }, { "name", "Only" } };
    for (const SensingSettings::ParameterKey &key : SensingSettings::PARAMETER_KEYS)
        entry.insert(QLatin1String(key.name),
                     key.kind == SensingSettings::ValueKind::Decimal ? QVariant("0.50")
                                                                     : QVariant("20"));
    return entry;
}

// Deletes channel B's register at index `drop` from the file and numbers the
// rest on, as deleting its lines in an editor and renumbering would.
void dropChannelBRegister(int drop)
{
    // Works on the default QSettings, so the program's settings must already be selected and the
    // file filled with channel B's whole register array.
    QSettings settings;
    const QString prefix = QStringLiteral("channels/2/registers/");
    const int size = settings.value(prefix + QStringLiteral("size")).toInt();
    // The entries are gathered first and written back after the old group is gone. Renumbering in
    // place could overwrite an entry whose own values had not been read yet.
    QVariantMap kept;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (!key.startsWith(prefix) || key == prefix + QStringLiteral("size"))
            continue;
        const QString rest = key.mid(prefix.size());
        // Entries count from 1 in the file and from 0 here. With `drop` 2, "4/fields/1/length" has
        // index 3, becomes 2 and is written back under "3/fields/1/length"; everything after the
        // first slash stays as it was.
        const int index = rest.section(QLatin1Char('/'), 0, 0).toInt() - 1;
        if (index == drop)
            continue;
        const int renumbered = index > drop ? index - 1 : index;
        kept.insert(prefix + QString::number(renumbered + 1) + QLatin1Char('/')
                        + rest.section(QLatin1Char('/'), 1),
                    settings.value(key));
    }
    // Removes the whole group, or the last entry's old keys would stay behind under a number past
    // the new size.
    settings.remove(QStringLiteral("channels/2/registers"));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        settings.setValue(it.key(), it.value());
    // The size went with the group above and was kept out of `kept`, so it is written anew, one
    // lower.
    settings.setValue(prefix + QStringLiteral("size"), size - 1);
    settings.sync();
}

// The name label, editors and Send button of a register's row on the page.
struct PageRow {
    // Looks the row up by the text of its label in column 0. An unknown name leaves `editors`
    // empty and `send` null, and open() is then false.
    PageRow(RegisterWidget *page, const QString &name)
    {
        auto *grid = page->findChild<QGridLayout *>();
        int row = -1;
        for (int r = 1; r < grid->rowCount() && row < 0; ++r) {
            QLayoutItem *item = grid->itemAtPosition(r, 0);
            auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
            if (label && label->text() == name)
                row = r;
        }
        // An editor that spans several columns is returned for each of them, so it is added only
        // the first time. The list runs from left to right.
        for (int column = 8; row >= 0 && column < grid->columnCount(); ++column) {
            QLayoutItem *item = grid->itemAtPosition(row, column);
            QWidget *widget = item ? item->widget() : nullptr;
            if (auto *editor = qobject_cast<RegisterLineEdit *>(widget)) {
                if (!editors.contains(editor))
                    editors.append(editor);
            } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
                send = button;
            }
        }
    }

    // True only if the Send button and every editor are enabled. A false result can also mean a
    // row that is half open or was not found, so a test that needs the whole row shut has to look
    // at each widget.
    bool open() const
    {
        bool enabled = send && send->isEnabled() && !editors.isEmpty();
        for (const RegisterLineEdit *editor : editors)
            enabled = enabled && editor->isEnabled();
        return enabled;
    }

    // Pointers to the page's own widgets, taken once. Their state is read on each call of open(),
    // so one PageRow serves before and after a change of channel.
    QList<RegisterLineEdit *> editors;
    QPushButton *send = nullptr;
};

// Picks one channel's register writes out of everything sent, in the order sent: "00" for channel
// A and "01" for channel B.
QList<QByteArray> withPrefix(const QList<QByteArray> &requests, const QByteArray &prefix)
{
    QList<QByteArray> found;
    for (const QByteArray &request : requests) {
        if (request.startsWith(prefix))
            found.append(request);
    }
    return found;
}

} // namespace

class TestHandEditedSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sensingChannelWithoutEntry_data();
    void sensingChannelWithoutEntry();
    void registerRowTheChannelLacks();
    void damagedFieldRecord_data();
    void damagedFieldRecord();

private:
    QString settingsFile;
};

void TestHandEditedSession::initTestCase()
{
    // Has to come before the first default QSettings, whose file name follows from what is set
    // here.
    SensingFixture::useProgramSettings();
    settingsFile = QSettings().fileName();
}

void TestHandEditedSession::init()
{
    // Qt Test calls this before each test function and each data row, so no row starts from a file
    // that an earlier one changed.
    writeIni(settingsFile, { { "chipid", 67 }, { "first_boot", false } });
}

void TestHandEditedSession::sensingChannelWithoutEntry_data()
{
    QTest::addColumn<bool>("emptySecondEntry"); // false: the array holds one entry
    QTest::addColumn<bool>("save");

    QTest::newRow("one entry, Send") << false << false;
    QTest::newRow("one entry, Send && Save") << false << true;
    // Here B does have an entry, but one without any parameter value. It must be treated just like
    // a missing entry.
    QTest::newRow("B's entry stores no parameter, Send && Save") << true << true;
}

void TestHandEditedSession::sensingChannelWithoutEntry()
{
    QFETCH(bool, emptySecondEntry);
    QFETCH(bool, save);

    QList<QVariantMap> entries = { completeEntry() };
    if (emptySecondEntry)
        entries.append({ { "editable", true }, { "name", "Empty" } });
    SensingFixture::writeArray(entries);
    SimulatedKit kit;
    // 77 is neither zero nor one of the values in A's entry (20 and 50), so zeroing channel B or
    // copying A to it would show.
    for (const char *code = SensingSendCodes; *code; ++code)
        kit.setSensingWord(1, *code, 77);
    const QMap<char, quint16> channelBBefore = kit.sensing(1);
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    // The button names what a press would do, so "Deactivate Sensing" means that sensing is on.
    // Read before the press, as it decides whether D0 is expected.
    const bool sensingOn = window.sensing->text() == QLatin1String("Deactivate Sensing");
    kit.clearRequests();
    const QVariantMap fileBefore = settingsSnapshot();
    ModalBoxCloser closer;

    KitWindow::press(save ? window.sendAndSave : window.send);

    // Channel A's entry goes out; channel B's parameters are left as the kit
    // has them, neither zeroed nor taken from A. The words are read from the
    // kit once it has taken them all: read earlier, some would be the old ones.
    const auto expectedRequests = [&] {
        // The exact order of a send: D0 if sensing was on, channel A's sensing, audio, the
        // registers of A and then B, and D1. No sensing command for channel B is among them.
        QList<QByteArray> expected;
        if (sensingOn)
            expected << "D0";
        expected << sensingCommands(kit, 0) << audioCommands(kit)
                 << registerWrites(kit, 0, REGISTER_MAP_REV_C)
                 << registerWrites(kit, 1, REGISTER_MAP_REV_C) << "D1";
        if (save)
            expected << eepromSaveRequests();
        return expected;
    };
    QVERIFY(kit.waitForRequests(expectedRequests().size()));
    // The wait above ends as soon as the count is reached. This pause lets a surplus request
    // arrive, which then fails the comparison of the whole list.
    QTest::qWait(30);
    const QList<QByteArray> expected = expectedRequests();
    QCOMPARE(kit.requests(), expected);
    QCOMPARE(kit.sensingWord(0, '7'), quint16(20));
    QCOMPARE(kit.sensingWord(0, '0'), quint16(50));
    QCOMPARE(kit.sensing(1), channelBBefore);
    if (save)
        QCOMPARE(kit.savedSensing(1), channelBBefore);
    QCOMPARE(messageBoxes(closer).size(), 0);
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
    // Sending must not complete the file either, for instance by adding the entry that channel B
    // lacks.
    QCOMPARE(settingsSnapshot(), fileBefore);
}

void TestHandEditedSession::registerRowTheChannelLacks()
{
    {
        // The file as the program writes it, then channel B's DEADTIME cut.
        SerialController serial;
        // Constructing the controller fills the settings file. The scope ends before the file is
        // edited, so no live controller holds the registers while one is cut.
        RegisterController seeding(&serial);
    }
    constexpr int DeadtimeIndex = 2;
    constexpr int DeadtimeAddress = 2;
    // Position and address are both 2 but are different things: the list and the file go by
    // position, the kit by address. This check fails if the map is ever reordered.
    QCOMPARE(REGISTER_MAP_REV_C.at(DeadtimeIndex).address, quint16(DeadtimeAddress));
    dropChannelBRegister(DeadtimeIndex);
    QList<Register> channelBMap = REGISTER_MAP_REV_C;
    channelBMap.removeAt(DeadtimeIndex);

    SimulatedKit kit;
    // A marker in the kit for the register the file lacks. It is still there after the send only
    // if nothing wrote to that address.
    constexpr quint16 KitDeadtimeB = 0x0AB;
    kit.setRegisterWord(1, DeadtimeAddress, KitDeadtimeB);
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    auto *page = window.window->findChild<RegisterWidget *>();
    QVERIFY(page);
    auto *channel = page->findChild<QComboBox *>(QStringLiteral("channel"));
    QVERIFY(channel);
    const PageRow deadtime(page, QStringLiteral("DEADTIME"));
    const PageRow config(page, QStringLiteral("CONFIG"));
    // Shows that the row was found and starts open, so that the false result after the switch
    // means a shut row and not a missing one.
    QVERIFY(deadtime.open());

    channel->setCurrentIndex(1);

    QVERIFY(!deadtime.open());
    for (const RegisterLineEdit *editor : deadtime.editors)
        QVERIFY(!editor->isEnabled());
    QVERIFY(!deadtime.send->isEnabled());
    // CONFIG is in channel B's list, so its row stays open: only the row of the missing register
    // shuts.
    QVERIFY(config.open());

    // Typing into the shut row changes no channel's register and no file.
    const QVariantMap fileBefore = settingsSnapshot();
    const QString syncBefore = window.sync();
    RegisterLineEdit *editor = deadtime.editors.first();
    const QString shown = editor->text();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("1"));
    QCOMPARE(editor->text(), shown);
    QCOMPARE(settingsSnapshot(), fileBefore);
    QCOMPARE(window.sync(), syncBefore);

    // Send to Device writes channel B's own registers only.
    kit.clearRequests();
    ModalBoxCloser closer;
    KitWindow::press(window.send);
    QVERIFY(kit.waitForRequests(registerWrites(kit, 1, channelBMap).size()));
    QTest::qWait(30);
    // Channel B gets its shortened list and channel A the full one, so the gap in one channel does
    // not carry over to the other.
    QCOMPARE(withPrefix(kit.requests(), "01"), registerWrites(kit, 1, channelBMap));
    QCOMPARE(withPrefix(kit.requests(), "00"), registerWrites(kit, 0, REGISTER_MAP_REV_C));
    QCOMPARE(kit.registerWord(1, DeadtimeAddress), KitDeadtimeB);
    QCOMPARE(messageBoxes(closer).size(), 0);
    QCOMPARE(channel->currentIndex(), 1);
    QVERIFY(!deadtime.open());

    // The row is shut for channel B only, and going back to A opens it again.
    channel->setCurrentIndex(0);
    QVERIFY(deadtime.open());
}

void TestHandEditedSession::damagedFieldRecord_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("replaced"); // named in the warning; empty: no warning

    // The control row: with an empty key nothing is edited, and the seeded file must load without
    // a warning.
    QTest::newRow("well-formed") << QString() << QVariant() << QString();
    // Numbers in the key count from 1, so channels/1 with registers/6 is channel A's register at
    // address 5, as the expected warning names it.
    QTest::newRow("a length of -8")
        << "channels/1/registers/6/fields/3/length" << QVariant("-8") << "A: CONFIG (address 5)";
    QTest::newRow("fields size -3")
        << "channels/2/registers/3/fields/size" << QVariant(-3) << "B: DEADTIME (address 2)";
    QTest::newRow("lengths past the width")
        << "channels/1/registers/7/fields/1/length" << QVariant(4) << "A: PARCAP (address 6)";
}

// A register the page could neither show whole nor send: taken from the
// defaults with one warning, and Send to Device then writes every register.
void TestHandEditedSession::damagedFieldRecord()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, replaced);

    {
        SerialController serial;
        // Seeds a full file first, so the one value set below is the only damage in it.
        RegisterController seeding(&serial);
    }
    if (!key.isEmpty()) {
        QSettings settings;
        settings.setValue(key, value);
        settings.sync();
    }
    SimulatedKit kit;
    // Must exist before the window, because the warning comes up while the window is being built;
    // the records are read right after that.
    ModalBoxCloser closer;
    KitWindow window;
    QVERIFY(window.complete());
    const QList<ModalBoxCloser::Record> warnings = messageBoxes(closer);
    if (replaced.isEmpty()) {
        QCOMPARE(warnings.size(), 0);
    } else {
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first().icon, QMessageBox::Warning);
        // The register stands on the last line of the text, after a line break, so a further
        // register listed after it would fail here.
        QVERIFY2(warnings.first().text.endsWith(QLatin1Char('\n') + replaced),
                 qPrintable(warnings.first().text));
    }
    QVERIFY(window.waitForConnection());
    kit.clearRequests();
    // Drops the warning from loading, so the count after the send covers only boxes the send
    // itself raised.
    closer.clear();

    KitWindow::press(window.send);

    QVERIFY(kit.waitForRequests(registerWrites(kit, 0, REGISTER_MAP_REV_C).size()
                                + registerWrites(kit, 1, REGISTER_MAP_REV_C).size()));
    QTest::qWait(30);
    // Read from the kit once it has taken every write, not while they arrive.
    const QList<QByteArray> writesA = registerWrites(kit, 0, REGISTER_MAP_REV_C);
    const QList<QByteArray> writesB = registerWrites(kit, 1, REGISTER_MAP_REV_C);
    QCOMPARE(messageBoxes(closer).size(), 0);
    // Both channels are compared with the complete default map, so the replaced register has to be
    // among the writes as well.
    QCOMPARE(withPrefix(kit.requests(), "00"), writesA);
    QCOMPARE(withPrefix(kit.requests(), "01"), writesB);
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
}

HPD_TEST_MAIN(TestHandEditedSession)

#include "tst_handeditedsession.moc"
