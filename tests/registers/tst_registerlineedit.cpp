/*
 * Drives a line edit bound to a register Field, checking how text in base 2, 10 or 16 and the
 * field's value follow each other. User edits pass a digit-count validator, are stored in the
 * field and announced by a signal; setField() goes the other way, showing a field's value without
 * emitting that signal. Range is judged apart from the validator, and the result shows in the
 * "valid" property and the style sheet, depending on the "edit" property. Editors hold a pointer
 * to the field, so the tests look at the Field itself after each step.
 */
#include "registers/register.h"
#include "registers/registerlineedit.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QValidator>

namespace {

// A negative max stands for the largest value the length can hold, so length 4 gives 15. An
// explicit max may exceed that, which lets a test hold a value wider than its field.
Field makeField(int value, int length, int min = 0, int max = -1)
{
    Field field;
    field.name = QStringLiteral("BC");
    field.value = quint16(value);
    field.length = quint16(length);
    field.min = quint16(min);
    field.max = quint16(max < 0 ? (1 << length) - 1 : max);
    field.description = QStringLiteral("Data to output on SPI port (SDO pin).");
    return field;
}

// Takes the text by value because QValidator::validate() wants modifiable references. The cursor
// is placed at the end, as after typing.
QValidator::State validate(RegisterLineEdit &editor, QString text)
{
    int position = text.size();
    return editor.validator()->validate(text, position);
}

} // namespace

// QSignalSpy keeps signal arguments as QVariants, so the pointer type must be declared here and
// registered in initTestCase() before the tests can read the field back from a spy.
Q_DECLARE_METATYPE(const Field *)

class TestRegisterLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<const Field *>(); }
    void digitCounts_data();
    void digitCounts();
    void typedCharacters_data();
    void typedCharacters();
    void displayText_data();
    void displayText();
    void userEditStoresValue_data();
    void userEditStoresValue();
    void marks_data();
    void marks();
    void undoToWideTextStaysChecked();
    void storeNeedsValueTextShows_data();
    void storeNeedsValueTextShows();
    void noMarkUntilTextChanges();
    void redisplayEmitsNoEdit();
    void tooltipFrozenAtConstruction();
    void focusAnnouncesField();
    void oddLengthsAreHarmless();
};

// Expected digits are those of the largest value a length can hold: 5 bits reach 31, so two hex
// digits (1F) and two decimal ones; 10 bits reach 1023, so 3FF in hex but four digits in decimal.
void TestRegisterLineEdit::digitCounts_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("digits");
    const int hex[] = { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 };
    const int dec[] = { 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4 };
    for (int length = 1; length <= 12; ++length) {
        QTest::addRow("base 2, %d bits", length) << 2 << length << length;
        QTest::addRow("base 16, %d bits", length) << 16 << length << hex[length - 1];
        QTest::addRow("base 10, %d bits", length) << 10 << length << dec[length - 1];
    }
}

// The validator counts digits and leaves range alone: a 4-bit decimal field accepts "99", though
// its maximum is 15. Too few digits is Intermediate rather than Invalid, since an Invalid answer
// would keep the user from emptying the editor or typing a number digit by digit.
void TestRegisterLineEdit::digitCounts()
{
    QFETCH(int, base);
    QFETCH(int, length);
    QFETCH(int, digits);
    Field field = makeField(0, length);
    RegisterLineEdit editor(base, &field);
    const QChar digit = base == 2 ? QLatin1Char('1') : QLatin1Char('9');
    QCOMPARE(validate(editor, QString()), QValidator::Intermediate);
    QCOMPARE(validate(editor, QString(digits - 1, digit)), QValidator::Intermediate);
    QCOMPARE(validate(editor, QString(digits, digit)), QValidator::Acceptable);
    QCOMPARE(validate(editor, QString(digits + 1, digit)), QValidator::Invalid);

    // The same through setField, as the page redisplays in another base.
    Field other = makeField(0, length);
    RegisterLineEdit redisplayed(2, &other);
    redisplayed.setField(base, &other);
    QCOMPARE(validate(redisplayed, QString(digits, digit)), QValidator::Acceptable);
    QCOMPARE(validate(redisplayed, QString(digits + 1, digit)), QValidator::Invalid);
}

// A refused key is dropped on its own and later keys still count. So "1201" in binary ends as
// "101", and "0x1" in hex loses just the x and ends as "01".
void TestRegisterLineEdit::typedCharacters_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("12 binary digits") << 2 << "101010101010"
                                      << "101010101010";
    QTest::newRow("13th binary digit") << 2 << "1010101010101"
                                       << "101010101010";
    QTest::newRow("2 in binary") << 2 << "1201"
                                 << "101";
    QTest::newRow("FFF") << 16 << "FFF"
                         << "FFF";
    QTest::newRow("fff") << 16 << "fff"
                         << "fff";
    QTest::newRow("4th hex digit") << 16 << "ABCD"
                                   << "ABC";
    QTest::newRow("g in hex") << 16 << "1g2"
                              << "12";
    QTest::newRow("4 decimal digits") << 10 << "4095"
                                      << "4095";
    QTest::newRow("5th decimal digit") << 10 << "40951"
                                       << "4095";
    QTest::newRow("sign") << 10 << "-12"
                          << "12";
    QTest::newRow("plus") << 10 << "+12"
                          << "12";
    QTest::newRow("space") << 16 << " A"
                           << "A";
    QTest::newRow("prefix") << 16 << "0x1"
                            << "01";
}

// Besides the text, the field must match after the last key: "ABCD" leaves "ABC" and stores 2748.
// Letter case is kept as typed, and either case reads as the same number.
void TestRegisterLineEdit::typedCharacters()
{
    QFETCH(int, base);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    Field field = makeField(0, 12);
    RegisterLineEdit editor(base, &field);
    editor.clear();
    QTest::keyClicks(&editor, typed);
    QCOMPARE(editor.text(), text);
    QCOMPARE(int(field.value), text.toInt(nullptr, base));
}

// Binary text is padded with zeros to the field's length, while hex and decimal get no padding.
// Hex comes out in lower case from the constructor and in upper case from setField(), hence two
// expected columns. A value too wide for its field keeps its digits: 100 in 5 bits shows seven.
void TestRegisterLineEdit::displayText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("built"); // text right after construction
    QTest::addColumn<QString>("redisplayed"); // after setField
    QTest::newRow("5 in 4 bits, binary") << 5 << 4 << 2 << "0101"
                                         << "0101";
    QTest::newRow("5 in 4 bits, hex") << 5 << 4 << 16 << "5"
                                      << "5";
    QTest::newRow("5 in 4 bits, decimal") << 5 << 4 << 10 << "5"
                                          << "5";
    QTest::newRow("2 in 4 bits, binary") << 2 << 4 << 2 << "0010"
                                         << "0010";
    QTest::newRow("171 in 8 bits, hex") << 171 << 8 << 16 << "ab"
                                        << "AB";
    QTest::newRow("171 in 8 bits, decimal") << 171 << 8 << 10 << "171"
                                            << "171";
    QTest::newRow("0 in 12 bits, binary") << 0 << 12 << 2 << "000000000000"
                                          << "000000000000";
    QTest::newRow("0 in 12 bits, hex: no fill") << 0 << 12 << 16 << "0"
                                                << "0";
    QTest::newRow("too wide, binary: never cut") << 100 << 5 << 2 << "1100100"
                                                 << "1100100";
}

void TestRegisterLineEdit::displayText()
{
    QFETCH(int, value);
    QFETCH(int, length);
    QFETCH(int, base);
    QFETCH(QString, built);
    QFETCH(QString, redisplayed);
    Field field = makeField(value, length, 0, 4095);
    RegisterLineEdit editor(base, &field);
    QCOMPARE(editor.text(), built);
    QCOMPARE(editor.alignment(), Qt::AlignCenter);

    Field other = makeField(value, length, 0, 4095);
    // Starts in a different base, so setField() really has to switch. The getValue() check below
    // then proves the text is read in the new base: "AB" gives 171 only as hex.
    RegisterLineEdit fromBinary(base == 2 ? 16 : 2, &other);
    fromBinary.setField(base, &other);
    QCOMPARE(fromBinary.text(), redisplayed);
    QCOMPARE(fromBinary.getValue(), value);
}

// The backspace over the selected text is one edit and each typed character another, so "10" makes
// three and clearing alone makes one. "10" is short for a 4-bit binary field and thus
// Intermediate, yet it is stored as 2: storing does not wait for acceptable input.
void TestRegisterLineEdit::userEditStoresValue_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("typed"); // into an emptied editor; empty: just clear
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("edits");
    QTest::newRow("10 in binary, intermediate") << 2 << 4 << "10" << 2 << 3;
    QTest::newRow("ff in hex") << 16 << 8 << "ff" << 255 << 3;
    QTest::newRow("cleared") << 10 << 8 << "" << 0 << 1;
}

void TestRegisterLineEdit::userEditStoresValue()
{
    QFETCH(int, base);
    QFETCH(int, length);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(int, edits);
    Field field = makeField(9, length);
    RegisterLineEdit editor(base, &field);
    QSignalSpy updated(&editor, &RegisterLineEdit::registerUpdated);
    editor.selectAll();
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClicks(&editor, typed);

    QCOMPARE(int(field.value), stored);
    QCOMPARE(updated.count(), edits);
    QCOMPARE(updated.last().at(0).value<const Field *>(), &field);
    QCOMPARE(editor.text(), typed); // lower case stays until the next redisplay
    QCOMPARE(editor.property("valid").toBool(), true);
}

// The "edit" property decides how an out-of-range value is shown. When it is true, the editor
// turns red and "valid" becomes false; when it is false or was never set, the editor turns orange
// and "valid" stays true, as the user is not at fault for a value they cannot change. Both limits
// belong to the range, so 3 and 20 carry no mark, while an empty text counts as 0 and falls below
// the minimum.
void TestRegisterLineEdit::marks_data()
{
    QTest::addColumn<QVariant>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("style");
    const QString red = QStringLiteral("QLineEdit { background-color: red; }");
    const QString orange = QStringLiteral("QLineEdit { background-color: orange; }");
    // Field: 5 bits, range 3..20, shown in decimal.
    QTest::newRow("editable, in range") << QVariant(true) << "20" << true << QString();
    QTest::newRow("editable, above max") << QVariant(true) << "21" << false << red;
    QTest::newRow("editable, below min") << QVariant(true) << "2" << false << red;
    QTest::newRow("editable, wider than the field") << QVariant(true) << "99" << false << red;
    QTest::newRow("editable, empty reads 0") << QVariant(true) << "" << false << red;
    QTest::newRow("read-only, above max") << QVariant(false) << "21" << true << orange;
    QTest::newRow("no edit property, above max") << QVariant() << "21" << true << orange;
    QTest::newRow("read-only, in range") << QVariant(false) << "3" << true << QString();
}

// The field starts at 7, inside the range, so a mark can come only from the typed text. The
// property is left unset when the row holds an invalid QVariant, which is a different case from
// setting it to false.
void TestRegisterLineEdit::marks()
{
    QFETCH(QVariant, edit);
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(QString, style);
    Field field = makeField(7, 5, 3, 20);
    RegisterLineEdit editor(10, &field);
    if (edit.isValid())
        editor.setProperty("edit", edit);
    editor.selectAll();
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClicks(&editor, typed);
    QCOMPARE(editor.property("valid").toBool(), valid);
    QCOMPARE(editor.styleSheet(), style);

    // Back in range clears the mark.
    editor.selectAll();
    QTest::keyClicks(&editor, QStringLiteral("4"));
    QCOMPARE(editor.property("valid").toBool(), true);
    QCOMPARE(editor.styleSheet(), QString());
}

// Undo can bring back text that typing would refuse, so the store and the range check must cope
// with it. Here "10100" loses a digit and stores 10, then undo restores 20, which is above the
// maximum of 15 and therefore invalid. Typing "21" afterwards changes nothing: 2 is no binary
// digit, and the 1 would add a sixth digit where four are allowed.
void TestRegisterLineEdit::undoToWideTextStaysChecked()
{
    // 20 in a 4-bit field, shown in binary with a digit more than typing allows.
    Field field = makeField(20, 4);
    RegisterLineEdit editor(10, &field);
    editor.setProperty("edit", true);
    editor.setField(2, &field);
    QCOMPARE(editor.text(), QStringLiteral("10100"));

    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(int(field.value), 10);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), QStringLiteral("10100"));
    QCOMPARE(int(field.value), 20);
    QTest::keyClicks(&editor, QStringLiteral("21"));
    QCOMPARE(editor.text(), QStringLiteral("10100"));
    QCOMPARE(int(field.value), 20);
    QCOMPARE(editor.property("valid"), QVariant(false));
}

// A text counts only if it consists of digits of the base, with no sign, space or prefix, and its
// value fits 16 bits. The "140005" row guards against cutting the number down: its low 16 bits are
// 5, which would look like a proper value. Length alone is no reason to refuse, as the row with
// leading zeros shows.
void TestRegisterLineEdit::storeNeedsValueTextShows_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // what the text shows; -1: none a field holds
    QTest::newRow("2 in binary") << 2 << "101002" << -1;
    QTest::newRow("x in binary") << 2 << "10100x" << -1;
    QTest::newRow("32 binary digits") << 2 << QString(32, QLatin1Char('1')) << -1;
    QTest::newRow("G in hex") << 16 << "14G" << -1;
    QTest::newRow("minus") << 10 << "-5" << -1;
    QTest::newRow("plus") << 10 << "+5" << -1;
    QTest::newRow("space") << 10 << " 5" << -1;
    QTest::newRow("prefix") << 16 << "0x14" << -1;
    QTest::newRow("above 16 bits") << 16 << "140005" << -1;
    QTest::newRow("16 bits") << 16 << "ffff" << 0xFFFF;
    QTest::newRow("leading zeros") << 2 << "000000000000000000010100" << 20;
    QTest::newRow("empty") << 10 << "" << 0;
}

// A refused text makes getValue() return -1, leaves the field at 7 and emits nothing. Being stored
// and being valid are separate: 20 and 0xFFFF are stored and announced although the 4-bit field
// ends at 15, and they are marked invalid.
void TestRegisterLineEdit::storeNeedsValueTextShows()
{
    // Texts that typing cannot make, handed to the store as an edit would be:
    // the field takes only a value the text shows, and stays red otherwise.
    QFETCH(int, base);
    QFETCH(QString, text);
    QFETCH(int, value);
    Field field = makeField(7, 4);
    RegisterLineEdit editor(base, &field);
    editor.setProperty("edit", true);
    QSignalSpy updated(&editor, &RegisterLineEdit::registerUpdated);
    // setText() bypasses the validator and is not a user edit, so updateRegister() is called by
    // hand to do the storing.
    editor.setText(text);
    editor.updateRegister(text);

    QCOMPARE(editor.getValue(), value);
    QCOMPARE(int(field.value), value < 0 ? 7 : value);
    QCOMPARE(updated.count(), value < 0 ? 0 : 1);
    QCOMPARE(editor.property("valid").toBool(), value >= 0 && value <= 15);
}

// The check hangs on a change of text, not on construction or on setField() as such. Until the
// text differs, "valid" does not exist at all, so code reading it must tell an unset property from
// false. Going from "40" to its hex form "28" is the first change.
void TestRegisterLineEdit::noMarkUntilTextChanges()
{
    Field field = makeField(40, 5, 0, 31); // out of range from the start
    RegisterLineEdit editor(10, &field);
    editor.setProperty("edit", true);
    QVERIFY(!editor.property("valid").isValid());
    QVERIFY(editor.styleSheet().isEmpty());

    editor.setField(10, &field); // same text: nothing happens
    QVERIFY(!editor.property("valid").isValid());

    editor.setField(16, &field); // "28": judged now
    QCOMPARE(editor.property("valid"), QVariant(false));
}

// Redisplay must not look like an edit, or switching fields would report changes nobody made.
// Moving from a to b changes the text from "0011" to "1100" and rebinds the editor, yet both
// fields keep their values and registerUpdated stays silent. The range is still judged against the
// new field: 12 is above b's maximum of 9.
void TestRegisterLineEdit::redisplayEmitsNoEdit()
{
    Field a = makeField(3, 4);
    Field b = makeField(12, 4, 0, 9);
    RegisterLineEdit editor(2, &a);
    editor.setProperty("edit", false);
    QSignalSpy updated(&editor, &RegisterLineEdit::registerUpdated);
    QSignalSpy changed(&editor, &QLineEdit::textChanged);

    editor.setField(2, &a);
    QCOMPARE(changed.count(), 0);
    editor.setField(2, &b);
    QCOMPARE(editor.text(), QStringLiteral("1100"));
    QCOMPARE(editor.registerField(), &b);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(editor.property("valid"), QVariant(true)); // read-only: orange, not invalid
    QCOMPARE(editor.styleSheet(), QStringLiteral("QLineEdit { background-color: orange; }"));
    QCOMPARE(int(a.value), 3);
    QCOMPARE(int(b.value), 12);
}

// The tooltip shows value and limits in upper-case hex whatever the editor's base, and the length
// in decimal. It is a snapshot: neither storing 0x1B nor binding another field refreshes it, so
// its value can differ from the one in the editor.
void TestRegisterLineEdit::tooltipFrozenAtConstruction()
{
    Field field = makeField(10, 5, 1, 31);
    RegisterLineEdit editor(16, &field);
    const QString expected = QStringLiteral(
        "<font color=black><p>Name : BC<br>Value : 0xA<br>Length : 5<br>Min : 0x1<br>Max : "
        "0x1F<br>Description : Data to output on SPI port (SDO pin).</font>");
    QCOMPARE(editor.toolTip(), expected);

    editor.selectAll();
    QTest::keyClicks(&editor, QStringLiteral("1b"));
    QCOMPARE(int(field.value), 0x1B);
    Field other = makeField(2, 3);
    editor.setField(2, &other);
    QCOMPARE(editor.toolTip(), expected);
}

void TestRegisterLineEdit::focusAnnouncesField()
{
    QWidget window;
    Field a = makeField(1, 4);
    Field b = makeField(2, 4);
    auto *first = new RegisterLineEdit(2, &a, &window);
    auto *second = new RegisterLineEdit(2, &b, &window);
    second->move(0, 40);
    window.show();
    window.activateWindow();
    // Widgets get keyboard focus only in an active window, and activation is asynchronous, hence
    // this wait and the polling checks below.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus is parked on the second editor before the spies exist. Its own gain goes uncounted,
    // and moving to the first editor gives one gain and one loss to tell apart.
    second->setFocus();
    QTRY_VERIFY(second->hasFocus());

    QSignalSpy firstFocus(first, &RegisterLineEdit::registerFocusChanged);
    QSignalSpy secondFocus(second, &RegisterLineEdit::registerFocusChanged);
    Field c = makeField(3, 4);
    // Rebinding before the focus change shows that the signal carries the field held at that
    // moment, not the one given to the constructor.
    first->setField(2, &c);
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    QCOMPARE(firstFocus.count(), 1);
    QCOMPARE(firstFocus.at(0).at(0).value<const Field *>(), &c);
    QCOMPARE(secondFocus.count(), 0); // leaving emits nothing
}

// A length is just a number in the field and may be zero or far beyond a register's width.
// Whatever it is, a validator must exist, the text must stay within 16 characters, so padding
// cannot follow a length of 65535, and the value 5 must still read back in each base.
void TestRegisterLineEdit::oddLengthsAreHarmless()
{
    // Lengths from a hand-edited settings file.
    for (int length : { 0, 13, 16, 40, 65535 }) {
        for (int base : { 2, 16, 10 }) {
            Field field = makeField(5, 1, 0, 4095);
            field.length = quint16(length);
            RegisterLineEdit editor(base, &field);
            QVERIFY(editor.validator());
            QVERIFY(editor.text().size() <= 16);
            QCOMPARE(editor.getValue(), 5);
        }
    }
}

HPD_TEST_MAIN(TestRegisterLineEdit)
#include "tst_registerlineedit.moc"
