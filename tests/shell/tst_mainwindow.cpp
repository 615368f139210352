/*
 * Checks the main window's labels, menus, save dialog, layout and channel lamps by building a real
 * MainWindow in each test and reading its widgets back. The helpers turn what they find into plain
 * strings or pointers, so a test compares whole lists at once. Tests share one settings file: its
 * path is fixed once at the start and its content is rewritten before each run, because building a
 * window already changes it. Where a modal dialog is expected, a ModalBoxCloser has to exist
 * before the action is triggered. The connection test drives the window through a SimulatedKit
 * instead of direct calls.
 */
#include "audio/audiosettingswidget.h"
#include "audio/audiowidget.h"
#include "link/serialportlister.h"
#include "registers/definitions.h"
#include "shell/kitwindow.h"
#include "shell/mainwindow.h"
#include "shell/sessionfiles.h"
#include "support/modalboxcloser.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace {

// These style sheets are compared as exact strings, so spacing counts: a changed blank in the
// window's own style fails the tests even if the label looks the same.
const QString Green = QStringLiteral(
    "QLabel { background-color : #5DFC0A; color : black; padding: 5px 5px 5px 5px; }");
const QString Yellow = QStringLiteral(
    "QLabel { background-color : yellow; color : black;padding: 5px 5px 5px 5px; }");
const QString StartRed
    = QStringLiteral("QLabel { background-color : red; color : white;padding: 5px 5px 5px 5px; }");
// Differs from StartRed in the tab and the hex colour, which lets the tests tell a label that lost
// its kit from one that never had a connection.
const QString DisconnectedRed = QStringLiteral(
    "QLabel { background-color : \t#FF0000; color : white; padding: 5px 5px 5px 5px; }");
// Same colours as Green, but without the blank after "black;", so the two constants cannot be
// swapped in a comparison.
const QString LampGreen = QStringLiteral(
    "QLabel { background-color : #5DFC0A; color : black;padding: 5px 5px 5px 5px; }");
// Black text, where StartRed has white.
const QString LampRed
    = QStringLiteral("QLabel { background-color : red; color : black;padding: 5px 5px 5px 5px; }");

// One line per item of a layout, top to bottom or left to right; nested
// layouts in brackets.
QStringList describeLayout(QLayout *layout)
{
    // Each item becomes one string, and a nested layout is described by recursion and joined into
    // one entry. A row holding the channel combo and a button becomes "[combo A/B at A, button
    // Start Oscillator on SDO]".
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // The order of these checks matters. QLabel derives from QFrame, so labels must be
        // recognised before the frame case or they would all be reported as "frame". Spacers have
        // no widget; every cast on the null pointer fails and they reach the spacer check.
        if (QLayout *inner = item->layout()) {
            items.append(QLatin1Char('[') + describeLayout(inner).join(QLatin1String(", "))
                         + QLatin1Char(']'));
        } else if (auto *label = qobject_cast<QLabel *>(item->widget())) {
            items.append(QStringLiteral("label ") + label->text());
        } else if (auto *button = qobject_cast<QPushButton *>(item->widget())) {
            items.append(QStringLiteral("button ") + button->text());
        } else if (auto *combo = qobject_cast<QComboBox *>(item->widget())) {
            QStringList texts;
            for (int k = 0; k < combo->count(); ++k)
                texts.append(combo->itemText(k));
            // Lists all choices and then the selected one, so both the content and the initial
            // selection are checked.
            items.append(QStringLiteral("combo ") + texts.join(QLatin1Char('/'))
                         + QStringLiteral(" at ") + combo->currentText());
        } else if (auto *frame = qobject_cast<QFrame *>(item->widget())) {
            const bool sunkenLine
                = frame->frameShape() == QFrame::HLine && frame->frameShadow() == QFrame::Sunken;
            items.append(sunkenLine ? QStringLiteral("sunken line") : QStringLiteral("frame"));
        } else if (item->spacerItem()) {
            items.append(QStringLiteral("stretch"));
        } else {
            items.append(QStringLiteral("other"));
        }
    }
    return items;
}

// The output range grid on the Audio tab heads its columns with the same
// channel names; a lamp is any other label of that text.
QLabel *lamp(const QString &text)
{
    // The search covers the whole application, since the lamps have no parent and cannot be found
    // through the window. It returns the first match, so a test should have just one MainWindow
    // alive when it calls this.
    const auto widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *label = qobject_cast<QLabel *>(widget);
        if (!label || label->text() != text)
            continue;
        bool inGrid = false;
        // Walks up all ancestors, as the grid may hold its heading several levels down.
        for (QWidget *up = label->parentWidget(); up; up = up->parentWidget())
            inGrid = inGrid || qobject_cast<AudioSettingsWidget *>(up);
        if (!inGrid)
            return label;
    }
    return nullptr;
}

// Looks for the bar attached to the central widget's layout, not the one QMainWindow manages
// itself. Returns null if there is no central widget, no layout or no bar on it.
QMenuBar *layoutMenuBar(MainWindow &window)
{
    QLayout *layout = window.centralWidget() ? window.centralWidget()->layout() : nullptr;
    return layout ? qobject_cast<QMenuBar *>(layout->menuBar()) : nullptr;
}

// Both texts must match exactly, including the mnemonic ampersand, as in "&File". Returns null
// when the menu or the entry is not found, which callers check before triggering.
QAction *menuAction(MainWindow &window, const QString &menu, const QString &action)
{
    QMenuBar *bar = layoutMenuBar(window);
    if (!bar)
        return nullptr;
    const auto menus = bar->actions();
    for (QAction *menuEntry : menus) {
        if (menuEntry->text() != menu || !menuEntry->menu())
            continue;
        const auto actions = menuEntry->menu()->actions();
        for (QAction *candidate : actions) {
            if (candidate->text() == action)
                return candidate;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus "_data", and once
// if there is none.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void statusLabels_data();
    void statusLabels();
    void menus();
    void aboutBox();
    void saveSettingsFile_data();
    void saveSettingsFile();
    void connectionLabelFollowsTheKit();
    void controlColumnAndTabs();
    void channelLamps_data();
    void channelLamps();

private:
    // Set in initTestCase(), then rewritten by init() and compared byte for byte in
    // saveSettingsFile().
    QString settingsFile;
};

void TestMainWindow::initTestCase()
{
    // The names and the default format must be set before the QSettings below is constructed, as
    // its file path is derived from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
    // With no ports listed, a window stays unconnected whatever is plugged into the machine
    // running the tests.
    setSerialPortLister([] { return QList<SerialPortEntry>(); });
}

void TestMainWindow::init()
{
    // Runs before every data row, so nothing one window stored reaches the next. The "custom" key
    // marks the file as different from the old session file in the save test.
    writeIni(settingsFile, { { "chipid", 67 }, { "custom", "settings" } });
}

void TestMainWindow::statusLabels_data()
{
    // The calls are method names, applied in order to a fresh window. Texts and styles list the
    // save, sync and connection labels in that order.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("styles");

    QTest::newRow("at start") << QStringList()
                              << QStringList({ "Not Saved", "Pending Changes", "Not Connected" })
                              << QStringList({ Yellow, Yellow, StartRed });
    QTest::newRow("up to date leaves the save label")
        << QStringList({ "setUpToDate" })
        << QStringList({ "Not Saved", "Up To Date", "Not Connected" })
        << QStringList({ Yellow, Green, StartRed });
    QTest::newRow("saved") << QStringList({ "setUpToDate", "setSaved" })
                           << QStringList({ "Saved", "Up To Date", "Not Connected" })
                           << QStringList({ Green, Green, StartRed });
    // The two labels are tied in one direction: pending changes also clear "Saved", while the next
    // row shows that losing "Saved" leaves "Up To Date" in place.
    QTest::newRow("pending changes also unsaves")
        << QStringList({ "setUpToDate", "setSaved", "setPendingChanges" })
        << QStringList({ "Not Saved", "Pending Changes", "Not Connected" })
        << QStringList({ Yellow, Yellow, StartRed });
    QTest::newRow("not saved leaves the sync label")
        << QStringList({ "setUpToDate", "setSaved", "setNotSaved" })
        << QStringList({ "Not Saved", "Up To Date", "Not Connected" })
        << QStringList({ Yellow, Green, StartRed });
    QTest::newRow("connected") << QStringList({ "connected" })
                               << QStringList({ "Not Saved", "Pending Changes", "Connected" })
                               << QStringList({ Yellow, Yellow, Green });
    QTest::newRow("disconnected after a connection")
        << QStringList({ "connected", "disconnected" })
        << QStringList({ "Not Saved", "Pending Changes", "Not Connected" })
        << QStringList({ Yellow, Yellow, DisconnectedRed });
}

void TestMainWindow::statusLabels()
{
    QFETCH(QStringList, calls);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, styles);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &call : qAsConst(calls)) {
        if (call == QLatin1String("setUpToDate"))
            window.setUpToDate();
        else if (call == QLatin1String("setSaved"))
            window.setSaved();
        else if (call == QLatin1String("setPendingChanges"))
            window.setPendingChanges();
        else if (call == QLatin1String("setNotSaved"))
            window.setNotSaved();
        else
            window.updateConnectionStatus(call == QLatin1String("connected"));
    }

    QStringList shownStyles;
    QCOMPARE(statusTexts(window, &shownStyles), texts);
    QCOMPARE(shownStyles, styles);
}

void TestMainWindow::menus()
{
    MainWindow window;
    QMenuBar *bar = layoutMenuBar(window);
    QVERIFY(bar);
    QStringList entries;
    const auto menus = bar->actions();
    for (QAction *menu : menus) {
        QStringList items;
        const auto actions = menu->menu()->actions();
        for (QAction *action : actions)
            items.append(action->text());
        // One string per menu, such as "&File:Open,Save,Exit", so a missing, extra or reordered
        // entry shows up in the comparison.
        entries.append(menu->text() + QLatin1Char(':') + items.join(QLatin1Char(',')));
    }
    QCOMPARE(entries, QStringList({ "&File:Open,Save,Exit", "&Help:About" }));
    QVERIFY(window.windowTitle().isEmpty());
}

void TestMainWindow::aboutBox()
{
    MainWindow window;
    QAction *about = menuAction(window, QStringLiteral("&Help"), QStringLiteral("About"));
    QVERIFY(about);
    // Must be in place before the trigger, which does not return until the modal box has been
    // closed.
    ModalBoxCloser closer;
    about->trigger();

    QCOMPARE(closer.count(), 1);
    const ModalBoxCloser::Record box = closer.last();
    QCOMPARE(box.title, QStringLiteral("About HPD5520-KIT Controller"));
    QCOMPARE(box.text, ABOUT_TEXT);
    QVERIFY(box.hasParent);
    QVERIFY(box.text.startsWith(QStringLiteral("<p><b>HPD5520-KIT Controller 1.0</b></p><p>")));
    QVERIFY(box.text.endsWith(QStringLiteral("</a></p></p>")));

    const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>"));
    const QRegularExpressionMatch match = link.match(box.text);
    QVERIFY(match.hasMatch());
    // QUrl gives an empty host for an address without a scheme, so this also requires the link to
    // be a full URL, not just the bare domain.
    QCOMPARE(QUrl(match.captured(1)).host(), COMPANY_DOMAIN);
    QCOMPARE(match.captured(2), COMPANY_DOMAIN);
    QVERIFY(!COMPANY_DOMAIN.contains(QLatin1Char('/')));
}

void TestMainWindow::saveSettingsFile_data()
{
    QTest::addColumn<QString>("target"); // "existing", "new", "settings", "missing folder"
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("warning");

    QTest::newRow("replaces an existing session file") << "existing" << true << false;
    QTest::newRow("writes a new session file") << "new" << true << false;
    QTest::newRow("onto the settings file itself") << "settings" << true << false;
    QTest::newRow("cancelled") << "existing" << false << false;
    QTest::newRow("into a missing folder") << "missing folder" << true << true;
}

void TestMainWindow::saveSettingsFile()
{
    QFETCH(QString, target);
    QFETCH(bool, answered);
    QFETCH(bool, warning);

    QTemporaryDir sessions;
    QVERIFY(sessions.isValid());
    QString path = sessions.filePath(QStringLiteral("session.ini"));
    if (target == QLatin1String("existing"))
        writeIni(path, { { "chipid", 66 }, { "custom", "old session" } });
    else if (target == QLatin1String("settings"))
        path = settingsFile;
    else if (target == QLatin1String("missing folder"))
        path = sessions.filePath(QStringLiteral("missing/session.ini"));
    // Read before the window exists; the cancelled row needs it to show that the old session file
    // was left alone.
    const QByteArray targetBefore = fileBytes(path);

    // The window seeds its defaults into the settings file as it is built.
    MainWindow window;
    const QByteArray settingsBefore = fileBytes(settingsFile);
    QVERIFY(!settingsBefore.isEmpty());
    QAction *save = menuAction(window, QStringLiteral("&File"), QStringLiteral("Save"));
    QVERIFY(save);
    ModalBoxCloser closer;
    QList<FileDialogSeen> fileDialogs;
    closer.setHandler(recordFileDialogs(&fileDialogs));
    // An empty name stands for a cancelled dialog.
    closer.queueFileName(answered ? path : QString());
    save->trigger();

    QCOMPARE(fileDialogs.size(), 1);
    QCOMPARE(fileDialogs.first().title, QStringLiteral("Save Settings"));
    QCOMPARE(fileDialogs.first().filters, QStringList({ "INI File (*.ini)" }));
    // Holds for every row. When the target is the settings file itself, it shows that saving a
    // file onto itself does not empty or alter it.
    QCOMPARE(fileBytes(settingsFile), settingsBefore);
    if (warning) {
        QVERIFY(!QFile::exists(path));
        QVERIFY(hasWarningNaming(closer.records(), QDir::toNativeSeparators(path), QString()));
    } else {
        // A confirmed save must be an exact copy of the settings, with nothing of the old session
        // file merged in; a cancelled one leaves the target's bytes as they were.
        QCOMPARE(fileBytes(path), answered ? settingsBefore : targetBefore);
        QCOMPARE(messageBoxCount(closer.records()), 0);
    }
}

void TestMainWindow::connectionLabelFollowsTheKit()
{
    MainWindow window;
    window.show();
    QStringList styles;
    QCOMPARE(statusTexts(window, &styles).last(), QStringLiteral("Not Connected"));

    // Plugged in after the window is up: its own poll has to find the kit.
    SimulatedKit kit;
    QTRY_COMPARE_WITH_TIMEOUT(statusTexts(window, &styles).last(), QStringLiteral("Connected"),
                              testTimeout(3000));
    // The retry above may have evaluated its expression many times, so the styles are read once
    // more from empty after the text has settled.
    styles.clear();
    statusTexts(window, &styles);
    QCOMPARE(styles.last(), Green);

    kit.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(statusTexts(window, &styles).last(), QStringLiteral("Not Connected"),
                              testTimeout(3000));
    styles.clear();
    statusTexts(window, &styles);
    // After a real loss the label takes the disconnected style, not the one it had at start.
    QCOMPARE(styles.last(), DisconnectedRed);
}

void TestMainWindow::controlColumnAndTabs()
{
    MainWindow window;
    window.show();
    QLayout *central = window.centralWidget()->layout();
    QVERIFY(central);
    // A layout does not count its menu bar as an item, so the single item is the row with the
    // control column and the tabs.
    QCOMPARE(central->count(), 1);
    QLayout *row = central->itemAt(0)->layout();
    QVERIFY(row);
    QCOMPARE(row->count(), 2);
    QLayout *column = row->itemAt(0)->layout();
    QVERIFY(column);

    // The doubled ampersand is the button's raw text; Qt draws it as one.
    QCOMPARE(describeLayout(column),
             QStringList({ "label Firmware ID: ", "label Chip ID: ", "button Load from Device",
                           "button Send to Device", "button Send to Device && Save to EEPROM",
                           "stretch", "[combo A/B at A, button Start Oscillator on SDO]",
                           "sunken line", "button Disable All Output", "button Deactivate Sensing",
                           "button Power Down" }));
    QCOMPARE(column->itemAt(0)->widget()->width(), 200);

    auto *tabs = qobject_cast<QTabWidget *>(row->itemAt(1)->widget());
    QVERIFY(tabs);
    QStringList tabTexts;
    for (int i = 0; i < tabs->count(); ++i)
        tabTexts.append(tabs->tabText(i));
    QCOMPARE(tabTexts,
             QStringList({ "Audio", "Register Config", "Sensing Config", "Force Measurement" }));
    QVERIFY(qobject_cast<AudioWidget *>(tabs->widget(0)));

    // The leading colons are needed: inside this class the plain name would find the test slot
    // statusLabels() instead of the helper.
    for (QLabel *label : ::statusLabels(window)) {
        QCOMPARE(label->width(), 100);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
    }
}

void TestMainWindow::channelLamps_data()
{
    QTest::addColumn<QString>("activatedChannels");
    QTest::addColumn<bool>("greenA");
    QTest::addColumn<bool>("greenB");

    QTest::newRow("A only") << "10" << true << false;
    QTest::newRow("B only") << "01" << false << true;
    QTest::newRow("both") << "11" << true << true;
    QTest::newRow("empty") << "" << false << false;
    // In a one-character string the first and the last character are the same, so "1" lights both
    // lamps.
    QTest::newRow("one character counts for both") << "1" << true << true;
    // The zeros in the middle are ignored: "1001" starts and ends with 1, so both lamps are green.
    QTest::newRow("only the first and last count") << "1001" << true << true;
}

void TestMainWindow::channelLamps()
{
    QFETCH(QString, activatedChannels);
    QFETCH(bool, greenA);
    QFETCH(bool, greenB);

    MainWindow window;
    window.show();
    QLabel *lampA = lamp(QStringLiteral("Channel A"));
    QLabel *lampB = lamp(QStringLiteral("Channel B"));
    QVERIFY(lampA && lampB);
    // Kept up to date, yet never placed anywhere the user could see them.
    for (QLabel *each : { lampA, lampB }) {
        QVERIFY(!each->parent());
        QVERIFY(!each->isVisible());
        QCOMPARE(each->styleSheet(), LampRed);
        QCOMPARE(each->alignment(), Qt::AlignCenter);
        QCOMPARE(each->maximumWidth(), 100);
    }

    // The first character decides lamp A and the last lamp B, so "10" gives green and red.
    window.setActivatedChannels(activatedChannels);
    QCOMPARE(lampA->styleSheet(), greenA ? LampGreen : LampRed);
    QCOMPARE(lampB->styleSheet(), greenB ? LampGreen : LampRed);

    // A lost kit turns both red again.
    window.updateConnectionStatus(false);
    QCOMPARE(lampA->styleSheet(), LampRed);
    QCOMPARE(lampB->styleSheet(), LampRed);
}

HPD_TEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
