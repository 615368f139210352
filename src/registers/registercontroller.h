#ifndef REGISTERCONTROLLER_H
#define REGISTERCONTROLLER_H

#include "link/serialdispatcher.h"

#include <QByteArray>
#include <QString>

struct Register;

// The register side of the kit: writes, saves and reads the chip's registers,
// switches power, outputs and the SDO oscillator, and keeps both channels'
// register lists in the settings file's "channels" array.
class RegisterController : public SerialDispatcher
{
    Q_OBJECT

public:
    explicit RegisterController(SerialController *serial, QObject *parent = nullptr);
    ~RegisterController() override;

    void sendRegister(int channel, int address, int value);
    void saveToEeprom();
    void readRegisters();

    // The first register of the channel's list with that address, or null.
    static Register *findRegister(quint16 channel, quint16 address);
    // Seeds the "channels" array on first run, then appends the stored
    // registers to both channels' lists.
    static void loadSettings();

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
};

#endif // REGISTERCONTROLLER_H
