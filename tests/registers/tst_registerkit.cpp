/*
 * Runs a register read of a simulated kit from request to saved settings. A settings file is
 * seeded with a chip id, the kit is loaded with known words, and a controller is built over a
 * serial link to ask for the registers. The resulting field lists, held in the shared
 * channelRegisters, are joined back into words and compared with the kit's, then compared again
 * after a second controller is built. The seeding has to come first, because the file is later
 * compared byte for byte with its seeded contents.
 */
#include "link/serialcontroller.h"
#include "registers/definitions.h"
#include "registers/register.h"
#include "registers/registercontroller.h"
#include "registers/registerword.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"

#include <QFile>
#include <QSettings>

// Lets the enum travel through a QVariant, which the data column and QFETCH rely on.
Q_DECLARE_METATYPE(SimulatedKit::Revision)

class TestRegisterKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readRegistersFillsBothChannels_data();
    void readRegistersFillsBothChannels();
};

void TestRegisterKit::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestRegisterKit::readRegistersFillsBothChannels_data()
{
    QTest::addColumn<SimulatedKit::Revision>("revision");
    QTest::addColumn<int>("chipId");
    QTest::newRow("revision C") << SimulatedKit::RevisionC << 67;
    // The kit also reports address 13, which a revision B list lacks.
    QTest::newRow("revision B") << SimulatedKit::RevisionB << 66;
}

void TestRegisterKit::readRegistersFillsBothChannels()
{
    QFETCH(SimulatedKit::Revision, revision);
    QFETCH(int, chipId);
    {
        // Clearing drops what the previous row saved. The block ends the object's life, which
        // flushes the chip id to disk before the file is read below.
        QSettings settings;
        settings.clear();
        settings.setValue(QStringLiteral("chipid"), chipId);
    }
    SimulatedKit kit(revision);
    // Words unlike the defaults and unlike each other in both channels.
    for (int channel = 0; channel < 2; ++channel) {
        // Address 0 gets 0x5A3 in channel 0 and 0xDC2 in channel 1; address 2 of channel 0 gives
        // 0x10E9, cut to the 12-bit 0x0E9.
        for (int address = 0; address < 16; ++address)
            kit.setRegisterWord(channel, address,
                                quint16((0x5A3 * (address + 1) + channel * 0x81F) & 0xFFF));
    }

    SerialController serial;
    RegisterController controller(&serial);
    QVERIFY(serial.isConnected());
    const QString fileName = QSettings().fileName();
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray seeded = file.readAll();
    file.close();

    // Nothing is written while the reply is coming in.
    int pieces = 0;
    bool untouched = true;
    connect(&serial, &SerialController::sigDataRead, this, [&] {
        ++pieces;
        QFile now(fileName);
        untouched = untouched && now.open(QIODevice::ReadOnly) && now.readAll() == seeded;
    });
    // Forgets requests made during construction, so the comparison sees just those of
    // readRegisters().
    kit.clearRequests();
    controller.readRegisters();

    QCOMPARE(kit.requests(), QList<QByteArray> { QByteArray("4") });
    QCOMPARE(pieces, 2 * kit.registers(0).size());
    QVERIFY(untouched);

    const auto wordsOf = [](int channel) {
        QMap<int, quint16> words;
        for (const Register *reg : *channelRegisters[channel]) {
            quint16 word = 0;
            RegisterWord::join(reg->fields, &word);
            words.insert(reg->address, word);
        }
        return words;
    };
    QMap<int, quint16> expected[2] = { kit.registers(0), kit.registers(1) };
    if (revision == SimulatedKit::RevisionB) {
        expected[0].remove(13);
        expected[1].remove(13);
    }
    for (int channel = 0; channel < 2; ++channel) {
        // Revision B's "Rsvd" bit has the range 0..0 but takes what the kit sent.
        QCOMPARE(wordsOf(channel), expected[channel]);
    }

    // The file holds what was read: the next pass builds the same lists.
    SerialController nextPass;
    RegisterController reloaded(&nextPass);
    for (int channel = 0; channel < 2; ++channel)
        QCOMPARE(wordsOf(channel), expected[channel]);
}

HPD_TEST_MAIN(TestRegisterKit)
#include "tst_registerkit.moc"
