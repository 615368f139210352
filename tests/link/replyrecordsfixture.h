#ifndef REPLYRECORDSFIXTURE_H
#define REPLYRECORDSFIXTURE_H

// Replies that the line hands over in bursts, over the real pseudo-terminal
// and through the real device controllers. Shared by the reply record tests:
// splitting every reply at every byte takes one exchange per byte, so the
// sensing reply, the slowest to store, has a test program of its own, which
// CTest runs beside the others.

#include "audio/audiosettingscontroller.h"
#include "link/serialcontroller.h"
#include "registers/registercontroller.h"
#include "sensing/sensingcontroller.h"
#include "sensing/thresholdcalibratorcontroller.h"
#include "support/simulatedkit.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

enum class Reply { Firmware, Chip, Registers, Sensing, AudioRange, Threshold };
Q_DECLARE_METATYPE(Reply)

// What one exchange left behind.
struct ReplyOutcome {
    bool connected = false;
    QList<QByteArray> pieces;
    QStringList passedOn; // what the controllers signalled, in order
    QByteArray settingsFile;
};

// One simulated kit whose every reported value has no zero byte and differs
// from what the settings file starts with, so a record parsed in two halves
// shows; and the exchanges of its replies.
class ReplyRecordsFixture
{
public:
    ReplyRecordsFixture()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
        QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        for (int channel = 0; channel < 2; ++channel) {
            const QList<int> addresses = kit.registers(channel).keys();
            for (int address : addresses)
                kit.setRegisterWord(channel, address,
                                    quint16(0x213 + 0x45 * address + 0x300 * channel));
            int i = 0;
            const QList<char> codes = kit.sensing(channel).keys();
            for (char code : codes)
                kit.setSensingWord(channel, code,
                                   quint16(0x1A2B + 0x0203 * i++ + 0x1010 * channel));
            for (int sw = 0; sw < 2; ++sw)
                for (int type = 0; type < 4; ++type)
                    kit.setAudioWord(channel, sw, type,
                                     qint16(0x1234 + 0x0305 * (4 * sw + type) + channel));
        }
        kit.setMeasuredForce(468);
    }

    // Back to whole replies in one burst.
    void resetFaults()
    {
        kit.setReplyPauses({});
        kit.setReplyBursts(0, 0);
        kit.setReplyLengthDelta(0);
    }

    static const char *nameOf(Reply reply)
    {
        switch (reply) {
        case Reply::Firmware:
            return "firmware";
        case Reply::Chip:
            return "chip";
        case Reply::Registers:
            return "registers";
        case Reply::Sensing:
            return "sensing";
        case Reply::AudioRange:
            return "audio range";
        case Reply::Threshold:
            break;
        }
        return "threshold";
    }

    static int recordSize(Reply reply)
    {
        return reply == Reply::Sensing ? 4 : reply == Reply::AudioRange ? 13 : 3;
    }

    int replyLength(Reply reply) const
    {
        switch (reply) {
        case Reply::Firmware:
            return kit.firmwareVersion().size();
        case Reply::Registers:
            return 3 * (kit.registers(0).size() + kit.registers(1).size());
        case Reply::Sensing:
            return 4 * (kit.sensing(0).size() + kit.sensing(1).size());
        case Reply::AudioRange:
            return 13 * kit.audio().size();
        case Reply::Chip:
        case Reply::Threshold:
            break;
        }
        return 3;
    }

    // One exchange of the reply, shaped by the kit's faults, through the
    // controllers the main window builds, in its order, each time from the
    // same settings file. beforeRequest runs once the port is open.
    ReplyOutcome exchange(Reply reply, const std::function<void()> &beforeRequest = {})
    {
        {
            QSettings settings;
            settings.clear();
            settings.setValue(QStringLiteral("chipid"), 67);
            settings.setValue(QStringLiteral("first_boot"), false);
        }
        ReplyOutcome outcome;
        SerialController serial;
        RegisterController registers(&serial);
        SensingController sensing(&serial, nullptr);
        AudioSettingsController audio(&serial, nullptr);
        ThresholdCalibratorController threshold(&serial, nullptr);
        QObject::connect(
            &serial, &SerialController::sigDataRead,
            [&outcome](QByteArray data, int, ReadType) { outcome.pieces.append(data); });
        QObject::connect(&registers, &RegisterController::sigSetFirmwareId,
                         [&outcome](QString text) {
                             outcome.passedOn.append(QStringLiteral("firmware ") + text);
                         });
        QObject::connect(&registers, &RegisterController::sigSetChipId, [&outcome](QByteArray id) {
            outcome.passedOn.append(QStringLiteral("chip ") + QString::fromLatin1(id.toHex()));
        });
        QObject::connect(&threshold, &ThresholdCalibratorController::sigSetMaxThreshold,
                         [&outcome](int value) {
                             outcome.passedOn.append(QStringLiteral("threshold %1").arg(value));
                         });
        QObject::connect(&sensing, &SensingController::sigUpdateUi, [&outcome] {
            outcome.passedOn.append(QStringLiteral("sensing page reloads"));
        });
        QObject::connect(&audio, &AudioSettingsController::sigUpdateUi, [&outcome] {
            outcome.passedOn.append(QStringLiteral("audio grid reloads"));
        });
        outcome.connected = serial.isConnected();
        if (beforeRequest)
            beforeRequest();
        switch (reply) {
        case Reply::Firmware:
            serial.sendData("=", 1, 3, ReadFirmwareId);
            break;
        case Reply::Chip:
            serial.sendData("H", 1, 3, ReadChipId);
            break;
        case Reply::Registers:
            registers.readRegisters();
            break;
        case Reply::Sensing:
            sensing.readSettings();
            break;
        case Reply::AudioRange:
            audio.read();
            break;
        case Reply::Threshold:
            threshold.getMaxThreshold();
            break;
        }
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        if (file.open(QIODevice::ReadOnly))
            outcome.settingsFile = file.readAll();
        return outcome;
    }

    // The reply in one burst, exchanged once per kind; called before a test
    // shapes the reply.
    const ReplyOutcome &whole(Reply reply)
    {
        if (!wholeOutcomes.contains(reply))
            wholeOutcomes.insert(reply, exchange(reply));
        return wholeOutcomes[reply];
    }

    // Rows "reply" and "splitAt": the reply cut in two after every byte.
    void addSplitRows(Reply reply) const
    {
        const int length = replyLength(reply);
        for (int at = 1; at < length; ++at)
            QTest::addRow("%s, split after %d of %d bytes", nameOf(reply), at, length)
                << reply << at;
    }

    // The reply in two bursts 30 ms apart gives the pieces, the signals and
    // the settings file of the reply in one.
    void checkSplitReply(Reply reply, int splitAt)
    {
        const ReplyOutcome &expected = whole(reply);
        QVERIFY(expected.connected);
        QCOMPARE(expected.pieces.size(), replyLength(reply) / recordSize(reply));
        for (const QByteArray &piece : expected.pieces)
            QCOMPARE(piece.size(), recordSize(reply));

        kit.setReplyPauses({ { splitAt, 30 } });
        const ReplyOutcome split = exchange(reply);
        QVERIFY(split.connected);
        QCOMPARE(split.pieces, expected.pieces);
        QCOMPARE(split.passedOn, expected.passedOn);
        QCOMPARE(split.settingsFile, expected.settingsFile);
    }

    SimulatedKit kit;

private:
    QMap<Reply, ReplyOutcome> wholeOutcomes;
};

#endif // REPLYRECORDSFIXTURE_H
