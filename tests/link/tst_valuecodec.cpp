/*
 * Checks the codec that turns numbers into two bytes, high byte first, and back. Floats travel as
 * signed hundredths in two's complement, while the UInt16 pair moves a plain 16-bit word. Byte
 * results are compared as hex text, so that a mismatch prints readably. The calls are written with
 * :: because the slots of the same names hide the global functions inside the class.
 */
#include "link/valuecodec.h"
#include "support/testmain.h"

#include <cmath>
#include <limits>

class TestValueCodec : public QObject
{
    Q_OBJECT

private slots:
    void floatToBytes_data();
    void floatToBytes();
    void bytesToFloat_data();
    void bytesToFloat();
    void bytesToUInt16_data();
    void bytesToUInt16();
    void uint16ToBytes();
};

void TestValueCodec::floatToBytes_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0.75") << 0.75f << QByteArray::fromHex("004B");
    QTest::newRow("1.0") << 1.0f << QByteArray::fromHex("0064");
    // -10.0 is -1000 hundredths, and 65536 - 1000 = 64536 = 0xFC18.
    QTest::newRow("-10.0") << -10.0f << QByteArray::fromHex("FC18");
    QTest::newRow("95.0") << 95.0f << QByteArray::fromHex("251C");
    // 0.125 is exact in binary and gives 12.5 hundredths, rounded to 13; the negative row gives
    // -13, so halves round away from zero.
    QTest::newRow("half up") << 0.125f << QByteArray::fromHex("000D");
    QTest::newRow("half down") << -0.125f << QByteArray::fromHex("FFF3");
    QTest::newRow("zero") << 0.0f << QByteArray::fromHex("0000");
    QTest::newRow("largest") << 327.67f << QByteArray::fromHex("7FFF");
    QTest::newRow("smallest") << -327.68f << QByteArray::fromHex("8000");
    // 40000 hundredths do not fit in 16 signed bits. The result is 0x8000 and not the nearest
    // limit, so it reads the same as -327.68.
    QTest::newRow("too large") << 400.0f << QByteArray::fromHex("8000");
    QTest::newRow("too small") << -400.0f << QByteArray::fromHex("8000");
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << QByteArray::fromHex("8000");
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity()
                              << QByteArray::fromHex("8000");
}

void TestValueCodec::floatToBytes()
{
    QFETCH(float, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::floatToBytes(value).toHex(), bytes.toHex());
}

void TestValueCodec::bytesToFloat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<float>("value");
    QTest::newRow("empty") << QByteArray() << 0.0f;
    // A lone byte is taken as the high one with a low byte of 0: 0x0100 is 256 hundredths.
    QTest::newRow("one byte") << QByteArray::fromHex("01") << 2.56f;
    QTest::newRow("-10") << QByteArray::fromHex("FC18") << -10.0f;
    QTest::newRow("0.75") << QByteArray::fromHex("004B") << 0.75f;
    QTest::newRow("all ones") << QByteArray::fromHex("FFFF") << -0.01f;
    QTest::newRow("extra bytes ignored") << QByteArray::fromHex("004BFF") << 0.75f;
}

void TestValueCodec::bytesToFloat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(float, value);
    QCOMPARE(::bytesToFloat(bytes), value);
}

void TestValueCodec::bytesToUInt16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("value");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("one byte") << QByteArray::fromHex("24") << 0x2400;
    QTest::newRow("two bytes") << QByteArray::fromHex("246A") << 0x246A;
    QTest::newRow("third byte ignored") << QByteArray::fromHex("246600") << 0x2466;
    // Unsigned here, whereas bytesToFloat reads the same two bytes as -1 hundredth.
    QTest::newRow("all ones") << QByteArray::fromHex("FFFF") << 65535;
}

void TestValueCodec::bytesToUInt16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, value);
    QCOMPARE(int(::bytesToUInt16(bytes)), value);
}

void TestValueCodec::uint16ToBytes()
{
    QCOMPARE(::uint16ToBytes(0x246A).toHex(), QByteArray("246a"));
    QCOMPARE(::uint16ToBytes(0).toHex(), QByteArray("0000"));
    QCOMPARE(::uint16ToBytes(0xFFFF).toHex(), QByteArray("ffff"));
}

HPD_TEST_MAIN(TestValueCodec)
#include "tst_valuecodec.moc"
