/*
 * Checks the register tables of revisions B and C, and the two RegisterWord functions that pack
 * fields into a 12-bit word and unpack them again. The tables are tested for shape, default words,
 * texts and the differences between the revisions; packing is tested both on those tables and on
 * made-up lengths and values. Each _data slot lays out rows that the slot of the same name fetches
 * one at a time. Fields fill the word from bit 11 downwards, first field highest, and the expected
 * words rest on that order.
 */
#include "registers/definitions.h"
#include "registers/registerword.h"
#include "support/testmain.h"

Q_DECLARE_METATYPE(QList<Register>)

namespace {

// Scans by name and returns a pointer into the caller's list, or null when no register has that
// name. The pointer holds only while that list lives unchanged, so pass a named list and not a
// temporary.
const Register *byName(const QList<Register> &map, const QString &name)
{
    for (const Register &reg : map) {
        if (reg.name == name)
            return &reg;
    }
    return nullptr;
}

QList<Field> fieldsOfLengths(const QList<int> &lengths)
{
    QList<Field> fields;
    for (int length : lengths) {
        Field field;
        field.length = quint16(length);
        field.value = 0xFFFF; // must be overwritten by every split
        fields.append(field);
    }
    return fields;
}

QList<int> valuesOf(const QList<Field> &fields)
{
    QList<int> values;
    for (const Field &field : fields)
        values.append(field.value);
    return values;
}

} // namespace

class TestRegisterMaps : public QObject
{
    Q_OBJECT

private slots:
    void shape_data();
    void shape();
    void defaultWords_data();
    void defaultWords();
    void revisionBDiffersOnlyAsListed();
    void textsKeptAsTabled();
    void deadtimeWordsMatchChipIdentities();
    void splitOddLengths_data();
    void splitOddLengths();
    void join_data();
    void join();
};

// Revision B has no address 13, and its field count is lower by exactly the two fields of that
// register: 42 - 2 = 40.
void TestRegisterMaps::shape_data()
{
    QTest::addColumn<QList<Register>>("map");
    QTest::addColumn<QList<int>>("addresses");
    QTest::addColumn<int>("fieldCount");
    QTest::newRow("C") << REGISTER_MAP_REV_C
                       << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } << 42;
    QTest::newRow("B") << REGISTER_MAP_REV_B
                       << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15 } << 40;
}

void TestRegisterMaps::shape()
{
    QFETCH(QList<Register>, map);
    QFETCH(QList<int>, addresses);
    QFETCH(int, fieldCount);
    QList<int> seen;
    int fields = 0;
    for (const Register &reg : map) {
        seen.append(reg.address);
        fields += reg.fields.size();
        int total = 0;
        for (const Field &field : reg.fields) {
            // The range is checked besides the sum because the sum alone would accept lengths such
            // as 0 and 12.
            QVERIFY2(field.length >= 1 && field.length <= 12, qPrintable(reg.name));
            total += field.length;
        }
        QVERIFY2(total == 12, qPrintable(reg.name));
    }
    QCOMPARE(seen, addresses);
    QCOMPARE(fields, fieldCount);
}

void TestRegisterMaps::defaultWords_data()
{
    QTest::addColumn<QList<Register>>("map");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("word");
    // Words in address order, one row for each register of revision C. DEADTIME in C holds 35 in 7
    // bits and 10 in 5 bits, so 35 << 5 | 10 = 0x46A; with 6 in the second field, as in B, it is
    // 0x466.
    const struct {
        const char *name;
        int c;
        int b; // -1: not in revision B
    } table[] = {
        { "REFERENCE", 0x000, 0x000 }, { "ION_BL", 0x3A0, 0x0A0 },   { "DEADTIME", 0x46A, 0x466 },
        { "KP", 0x080, 0x080 },        { "KPA_KI", 0x2A0, 0x2A0 },   { "CONFIG", 0x100, 0x000 },
        { "PARCAP", 0x73A, 0x73A },    { "SUP_RISE", 0x167, 0x167 }, { "DAC", 0x082, 0x082 },
        { "RSVD1", 0x000, 0x000 },     { "RSVD2", 0x000, 0x000 },    { "RSVD3", 0x000, 0x000 },
        { "IC_STATUS", 0x040, 0x040 }, { "SENSE", 0x000, -1 },       { "TRIM", 0x000, 0x000 },
        { "RSVD4", 0x000, 0x000 },
    };
    for (const auto &row : table) {
        QTest::addRow("C %s", row.name) << REGISTER_MAP_REV_C << row.name << row.c;
        if (row.b >= 0)
            QTest::addRow("B %s", row.name) << REGISTER_MAP_REV_B << row.name << row.b;
    }
}

void TestRegisterMaps::defaultWords()
{
    QFETCH(QList<Register>, map);
    QFETCH(QString, name);
    QFETCH(int, word);
    const Register *reg = byName(map, name);
    QVERIFY(reg);
    // No 12-bit word equals 0xFFFF, so a join that returned true without writing its result would
    // fail the comparison.
    quint16 joined = 0xFFFF;
    QVERIFY(RegisterWord::join(reg->fields, &joined));
    QCOMPARE(int(joined), word);

    QList<Field> split = reg->fields;
    for (Field &field : split)
        field.value = 0xFFFF;
    RegisterWord::split(quint16(word), split);
    QCOMPARE(valuesOf(split), valuesOf(reg->fields));
}

// Edits a copy of revision C into the expected revision B and compares every attribute. A
// difference outside the listed edits fails, and so does a listed edit that B does not have.
void TestRegisterMaps::revisionBDiffersOnlyAsListed()
{
    QList<Register> expected = REGISTER_MAP_REV_C;
    expected.removeAt(13);
    // Returns a reference, so the assignments below change expected itself. Non-const indexing
    // detaches the list and its fields from the data shared with REGISTER_MAP_REV_C, which stays
    // as it was. The indexes used all lie below 13, where the removal shifts nothing.
    const auto set
        = [&expected](int index, int field) -> Field & { return expected[index].fields[field]; };
    set(1, 1).value = 0; // ION_BL SB
    set(2, 1).value = 6; // DEADTIME DLS
    set(5, 0).value = 0; // CONFIG BC
    set(7, 0) = Field { QStringLiteral("Rsvd"), 0, 1, 0, 0, QStringLiteral("Reserved") };
    set(12, 5).max = 31; // IC_STATUS FIFO_SPACE

    QCOMPARE(REGISTER_MAP_REV_B.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const Register &b = REGISTER_MAP_REV_B.at(i);
        const Register &e = expected.at(i);
        QCOMPARE(b.address, e.address);
        QCOMPARE(b.name, e.name);
        QCOMPARE(b.editable, e.editable);
        QCOMPARE(b.hidden, e.hidden);
        QCOMPARE(b.fields.size(), e.fields.size());
        for (int j = 0; j < e.fields.size(); ++j) {
            const Field &bf = b.fields.at(j);
            const Field &ef = e.fields.at(j);
            const QByteArray where = b.name.toLatin1() + ' ' + ef.name.toLatin1();
            QVERIFY2(bf.name == ef.name, where);
            QVERIFY2(bf.value == ef.value, where);
            QVERIFY2(bf.length == ef.length, where);
            QVERIFY2(bf.min == ef.min, where);
            QVERIFY2(bf.max == ef.max, where);
            QVERIFY2(bf.description == ef.description, where);
        }
    }
}

void TestRegisterMaps::textsKeptAsTabled()
{
    // The texts are the chip documentation's own, odd spacing and the
    // typographic apostrophe included.
    const Register *reference = byName(REGISTER_MAP_REV_C, QStringLiteral("REFERENCE"));
    QVERIFY(reference);
    QCOMPARE(reference->fields.at(0).description,
             QString::fromUtf8(
                 "Input of the FIFO.Desired amplitude of the output in 12-bit two\xe2\x80\x99s "
                 "complement format. Driver will work with lower resolution waveform: "
                 "shift data left to align MSBs."));
    const Register *kpaKi = byName(REGISTER_MAP_REV_C, QStringLiteral("KPA_KI"));
    QCOMPARE(kpaKi->fields.at(0).description,
             QStringLiteral("Internal parameter.Pole location of the integrated PI controller"));
    const Register *deadtime = byName(REGISTER_MAP_REV_B, QStringLiteral("DEADTIME"));
    QCOMPARE(deadtime->fields.at(0).description,
             QStringLiteral("Power switch deadtime:Minimum time between low-side (LS) switch turn "
                            "off and high-side (HS) switch turn on."));
    const Register *trim = byName(REGISTER_MAP_REV_B, QStringLiteral("TRIM"));
    QCOMPARE(
        trim->fields.at(3).description,
        QString::fromUtf8("1.8V Regulator trimming bits in two\xe2\x80\x99s complement. Maximum "
                          "voltage at 0x3, Minimum voltage at 0x4"));
}

void TestRegisterMaps::deadtimeWordsMatchChipIdentities()
{
    // The chip identity of each revision is its default DEADTIME register.
    for (const auto &[map, identity] :
         { std::pair<const QList<Register> &, int>(REGISTER_MAP_REV_B, 0x2466),
           std::pair<const QList<Register> &, int>(REGISTER_MAP_REV_C, 0x246A) }) {
        const Register *deadtime = byName(map, QStringLiteral("DEADTIME"));
        quint16 word = 0;
        QVERIFY(RegisterWord::join(deadtime->fields, &word));
        // The address sits above the 12-bit word: for revision B, 2 << 12 | 0x466 = 0x2466.
        QCOMPARE((deadtime->address << 12) | word, identity);
    }
}

// Cuts from the top: 0xABC is 1010 1011 1100, so lengths 5, 1, 1, 1, 1, 3 take 10101, 0, 1, 1, 1
// and 100, which are 21, 0, 1, 1, 1 and 4. A field that runs out of bits gets those that remain,
// right-aligned, and one that starts beyond bit 0 gets zero.
void TestRegisterMaps::splitOddLengths_data()
{
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<int>("word");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("config") << QList<int> { 5, 1, 1, 1, 1, 3 } << 0xABC
                            << QList<int> { 21, 0, 1, 1, 1, 4 };
    QTest::newRow("whole word") << QList<int> { 12 } << 0xABC << QList<int> { 0xABC };
    QTest::newRow("bits above the word ignored")
        << QList<int> { 12 } << 0xFABC << QList<int> { 0xABC };
    QTest::newRow("short of 12: top bits")
        << QList<int> { 4, 4 } << 0xABC << QList<int> { 0xA, 0xB };
    QTest::newRow("zero length") << QList<int> { 0, 12 } << 0xABC << QList<int> { 0, 0xABC };
    QTest::newRow("longer than the word") << QList<int> { 13 } << 0xABC << QList<int> { 0xABC };
    QTest::newRow("runs past bit 0") << QList<int> { 8, 8 } << 0xABC << QList<int> { 0xAB, 0xC };
    QTest::newRow("past the word")
        << QList<int> { 12, 3, 1 } << 0xFFF << QList<int> { 0xFFF, 0, 0 };
    // 65535 is the largest length a quint16 holds. The count of bits used must not wrap back into
    // the word, or the last field would get a bit instead of 0.
    QTest::newRow("huge length") << QList<int> { 65535, 1 } << 0xFFF << QList<int> { 0xFFF, 0 };
    QTest::newRow("no fields") << QList<int> {} << 0xFFF << QList<int> {};
}

void TestRegisterMaps::splitOddLengths()
{
    QFETCH(QList<int>, lengths);
    QFETCH(int, word);
    QFETCH(QList<int>, values);
    QList<Field> fields = fieldsOfLengths(lengths);
    RegisterWord::split(quint16(word), fields);
    QCOMPARE(valuesOf(fields), values);
}

// A value must fit the bits its field really has inside the word: 31 fits 5 bits and 32 does not.
// With lengths 8 and 8 only 4 bits remain for the second field, so 0xC is packed but 0x10 is
// refused rather than cut.
void TestRegisterMaps::join_data()
{
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<bool>("formed");
    QTest::addColumn<int>("word");
    QTest::newRow("config") << QList<int> { 5, 1, 1, 1, 1, 3 } << QList<int> { 2, 0, 0, 0, 0, 0 }
                            << true << 0x100;
    QTest::newRow("all ones") << QList<int> { 5, 7 } << QList<int> { 31, 127 } << true << 0xFFF;
    QTest::newRow("too wide for its field")
        << QList<int> { 5, 7 } << QList<int> { 32, 0 } << false << 0;
    QTest::newRow("too wide, last field")
        << QList<int> { 5, 7 } << QList<int> { 0, 128 } << false << 0;
    QTest::newRow("short of 12") << QList<int> { 4, 4 } << QList<int> { 0xA, 0xB } << true << 0xAB0;
    QTest::newRow("runs past bit 0")
        << QList<int> { 8, 8 } << QList<int> { 0xAB, 0xC } << true << 0xABC;
    QTest::newRow("runs past bit 0, too wide")
        << QList<int> { 8, 8 } << QList<int> { 0xAB, 0x10 } << false << 0;
    QTest::newRow("past the word, zero")
        << QList<int> { 12, 3 } << QList<int> { 0xFFF, 0 } << true << 0xFFF;
    QTest::newRow("past the word, not zero")
        << QList<int> { 12, 3 } << QList<int> { 0xFFF, 1 } << false << 0;
    QTest::newRow("zero length, not zero")
        << QList<int> { 0, 12 } << QList<int> { 1, 0 } << false << 0;
}

void TestRegisterMaps::join()
{
    QFETCH(QList<int>, lengths);
    QFETCH(QList<int>, values);
    QFETCH(bool, formed);
    QFETCH(int, word);
    QList<RegisterWord::FieldBits> bits;
    for (int i = 0; i < lengths.size(); ++i)
        bits.append({ values.at(i), lengths.at(i) });
    // A refused join must leave its output alone. No row expects 0x7777 as its word, so this start
    // value shows up both a missing write on success and an unwanted one on refusal.
    quint16 joined = 0x7777;
    QCOMPARE(RegisterWord::join(bits, &joined), formed);
    QCOMPARE(int(joined), formed ? word : 0x7777);
}

HPD_TEST_MAIN(TestRegisterMaps)
#include "tst_registermaps.moc"
