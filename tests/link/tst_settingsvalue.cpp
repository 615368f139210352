/*
 * Checks the conversions of a QVariant to int, unsigned and 64-bit integers against one shared
 * table. A row holds a value, the result expected from each conversion and whether the value
 * counts as a number. QtTest pairs the two slots by the _data suffix and runs conversions once per
 * row, with the columns fetched by name.
 */
#include "link/settingsvalue.h"
#include "support/testmain.h"

#include <QVariant>

#include <limits>

// Whole numbers of every kind a settings value can hold: Qt's own result
// wherever that is defined, 0 for a floating value no integer holds.
class TestSettingsValue : public QObject
{
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
};

void TestSettingsValue::conversions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<uint>("asUInt");
    QTest::addColumn<qlonglong>("asLongLong");
    QTest::addColumn<bool>("isNumber");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("text") << QVariant(QStringLiteral("12")) << 12 << 12u << 12LL << true;
    // Text is read as a whole number, so an exponent makes it fail, while the same amount held as
    // a double further down still counts as a number.
    QTest::newRow("text that is no number")
        << QVariant(QStringLiteral("1e300")) << 0 << 0u << 0LL << false;
    // uint(-5) wraps to 4294967291, so a negative number keeps its bits in the unsigned read and
    // is not cut to 0.
    QTest::newRow("negative integer") << QVariant(-5) << -5 << uint(-5) << -5LL << true;
    // 2.5 is exact in binary: 3 means half rounds away from zero, where truncation or
    // round-to-even would give 2.
    QTest::newRow("double rounds") << QVariant(2.5) << 3 << 3u << 3LL << true;
    QTest::newRow("float in range") << QVariant(300.0f) << 300 << 300u << 300LL << true;
    QTest::newRow("double beyond 64 bits") << QVariant(1e300) << 0 << 0u << 0LL << true;
    QTest::newRow("double below 64 bits") << QVariant(-1e19) << 0 << 0u << 0LL << true;
    QTest::newRow("infinite double") << QVariant(inf) << 0 << 0u << 0LL << true;
    QTest::newRow("float beyond 64 bits") << QVariant(3e38f) << 0 << 0u << 0LL << true;
    QTest::newRow("infinite float")
        << QVariant(std::numeric_limits<float>::infinity()) << 0 << 0u << 0LL << true;
    QTest::newRow("nan float") << QVariant(std::numeric_limits<float>::quiet_NaN()) << 0 << 0u
                               << 0LL << true;
    QTest::newRow("nan double") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0 << 0u
                                << 0LL << true;
    QTest::newRow("absent") << QVariant() << 0 << 0u << 0LL << false;
}

void TestSettingsValue::conversions()
{
    QFETCH(QVariant, value);
    QFETCH(int, asInt);
    QFETCH(uint, asUInt);
    QFETCH(qlonglong, asLongLong);
    QFETCH(bool, isNumber);

    QCOMPARE(SettingsValue::toInt(value), asInt);
    QCOMPARE(SettingsValue::toUInt(value), asUInt);
    // Starts as the opposite of the expected flag, so a conversion that leaves ok untouched fails
    // the comparison.
    bool ok = !isNumber;
    QCOMPARE(SettingsValue::toLongLong(value, &ok), asLongLong);
    QCOMPARE(ok, isNumber);
    // A caller that does not ask whether it was a number gets the same value.
    QCOMPARE(SettingsValue::toLongLong(value, nullptr), asLongLong);
}

HPD_TEST_MAIN(TestSettingsValue)
#include "tst_settingsvalue.moc"
