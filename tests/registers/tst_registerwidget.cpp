/*
 * Drives a RegisterWidget as a user would, with key presses and clicks, and checks what it shows
 * and which signals it emits. The registers sit in the shared channelRegisters, one list for each
 * of two channels; a test prepares these, builds a Page on them, acts, and compares texts, colours
 * and the Page's event log. Setup order matters: the settings and lists come before the Page,
 * since its editors point straight at the fields of the live registers. One test goes further and
 * connects the page to a simulated kit to see which words arrive there.
 */
#include "link/serialcontroller.h"
#include "registers/definitions.h"
#include "registers/register.h"
#include "registers/registercontroller.h"
#include "registers/registerlineedit.h"
#include "registers/registerwidget.h"
#include "support/modalboxcloser.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(QList<Register>)

namespace {

const QString SendFailure = QStringLiteral("REGISTER SEND FAIL: Fix registers highlighted in red.");

// Starts from renewed lists and appends heap copies, so tests can change register values without
// touching the revision tables. Call it before building a Page, whose editors keep pointers to the
// fields held here. The two lists may differ in content, order and length.
void fillChannels(const QList<Register> &a, const QList<Register> &b)
{
    renewChannelRegisters();
    for (const Register &reg : a)
        channelRegisters[0]->append(new Register(reg));
    for (const Register &reg : b)
        channelRegisters[1]->append(new Register(reg));
}

// Returns the register the page itself works on, so a write through the pointer changes the value
// a later refill shows. Yields null when the channel lacks the name; callers dereference at once,
// so they must ask for names they have filled in.
Register *live(int channel, const QString &name)
{
    for (Register *reg : *channelRegisters[channel]) {
        if (reg->name == name)
            return reg;
    }
    return nullptr;
}

// Goes through key events rather than setText, so the editor's checks on each keystroke apply and
// its edit signals fire. Backspace removes the selected text first; with an empty text the editor
// is left empty, which rowSend uses to get a 0.
void type(QLineEdit *editor, const QString &text)
{
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

// The page with what a test looks at: its grid, its combo boxes, and every
// signal it emits, in order.
struct Page {
    // The lambdas capture this, so a Page has to stay where it was built. With the widget as
    // context object, the connections end when the widget goes.
    Page()
        : widget(new RegisterWidget())
    {
        grid = widget->findChild<QGridLayout *>();
        channel = widget->findChild<QComboBox *>(QStringLiteral("channel"));
        displayType = widget->findChild<QComboBox *>(QStringLiteral("displayType"));
        QObject::connect(widget.get(), &RegisterWidget::sigSendRegisterVoid, widget.get(),
                         [this] { events.append(QStringLiteral("void")); });
        QObject::connect(widget.get(), &RegisterWidget::sigSendRegister, widget.get(),
                         [this](int channel, int address, int value) {
                             events.append(QStringLiteral("send %1 %2 %3")
                                               .arg(channel)
                                               .arg(address)
                                               .arg(value, 3, 16, QLatin1Char('0')));
                         });
        QObject::connect(widget.get(), &RegisterWidget::sigRegisterUpdated, widget.get(),
                         [this] { events.append(QStringLiteral("updated")); });
        // The connection is direct, so onRead runs inside the emit and changes the registers
        // before the page goes on to refresh. This lets a test supply the values a read brings in
        // without a device.
        QObject::connect(widget.get(), &RegisterWidget::sigReadRegisters, widget.get(), [this] {
            events.append(QStringLiteral("read"));
            if (onRead)
                onRead();
        });
    }

    // An item that spans several columns is returned for each cell it covers. An empty cell gives
    // null, which rowCount relies on to find the last row.
    QWidget *at(int row, int column) const
    {
        QLayoutItem *item = grid->itemAtPosition(row, column);
        return item ? item->widget() : nullptr;
    }
    int rowCount() const
    {
        int rows = 0;
        while (at(rows + 1, 0))
            ++rows;
        return rows;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int k = 0; k < rowCount(); ++k)
            names.append(static_cast<QLabel *>(at(k + 1, 0))->text());
        return names;
    }
    // Adds 1 for the header row. A name that is not shown gives -1 from indexOf and thus 0, the
    // header row itself.
    int gridRow(const QString &name) const { return rowNames().indexOf(name) + 1; }
    QLineEdit *address(const QString &name) const
    {
        return qobject_cast<QLineEdit *>(at(gridRow(name), 4));
    }
    // Columns 8 to 19 are the 12 bits, highest first, and an editor spans as many columns as its
    // field has bits. The scan meets a wide editor several times and keeps it once, so the result
    // is in field order. CONFIG, with lengths 5, 1, 1, 1, 1, 3, has editors starting at columns 8,
    // 13, 14, 15, 16 and 17.
    QList<RegisterLineEdit *> editors(const QString &name) const
    {
        QList<RegisterLineEdit *> found;
        const int row = gridRow(name);
        for (int column = 8; column < 20; ++column) {
            auto *editor = qobject_cast<RegisterLineEdit *>(at(row, column));
            if (editor && !found.contains(editor))
                found.append(editor);
        }
        return found;
    }
    QPushButton *send(const QString &name) const
    {
        return qobject_cast<QPushButton *>(at(gridRow(name), 20));
    }
    QString label(const char *objectName) const
    {
        return widget->findChild<QLabel *>(QLatin1String(objectName))->text();
    }
    QStringList texts(const QString &name) const
    {
        QStringList result;
        for (RegisterLineEdit *editor : editors(name))
            result.append(editor->text());
        return result;
    }

    // Owns the page; the grid and combo boxes below are its children and go with it.
    // binaryTextsFit releases this pointer to a scroll area, after which the raw pointers stay
    // usable as long as that area lives.
    std::unique_ptr<RegisterWidget> widget;
    QGridLayout *grid = nullptr;
    QComboBox *channel = nullptr;
    QComboBox *displayType = nullptr;
    QStringList events;
    std::function<void()> onRead;
};

QStringList visibleNames(const QList<Register> &map, bool reserved, bool editableOnly = false)
{
    QStringList names;
    for (const Register &reg : map) {
        if ((reg.hidden && !reserved) || (editableOnly && !reg.editable))
            continue;
        names.append(reg.name);
    }
    return names;
}

// Whether a line edit shows its whole text without scrolling it: the text
// has to fit the style's contents rectangle less the text margins, the 2 px
// the line edit keeps clear on either side, and 1 px for the cursor.
bool showsWholeText(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    // initFrom fills in only what is common to widgets, so the frame width is added here;
    // otherwise the style would compute a contents rectangle that ignores the frame.
    option.lineWidth = edit->hasFrame()
        ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
        : 0;
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    return edit->fontMetrics().horizontalAdvance(edit->text()) + 1 <= contents.width() - 2 * 2;
}

} // namespace

class TestRegisterWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void rows_data();
    void rows();
    void readOnlyRows();
    void channelSwitchRefillsSilently();
    void displayBases();
    void rowSend_data();
    void rowSend();
    void rowSendRefusesValueWiderThanItsField_data();
    void rowSendRefusesValueWiderThanItsField();
    void sendAllOrder_data();
    void sendAllOrder();
    void sendAllRefusal_data();
    void sendAllRefusal();
    void refusalMarksStoredValue_data();
    void refusalMarksStoredValue();
    void keystrokesAfterWideRedisplay_data();
    void keystrokesAfterWideRedisplay();
    void readAll();
    void setEnabledKeepsReadOnlyDisabled();
    void infoPanelFollowsFocusAndEdits();
    void mismatchedChannels_data();
    void mismatchedChannels();
    void oddLengthsFromFile();
    void binaryTextsFit_data();
    void binaryTextsFit();
};

// A default-constructed QSettings picks its store by these names and this format, so they have to
// be set before init makes the first one.
void TestRegisterWidget::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

// Runs before each test and each data row. Clearing the settings removes a showrsvd left by an
// earlier row, and refilling both channels undoes value changes; tests that need another map fill
// the channels again.
void TestRegisterWidget::init()
{
    QSettings().clear();
    fillChannels(REGISTER_MAP_REV_C, REGISTER_MAP_REV_C);
}

// An invalid QVariant means the key is not written at all, which must act like false. The last row
// stores the text true, as an INI file holds settings as text, and QVariant turns it into the same
// boolean.
void TestRegisterWidget::rows_data()
{
    QTest::addColumn<QList<Register>>("map");
    QTest::addColumn<QVariant>("showReserved");
    QTest::newRow("C, showrsvd absent") << REGISTER_MAP_REV_C << QVariant();
    QTest::newRow("C, showrsvd false") << REGISTER_MAP_REV_C << QVariant(false);
    QTest::newRow("C, showrsvd true") << REGISTER_MAP_REV_C << QVariant(true);
    QTest::newRow("B, showrsvd true") << REGISTER_MAP_REV_B << QVariant(true);
    QTest::newRow("B, showrsvd as text") << REGISTER_MAP_REV_B << QVariant(QStringLiteral("true"));
}

void TestRegisterWidget::rows()
{
    QFETCH(QList<Register>, map);
    QFETCH(QVariant, showReserved);
    if (showReserved.isValid())
        QSettings().setValue(QStringLiteral("showrsvd"), showReserved);
    fillChannels(map, map);
    Page page;

    const bool reserved = showReserved.toBool();
    QCOMPARE(page.rowNames(), visibleNames(map, reserved));
    QCOMPARE(static_cast<QLabel *>(page.at(0, 8))->text(), QStringLiteral("MSB"));
    QCOMPARE(static_cast<QLabel *>(page.at(0, 16))->text(), QStringLiteral("LSB"));

    // k counts shown rows only, so a hidden register leaves no gap in the grid. It is also the id
    // expected on the row's Send button, while the grid row is k + 1 because of the header.
    int k = 0;
    for (const Register &reg : map) {
        if (reg.hidden && !reserved)
            continue;
        const int row = k + 1;
        QLineEdit *address = page.address(reg.name);
        QVERIFY(address);
        QCOMPARE(address->text(), QString::number(reg.address, 2).rightJustified(4, '0'));
        QCOMPARE(address->toolTip(), QStringLiteral("ADDRESS"));
        QVERIFY(!address->isEnabled());

        int column = 8;
        const QList<RegisterLineEdit *> editors = page.editors(reg.name);
        QCOMPARE(editors.size(), reg.fields.size());
        for (int i = 0; i < editors.size(); ++i) {
            int r, c, rowSpan, columnSpan;
            page.grid->getItemPosition(page.grid->indexOf(editors.at(i)), &r, &c, &rowSpan,
                                       &columnSpan);
            // Each editor has to start where the one before it ended, one column per bit, so a row
            // has neither gaps nor overlaps.
            QCOMPARE(c, column);
            QCOMPARE(columnSpan, int(reg.fields.at(i).length));
            // Compares addresses, not contents: the editor must work on channel 0's own field, and
            // a copy with equal values would fail.
            QCOMPARE(editors.at(i)->registerField(), &live(0, reg.name)->fields.at(i));
            QCOMPARE(editors.at(i)->property("edit").toBool(), reg.editable);
            QCOMPARE(editors.at(i)->isEnabled(), reg.editable);
            column += columnSpan;
        }

        QPushButton *send = page.send(reg.name);
        QCOMPARE(send != nullptr, reg.editable);
        if (send) {
            QCOMPARE(send->text(), QStringLiteral("Send"));
            QCOMPARE(send->property("id").toInt(), k);
            QCOMPARE(page.grid->itemAtPosition(row, 23)->widget(), send);
            QVERIFY(!send->isEnabled()); // until the kit is connected
        }
        ++k;
    }
}

void TestRegisterWidget::readOnlyRows()
{
    Page page;
    page.widget->setEnabled(true);
    for (const QString &name : { QStringLiteral("DAC"), QStringLiteral("IC_STATUS") }) {
        QVERIFY(!page.send(name));
        QVERIFY(!page.address(name)->isEnabled());
        for (RegisterLineEdit *editor : page.editors(name))
            QVERIFY(!editor->isEnabled());
    }
    // A read brings a value above max into a read-only field: orange, and
    // never counted as invalid.
    page.onRead = [] { live(0, QStringLiteral("DAC"))->fields[1].value = 64; };
    page.widget->readAll();
    RegisterLineEdit *dacLs = page.editors(QStringLiteral("DAC")).at(1);
    QCOMPARE(dacLs->text(), QStringLiteral("1000000"));
    QCOMPARE(dacLs->styleSheet(), QStringLiteral("QLineEdit { background-color: orange; }"));
    QCOMPARE(dacLs->property("valid"), QVariant(true));
}

// Switching channels points the editors at the other channel's fields and replaces their texts.
// That must not pass for an edit: no signal goes out, and the info panel stays on the field put
// there beforehand.
void TestRegisterWidget::channelSwitchRefillsSilently()
{
    live(1, QStringLiteral("DEADTIME"))->fields[0].value = 1;
    live(1, QStringLiteral("DEADTIME"))->fields[1].value = 2;
    Page page;
    page.widget->updateRightPanel(&live(0, QStringLiteral("KP"))->fields.at(1));

    page.channel->setCurrentIndex(1);
    QCOMPARE(page.texts(QStringLiteral("DEADTIME")),
             (QStringList { QStringLiteral("0000001"), QStringLiteral("00010") }));
    QCOMPARE(page.address(QStringLiteral("TRIM"))->text(), QStringLiteral("1110"));
    for (const Register *reg : *channelRegisters[1]) {
        if (reg->hidden)
            continue;
        const QList<RegisterLineEdit *> editors = page.editors(reg->name);
        for (int i = 0; i < editors.size(); ++i)
            QCOMPARE(editors.at(i)->registerField(), &reg->fields.at(i));
    }
    QVERIFY(page.events.isEmpty());
    QCOMPARE(page.label("nameValue"), QStringLiteral("KP"));
    QCOMPARE(page.label("valueValue"), QStringLiteral("0x80"));

    page.channel->setCurrentIndex(0);
    QCOMPARE(page.texts(QStringLiteral("DEADTIME")),
             (QStringList { QStringLiteral("0100011"), QStringLiteral("01010") }));
    QVERIFY(page.events.isEmpty());
}

void TestRegisterWidget::displayBases()
{
    live(0, QStringLiteral("TRIM"))->fields[0].value = 1;
    live(0, QStringLiteral("TRIM"))->fields[2].value = 42;
    Page page;
    const QString trim = QStringLiteral("TRIM");
    // Only binary pads to the field's length: 1 in the 2-bit field reads 01, but plain 1 in hex
    // and decimal. 42 reads 2A, 42 and 101010. The page starts in binary, so ending on it checks
    // the way back.
    const struct {
        const char *type;
        int base;
        const char *address;
        QStringList fields;
    } steps[] = {
        { "Hexadecimal", 16, "E", { "1", "0", "2A", "0" } },
        { "Decimal", 10, "14", { "1", "0", "42", "0" } },
        { "Binary", 2, "1110", { "01", "0", "101010", "000" } },
    };
    for (const auto &step : steps) {
        page.displayType->setCurrentText(QLatin1String(step.type));
        QCOMPARE(page.widget->getBase(), step.base);
        QCOMPARE(page.address(trim)->text(), QLatin1String(step.address));
        QCOMPARE(page.texts(trim), step.fields);
        QCOMPARE(page.address(QStringLiteral("REFERENCE"))->text(),
                 step.base == 2 ? QStringLiteral("0000") : QStringLiteral("0"));
    }
    QVERIFY(page.events.isEmpty());
}

// Each sent text is the packed word after the edit. For DEADTIME the first field stays 35 and 1F
// is 31, so 35 << 5 | 31 = 0x47F. For TRIM, 63 sits above a last field of 3 bits: 63 << 3 = 0x1F8.
// In CONFIG the 5-bit first field starts at bit 7, so its default 2 gives 0x100 and an emptied
// editor gives 0x000. The first field of SUP_RISE in revision B is the top bit: 0x800 | 0x167 =
// 0x967.
void TestRegisterWidget::rowSend_data()
{
    QTest::addColumn<QList<Register>>("map");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("displayType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("field"); // -1: leave the defaults
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("CONFIG defaults") << REGISTER_MAP_REV_C << 0 << "Binary"
                                     << "CONFIG" << -1 << ""
                                     << "send 0 5 100";
    QTest::newRow("empty editor gives 0") << REGISTER_MAP_REV_C << 1 << "Binary"
                                          << "CONFIG" << 0 << ""
                                          << "send 1 5 000";
    QTest::newRow("hex edit") << REGISTER_MAP_REV_C << 0 << "Hexadecimal"
                              << "DEADTIME" << 1 << "1F"
                              << "send 0 2 47f";
    QTest::newRow("decimal, last row") << REGISTER_MAP_REV_C << 1 << "Decimal"
                                       << "TRIM" << 2 << "63"
                                       << "send 1 14 1f8";
    QTest::newRow("whole word") << REGISTER_MAP_REV_C << 0 << "Hexadecimal"
                                << "REFERENCE" << 0 << "abc"
                                << "send 0 0 abc";
    // Above max but within the field's bits: a row's Send does not judge range.
    QTest::newRow("red but fits") << REGISTER_MAP_REV_B << 0 << "Binary"
                                  << "SUP_RISE" << 0 << "1"
                                  << "send 0 7 967";
}

void TestRegisterWidget::rowSend()
{
    QFETCH(QList<Register>, map);
    QFETCH(int, channel);
    QFETCH(QString, displayType);
    QFETCH(QString, name);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    fillChannels(map, map);
    Page page;
    page.widget->setEnabled(true);
    page.channel->setCurrentIndex(channel);
    // The base has to be set before typing, since the editor reads the typed digits in it.
    page.displayType->setCurrentText(displayType);
    if (field >= 0) {
        type(page.editors(name).at(field), typed);
        QVERIFY(page.events.contains(QStringLiteral("updated")));
        // Drops the updates caused by typing, so the comparison below sees just what the click
        // emits.
        page.events.clear();
    }

    QTest::mouseClick(page.send(name), Qt::LeftButton);
    QCOMPARE(page.events, (QStringList { QStringLiteral("void"), sent }));
}

// A row's Send is stopped by width, not by range: 255 needs 8 bits where the first CONFIG field
// has 5, 9 needs 4 where the field has 1, and 8 needs 4 where the last CONFIG field has 3. Packed
// uncut, such a value would spill into the bits above its field.
void TestRegisterWidget::rowSendRefusesValueWiderThanItsField_data()
{
    QTest::addColumn<QString>("displayType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("FF in 5 bits") << "Hexadecimal"
                                  << "CONFIG" << 0 << "FF";
    QTest::newRow("9 in 1 bit") << "Decimal"
                                << "KP" << 0 << "9";
    QTest::newRow("last field") << "Hexadecimal"
                                << "CONFIG" << 5 << "8";
}

void TestRegisterWidget::rowSendRefusesValueWiderThanItsField()
{
    QFETCH(QString, displayType);
    QFETCH(QString, name);
    QFETCH(int, field);
    QFETCH(QString, typed);
    Page page;
    page.widget->setEnabled(true);
    page.displayType->setCurrentText(displayType);
    type(page.editors(name).at(field), typed);
    page.events.clear();

    // Has to exist before the click: the warning is modal and holds the click up until something
    // closes it. The closer also records the box for the checks below.
    ModalBoxCloser closer;
    QTest::mouseClick(page.send(name), Qt::LeftButton);
    QCOMPARE(closer.count(), 1);
    QCOMPARE(closer.last().icon, QMessageBox::Warning);
    QCOMPARE(closer.last().text, SendFailure);
    QCOMPARE(closer.last().buttons, QStringList { QStringLiteral("OK") });
    QVERIFY(!closer.last().hasParent);
    QVERIFY(page.events.isEmpty());
}

// Channel 0 goes out completely before channel 1, each in table order, whichever is shown. Hidden
// registers are left out unless the setting shows them, and read-only ones are left out in both
// cases.
void TestRegisterWidget::sendAllOrder_data()
{
    QTest::addColumn<QList<Register>>("map");
    QTest::addColumn<bool>("showReserved");
    QTest::addColumn<int>("selected");
    QTest::newRow("C, channel B shown") << REGISTER_MAP_REV_C << false << 1;
    QTest::newRow("C with reserved, channel A shown") << REGISTER_MAP_REV_C << true << 0;
    QTest::newRow("B with reserved, channel B shown") << REGISTER_MAP_REV_B << true << 1;
}

void TestRegisterWidget::sendAllOrder()
{
    QFETCH(QList<Register>, map);
    QFETCH(bool, showReserved);
    QFETCH(int, selected);
    QSettings().setValue(QStringLiteral("showrsvd"), showReserved);
    fillChannels(map, map);
    // Makes the channels differ, so using one channel's values for both would be caught: 35 << 5 |
    // 3 = 0x463 here, against 0x46A in channel 0 of the C rows.
    live(1, QStringLiteral("DEADTIME"))->fields[1].value = 3;
    Page page;
    page.widget->setEnabled(true);
    page.channel->setCurrentIndex(selected);
    page.displayType->setCurrentText(QStringLiteral("Hexadecimal"));

    QVERIFY(page.widget->sendAll());

    QStringList expected;
    for (int channel = 0; channel < 2; ++channel) {
        for (const Register &reg : map) {
            if ((reg.hidden && !showReserved) || !reg.editable)
                continue;
            quint16 word = 0;
            // Packs the word without RegisterWord, so the expectation does not lean on the code it
            // checks. Shifting by each length in turn puts the first field highest; this works
            // because each register's lengths add up to 12 and the values fit.
            for (const Field &field : live(channel, reg.name)->fields)
                word = quint16((word << field.length) | field.value);
            expected << QStringLiteral("void")
                     << QStringLiteral("send %1 %2 %3")
                            .arg(channel)
                            .arg(reg.address)
                            .arg(word, 3, 16, QLatin1Char('0'));
        }
    }
    QCOMPARE(page.events, expected);
    QVERIFY(page.events.contains(QStringLiteral("send 1 2 463")));
    QCOMPARE(page.channel->currentIndex(), selected);
}

// Out-of-range values block only in editable registers. The first field of SUP_RISE in revision B
// has max 0, so 1 is refused. IC_STATUS is read-only, and its 40, above the max of 31, changes
// nothing but the colour. In the last row 40 is within the raised max of 255 but needs 6 bits of a
// 5-bit field, so it cannot be packed.
void TestRegisterWidget::sendAllRefusal_data()
{
    QTest::addColumn<QList<Register>>("map");
    QTest::addColumn<int>("badChannel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("max"); // -1: keep the map's
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("refused");
    QTest::newRow("red in B while A shown")
        << REGISTER_MAP_REV_B << 1 << "SUP_RISE" << 0 << 1 << -1 << true << true;
    QTest::newRow("red in A while B shown")
        << REGISTER_MAP_REV_B << 0 << "SUP_RISE" << 0 << 1 << -1 << true << true;
    QTest::newRow("red, Send buttons disabled")
        << REGISTER_MAP_REV_B << 1 << "SUP_RISE" << 0 << 1 << -1 << false << true;
    QTest::newRow("orange never blocks")
        << REGISTER_MAP_REV_B << 1 << "IC_STATUS" << 5 << 40 << -1 << true << false;
    // Without the kit nothing is sent, though nothing was wrong either.
    QTest::newRow("orange, Send buttons disabled")
        << REGISTER_MAP_REV_B << 1 << "IC_STATUS" << 5 << 40 << -1 << false << false;
    // A hand-edited range wider than the field: not red, still unsendable.
    QTest::newRow("too wide, in range")
        << REGISTER_MAP_REV_C << 1 << "CONFIG" << 0 << 40 << 255 << true << true;
}

void TestRegisterWidget::sendAllRefusal()
{
    QFETCH(QList<Register>, map);
    QFETCH(int, badChannel);
    QFETCH(QString, name);
    QFETCH(int, field);
    QFETCH(int, value);
    QFETCH(int, max);
    QFETCH(bool, enabled);
    QFETCH(bool, refused);
    fillChannels(map, map);
    Field &bad = live(badChannel, name)->fields[field];
    bad.value = quint16(value);
    if (max >= 0)
        bad.max = quint16(max);
    Page page;
    page.widget->setEnabled(enabled);
    // Showing the other channel first proves that sendAll looks past the visible one and, on
    // refusal, switches to the channel that holds the bad value.
    const int shown = 1 - badChannel;
    page.channel->setCurrentIndex(shown);

    ModalBoxCloser closer;
    QCOMPARE(page.widget->sendAll(), !refused);
    QCOMPARE(closer.count(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(closer.last().text, SendFailure);
        QCOMPARE(closer.last().icon, QMessageBox::Warning);
        // Both channels are checked before anything goes out, so a bad value in channel 1 keeps
        // channel 0 unsent too.
        QVERIFY(page.events.isEmpty());
        QCOMPARE(page.channel->currentIndex(), badChannel); // showing what to fix
    } else {
        // A disabled page sends nothing yet still returns true: the result tells of refused
        // values, not of words sent.
        QCOMPARE(page.events.isEmpty(), !enabled);
        QCOMPARE(page.channel->currentIndex(), shown);
    }
}

void TestRegisterWidget::refusalMarksStoredValue_data()
{
    QTest::addColumn<bool>("wholePage");
    QTest::newRow("Send to Device") << true;
    QTest::newRow("row Send") << false;
}

void TestRegisterWidget::refusalMarksStoredValue()
{
    // An earlier run stored FF typed into a 5-bit field; this page builds
    // with it and has not judged it yet.
    QFETCH(bool, wholePage);
    live(0, QStringLiteral("CONFIG"))->fields[0].value = 0xFF;
    Page page;
    page.widget->setEnabled(true);
    RegisterLineEdit *bc = page.editors(QStringLiteral("CONFIG")).at(0);
    // The property has three states: unset, true and false. Building the page leaves it unset, so
    // the red expected below can come only from the refused send, which has to judge stored values
    // itself.
    QVERIFY(!bc->property("valid").isValid());

    ModalBoxCloser closer;
    if (wholePage)
        QVERIFY(!page.widget->sendAll());
    else
        QTest::mouseClick(page.send(QStringLiteral("CONFIG")), Qt::LeftButton);
    QCOMPARE(closer.count(), 1);
    QCOMPARE(closer.last().text, SendFailure);
    QVERIFY(page.events.isEmpty());
    QCOMPARE(bc->property("valid"), QVariant(false));
    QCOMPARE(bc->styleSheet(), QStringLiteral("QLineEdit { background-color: red; }"));
    // The rest of the row is in range: no colour there.
    QVERIFY(page.editors(QStringLiteral("CONFIG")).at(1)->styleSheet().isEmpty());
}

// 20 needs five binary or two hex digits, while a 4-bit field takes four or one. While the text is
// longer than that, further keys are turned away and text and value stay. After one Backspace
// 10100 is 1010: the 2 is no binary digit and the 1 would be a fifth, so the value is 10. In hex,
// 14 becomes 1, which already fills the one digit, so none of 0005 gets in; with both digits
// erased, f is taken as 15.
void TestRegisterWidget::keystrokesAfterWideRedisplay_data()
{
    QTest::addColumn<QString>("displayType");
    QTest::addColumn<QString>("shown"); // 20 in the 4-bit KIBASE, too wide for the base
    QTest::addColumn<int>("erased"); // backspaces before the typing
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("binary, 2") << "Binary"
                               << "10100" << 0 << "2"
                               << "10100" << 20;
    QTest::newRow("binary, x") << "Binary"
                               << "10100" << 0 << "x"
                               << "10100" << 20;
    QTest::newRow("binary, 27 more ones")
        << "Binary"
        << "10100" << 0 << QString(27, QLatin1Char('1')) << "10100" << 20;
    QTest::newRow("hex, G") << "Hexadecimal"
                            << "14" << 0 << "G"
                            << "14" << 20;
    QTest::newRow("hex, minus") << "Hexadecimal"
                                << "14" << 0 << "-"
                                << "14" << 20;
    QTest::newRow("hex, 0005") << "Hexadecimal"
                               << "14" << 0 << "0005"
                               << "14" << 20;
    // Once the text fits the base, the digit count holds as ever.
    QTest::newRow("binary, one erased, then 2 and 1") << "Binary"
                                                      << "10100" << 1 << "21"
                                                      << "1010" << 10;
    QTest::newRow("hex, one erased, then 0005") << "Hexadecimal"
                                                << "14" << 1 << "0005"
                                                << "1" << 1;
    QTest::newRow("hex, both erased, then f") << "Hexadecimal"
                                              << "14" << 2 << "f"
                                              << "f" << 15;
    // The text the page put up is the field's own value; typing it again
    // brings that value back, still red.
    QTest::newRow("binary, one erased and typed again") << "Binary"
                                                        << "10100" << 1 << "0"
                                                        << "10100" << 20;
}

void TestRegisterWidget::keystrokesAfterWideRedisplay()
{
    QFETCH(QString, displayType);
    QFETCH(QString, shown);
    QFETCH(int, erased);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, value);
    // The kit comes first so that the serial controller finds it, which the check below confirms.
    // Being declared first, it is also destroyed last, after everything that talks to it.
    SimulatedKit kit;
    SerialController serial;
    QVERIFY(serial.isConnected());
    RegisterController controller(&serial);
    Page page;
    connect(page.widget.get(), &RegisterWidget::sigSendRegister, &controller,
            &RegisterController::sendRegister);
    page.widget->setEnabled(true);
    const Field &kibase = live(0, QStringLiteral("KPA_KI"))->fields.at(0);
    const quint16 kpa = live(0, QStringLiteral("KPA_KI"))->fields.at(1).value;
    RegisterLineEdit *editor = page.editors(QStringLiteral("KPA_KI")).at(0);
    const QString red = QStringLiteral("QLineEdit { background-color: red; }");

    // 20 is typed in decimal because 15, the largest 4-bit value, has two digits there as well, so
    // the digit count lets it in. Binary and hex would turn away its last digit.
    page.displayType->setCurrentText(QStringLiteral("Decimal"));
    type(editor, QStringLiteral("20"));
    QCOMPARE(int(kibase.value), 20);
    QCOMPARE(editor->styleSheet(), red);
    page.displayType->setCurrentText(displayType);
    QCOMPARE(editor->text(), shown);
    QCOMPARE(editor->styleSheet(), red);

    for (int i = 0; i < erased; ++i)
        QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->text(), text);
    QCOMPARE(int(kibase.value), value);
    const bool outOfRange = value > kibase.max;
    QCOMPARE(editor->property("valid"), QVariant(!outOfRange));
    QCOMPARE(editor->styleSheet(), outOfRange ? red : QString());

    kit.clearRequests();
    page.events.clear();
    ModalBoxCloser closer;
    QCOMPARE(page.widget->sendAll(), !outOfRange);
    if (outOfRange) {
        QCOMPARE(closer.count(), 1);
        QCOMPARE(closer.last().text, SendFailure);
        QVERIFY(page.events.filter(QStringLiteral("send")).isEmpty());
        // The kit takes requests in order: once a later one is in, no
        // write is on its way.
        serial.sendData(QByteArray("="), 1, 3, ReadFirmwareId);
        QVERIFY(kit.waitForRequests(1));
        QCOMPARE(kit.requests(), QList<QByteArray> { QByteArray("=") });
        QCOMPARE(int(kibase.value), value);
        QCOMPARE(editor->styleSheet(), red);
    } else {
        QCOMPARE(closer.count(), 0);
        // Waits for one request per logged send before reading the register back, since the kit
        // may still be taking them in.
        QVERIFY(kit.waitForRequests(page.events.filter(QStringLiteral("send")).size()));
        // Register 4 is KPA_KI, with the edited field in the top 4 bits: value 10 over the default
        // 0xA0 gives 10 << 8 | 0xA0 = 0xAA0.
        QCOMPARE(kit.registerWord(0, 4), quint16(value << 8 | kpa));
    }
}

// Gives each channel its own value and shows channel 1, so refreshing from the wrong one would be
// seen: 9 reads 01001, while 7 would read 00111. The log holds nothing but the read, so refilling
// the editors counts as no edit.
void TestRegisterWidget::readAll()
{
    Page page;
    page.channel->setCurrentIndex(1);
    page.onRead = [] {
        live(0, QStringLiteral("CONFIG"))->fields[0].value = 7;
        live(1, QStringLiteral("CONFIG"))->fields[0].value = 9;
    };
    page.widget->readAll();
    QCOMPARE(page.events, QStringList { QStringLiteral("read") });
    QCOMPARE(page.texts(QStringLiteral("CONFIG")).at(0), QStringLiteral("01001"));
}

// Goes on, off and on again, because a page that simply enabled all its children would open the
// address boxes and the read-only editors the second time round.
void TestRegisterWidget::setEnabledKeepsReadOnlyDisabled()
{
    Page page;
    page.widget->setEnabled(true);
    page.widget->setEnabled(false);
    page.widget->setEnabled(true);
    const auto buttons = page.widget->findChildren<QPushButton *>();
    // The Send buttons are the only push buttons on the page, one for each visible editable
    // register.
    QCOMPARE(buttons.size(), visibleNames(REGISTER_MAP_REV_C, false, true).size());
    for (QPushButton *button : buttons)
        QVERIFY(button->isEnabled());
    for (const Register &reg : REGISTER_MAP_REV_C) {
        if (reg.hidden)
            continue;
        QVERIFY(!page.address(reg.name)->isEnabled());
        for (RegisterLineEdit *editor : page.editors(reg.name))
            QCOMPARE(editor->isEnabled(), reg.editable);
    }
    QVERIFY(page.channel->isEnabled());
    QVERIFY(page.displayType->isEnabled());

    // Values stay editable while the kit is absent.
    page.widget->setEnabled(false);
    QVERIFY(page.editors(QStringLiteral("CONFIG")).at(0)->isEnabled());
    QVERIFY(!page.send(QStringLiteral("CONFIG"))->isEnabled());
}

void TestRegisterWidget::infoPanelFollowsFocusAndEdits()
{
    live(0, QStringLiteral("CONFIG"))->fields[0].value = 10;
    Page page;
    page.widget->show();
    page.widget->activateWindow();
    // A widget gets the focus only in the active window, so activation has to be waited for before
    // setting it.
    QVERIFY(QTest::qWaitForWindowActive(page.widget.get()));
    RegisterLineEdit *bc = page.editors(QStringLiteral("CONFIG")).at(0);
    bc->setFocus();
    QTRY_VERIFY(bc->hasFocus());
    QCOMPARE(page.label("nameValue"), QStringLiteral("BC"));
    // The panel writes values in hex with a 0x prefix although the page is in binary: 10 reads
    // 0xA, and the 5-bit max of 31 reads 0x1F.
    QCOMPARE(page.label("valueValue"), QStringLiteral("0xA"));
    QCOMPARE(page.label("lengthValue"), QStringLiteral("5"));
    QCOMPARE(page.label("minValue"), QStringLiteral("0x0"));
    QCOMPARE(page.label("maxValue"), QStringLiteral("0x1F"));
    QCOMPARE(page.label("descriptionValue"),
             QStringLiteral("Data to output on SPI port (SDO pin)."));
    QVERIFY(page.events.isEmpty());

    // The keys go straight to this editor without moving the focus, so it is the edit that has to
    // bring the panel over. Eight ones are 255, or 0xFF.
    type(page.editors(QStringLiteral("PARCAP")).at(4), QStringLiteral("11111111"));
    QCOMPARE(page.label("nameValue"), QStringLiteral("PARCAP"));
    QCOMPARE(page.label("valueValue"), QStringLiteral("0xFF"));
    QCOMPARE(live(0, QStringLiteral("PARCAP"))->fields.at(4).value, quint16(255));
    QVERIFY(!page.events.isEmpty());
    QCOMPARE(page.events.count(QStringLiteral("updated")), page.events.size());
}

void TestRegisterWidget::mismatchedChannels_data()
{
    QTest::addColumn<int>("shape");
    QTest::newRow("B lacks DEADTIME") << 0;
    QTest::newRow("B in reverse order") << 1;
    QTest::newRow("B's CONFIG has fewer fields") << 2;
    QTest::newRow("B empty") << 3;
}

void TestRegisterWidget::mismatchedChannels()
{
    QFETCH(int, shape);
    // All of channel B's values become 1, so a text on the page tells which channel it came from.
    QList<Register> b = REGISTER_MAP_REV_C;
    for (Register &reg : b) {
        for (Field &field : reg.fields)
            field.value = 1;
    }
    // Dropping index 2 removes DEADTIME. Reversing keeps every register but moves it, so rows
    // cannot be matched by position. A CONFIG with one field fewer counts as missing as a whole,
    // and an empty channel lacks every row.
    switch (shape) {
    case 0:
        b.removeAt(2);
        break;
    case 1:
        std::reverse(b.begin(), b.end());
        break;
    case 2:
        b[5].fields.removeLast();
        break;
    case 3:
        b.clear();
        break;
    }
    fillChannels(REGISTER_MAP_REV_C, b);
    Page page;
    page.widget->setEnabled(true);
    const QStringList deadtimeA = page.texts(QStringLiteral("DEADTIME"));
    const QStringList configA = page.texts(QStringLiteral("CONFIG"));

    page.channel->setCurrentIndex(1);
    const bool hasDeadtime = shape == 1 || shape == 2;
    const bool hasConfig = shape == 0 || shape == 1;
    QCOMPARE(page.texts(QStringLiteral("DEADTIME")),
             hasDeadtime ? (QStringList { QStringLiteral("0000001"), QStringLiteral("00001") })
                         : deadtimeA);
    QCOMPARE(page.texts(QStringLiteral("CONFIG")).at(0),
             hasConfig ? QStringLiteral("00001") : configA.at(0));

    // Rows the channel lacks show channel A's values, shut: typing there
    // would change channel A, and their Send would write A's values to B.
    const auto rowOpen = [&page](const QString &name) {
        bool open = page.send(name)->isEnabled();
        for (RegisterLineEdit *editor : page.editors(name))
            open = open && editor->isEnabled();
        return open;
    };
    // Off and on again, to show that enabling the page does not open rows the channel lacks.
    page.widget->setEnabled(false);
    page.widget->setEnabled(true);
    QCOMPARE(rowOpen(QStringLiteral("DEADTIME")), hasDeadtime);
    QCOMPARE(rowOpen(QStringLiteral("CONFIG")), hasConfig);
    QVERIFY(!page.address(QStringLiteral("DEADTIME"))->isEnabled());
    const quint16 deadtimeValueA = live(0, QStringLiteral("DEADTIME"))->fields.at(0).value;
    // Types 3. With the row shut the keys have no effect and no update is logged; with it open the
    // value goes to channel 1 and channel 0 keeps its own.
    type(page.editors(QStringLiteral("DEADTIME")).at(0), QStringLiteral("0000011"));
    QCOMPARE(live(0, QStringLiteral("DEADTIME"))->fields.at(0).value, deadtimeValueA);
    if (hasDeadtime)
        QCOMPARE(live(1, QStringLiteral("DEADTIME"))->fields.at(0).value, quint16(3));
    QCOMPARE(page.events.contains(QStringLiteral("updated")), hasDeadtime);
    page.events.clear();
    QTest::mouseClick(page.send(QStringLiteral("DEADTIME")), Qt::LeftButton);
    QCOMPARE(page.events.filter(QStringLiteral("send")).size(), hasDeadtime ? 1 : 0);
    page.events.clear();
    // Rows that channel 1 lacks are passed over, which is no refusal, so the call returns true.
    // Channel 0's DEADTIME goes out once with its default 0x46A in all four shapes, and channel 1
    // sends DEADTIME and CONFIG only where it has them.
    QVERIFY(page.widget->sendAll());
    QCOMPARE(page.events.count(QStringLiteral("send 0 2 46a")), 1);
    QCOMPARE(page.events.filter(QStringLiteral("send 1 2 ")).size(), hasDeadtime ? 1 : 0);
    QCOMPARE(page.events.filter(QStringLiteral("send 1 5 ")).size(), hasConfig ? 1 : 0);

    // Going back to channel 0 has to reopen the rows that were shut.
    page.channel->setCurrentIndex(0);
    QCOMPARE(page.texts(QStringLiteral("DEADTIME")), deadtimeA);
    QVERIFY(rowOpen(QStringLiteral("DEADTIME")));
    QVERIFY(rowOpen(QStringLiteral("CONFIG")));
}

void TestRegisterWidget::oddLengthsFromFile()
{
    // Registers of a hand-edited settings file whose lengths do not fill the
    // word, overrun it or are zero.
    const auto field = [](int value, int length) {
        return Field { QStringLiteral("F"), quint16(value), quint16(length), 0, 4095, QString() };
    };
    // ZERO packs to 0xABC, as its zero-length field takes no bits and holds 0. LONG uses up the
    // word with its first field, and the second, past bit 0, is accepted because it is 0. SHORT
    // puts 0xA in the top four bits and leaves the rest clear, giving 0xA00. NONE packs to 0.
    const QList<Register> odd = {
        Register(1, QStringLiteral("ZERO"), true, false, { field(0, 0), field(0xABC, 12) }),
        Register(2, QStringLiteral("LONG"), true, false, { field(0xFFF, 40), field(0, 3) }),
        Register(3, QStringLiteral("SHORT"), true, false, { field(0xA, 4) }),
        Register(4, QStringLiteral("NONE"), true, false, {}),
    };
    fillChannels(odd, odd);
    Page page;
    page.widget->setEnabled(true);
    // Each change of base formats every field anew; the words sent afterwards show that neither
    // this nor the channel switch alters a stored value.
    for (const char *type : { "Hexadecimal", "Decimal", "Binary" })
        page.displayType->setCurrentText(QLatin1String(type));
    page.channel->setCurrentIndex(1);

    QVERIFY(page.widget->sendAll());
    QCOMPARE(page.events.filter(QStringLiteral("send 0 ")),
             (QStringList { QStringLiteral("send 0 1 abc"), QStringLiteral("send 0 2 fff"),
                            QStringLiteral("send 0 3 a00"), QStringLiteral("send 0 4 000") }));
    QCOMPARE(page.events.filter(QStringLiteral("send 1 ")).size(), 4);
}

void TestRegisterWidget::binaryTextsFit_data()
{
    QTest::addColumn<QList<Register>>("map");
    QTest::newRow("B") << REGISTER_MAP_REV_B;
    QTest::newRow("C") << REGISTER_MAP_REV_C;
}

void TestRegisterWidget::binaryTextsFit()
{
    QFETCH(QList<Register>, map);
    // Shows the reserved registers too, so the fit is checked for every row of the map.
    QSettings().setValue(QStringLiteral("showrsvd"), true);
    fillChannels(map, map);
    Page page;
    // In a scrolling tab narrower than the page, where it gets the least
    // room it will take.
    RegisterWidget *widget = page.widget.get();
    const auto area = std::make_unique<QScrollArea>();
    // Lets the area shrink the page to its minimum size; otherwise the page would keep its own
    // size and the narrow area would put no pressure on the widths.
    area->setWidgetResizable(true);
    area->setWidget(page.widget.release());
    area->resize(200, 200);
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    // Binary gives the most digits, up to 12 for a whole-word field, so it is the base that needs
    // the most room.
    QCOMPARE(widget->getBase(), 2);

    for (const QString &name : visibleNames(map, true)) {
        const QWidget *label = page.at(page.gridRow(name), 0);
        QVERIFY2(label->fontMetrics().horizontalAdvance(name) <= label->contentsRect().width(),
                 qPrintable(name));
        QLineEdit *address = page.address(name);
        QVERIFY(address);
        QVERIFY2(showsWholeText(address), qPrintable(name + QLatin1Char(' ') + address->text()));
        for (RegisterLineEdit *editor : page.editors(name)) {
            QVERIFY2(showsWholeText(editor),
                     qPrintable(name + QLatin1Char('.') + editor->registerField()->name
                                + QLatin1Char(' ') + editor->text()));
        }
    }
}

HPD_TEST_MAIN(TestRegisterWidget)
#include "tst_registerwidget.moc"
