#ifndef REGISTERCONTROLLER_H
#define REGISTERCONTROLLER_H

#include "link/serialdispatcher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct Register;

// The register side of the kit: writes, saves and reads the chip's registers,
// switches power, outputs and the SDO oscillator, and keeps both channels'
// register lists in the settings file's "channels" array.
class RegisterController : public SerialDispatcher
{
    Q_OBJECT

public:
    // The most entries each level of the "channels" array is read with: two
    // channels, one register per 4-bit address, one field per bit of the
    // 12-bit data word. No file the program writes holds more.
    static constexpr int ChannelCount = 2;
    static constexpr int MaxRegisters = 16;
    static constexpr int MaxFields = 12;

    explicit RegisterController(SerialController *serial, QObject *parent = nullptr);
    ~RegisterController() override;

    void sendRegister(int channel, int address, int value);
    void saveToEeprom();
    void readRegisters();

    // The first register of the channel's list with that address, or null.
    static Register *findRegister(quint16 channel, quint16 address);
    // Seeds the "channels" array on first run, then appends the stored
    // registers to both channels' lists. A register whose stored fields
    // cannot form its data word is taken from the default map of the file's
    // revision instead (or left out when that map has no register at its
    // address), and the file is rewritten with it; returns one line per such
    // register, naming its channel, name and address.
    static QStringList loadSettings();

    // What the construction's loadSettings() repaired; empty for a sound file.
    QStringList repairedRegisters() const { return repaired; }

signals:
    void sigSetFirmwareId(QString firmwareId);
    void sigSetChipId(QByteArray ChipId);
    void sigActivatedChannels(QString activatedChannels);

public slots:
    void updateSettings();
    void Dispatch(QByteArray data, int count, ReadType type) override;
    void powerDown();
    void powerUp();
    void sdoOscillator(int channel, int enable);
    void setOutput(bool enable);

private:
    const QStringList repaired;
};

#endif // REGISTERCONTROLLER_H
