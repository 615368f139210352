#ifndef SERIALCONTROLLER_H
#define SERIALCONTROLLER_H

#include "link/serialdispatcher.h"
#include "link/serialportlister.h"

#include <QByteArray>
#include <QObject>

class QSerialPort;
class QTimer;

// Owns the kit's serial port: finds it by USB identity, watches the
// connection with a one-second poll and runs every request as one blocking
// exchange on the GUI thread.
class SerialController : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 VendorIdentifier = 0x04B4;
    static constexpr quint16 ProductIdentifier = 0x033A;
    static constexpr int PollIntervalMs = 1000;
    static constexpr int WriteTimeoutMs = 500;
    static constexpr int ReplySilenceMs = 100;

    explicit SerialController(QObject *parent = nullptr);
    ~SerialController() override;

    // The last listed port with the kit's identity; an empty entry (no port
    // name) when there is none.
    SerialPortEntry findPort() const;
    bool openPort();

    // How many times sigDeviceConnected(false) has been emitted; counted
    // before each emit, so its receivers already see the new count. An
    // operation that finds it changed lost the kit on the way, even if a
    // kit is connected again by its end.
    quint64 disconnectionCount() const { return disconnections; }
    // The state last announced with sigDeviceConnected, without a poll.
    bool connectionAnnounced() const { return connected; }

signals:
    void sigDeviceConnected(bool connected);
    void sigDataRead(QByteArray data, int count, ReadType read_type);

public slots:
    void startTimer();
    void sendData(QByteArray data, int count, int read_data_count, ReadType read_type);
    bool isConnected();

private:
    void releasePort();

    QSerialPort *port = nullptr;
    QTimer *timer = nullptr;
    bool connected = false;
    quint64 disconnections = 0;
};

#endif // SERIALCONTROLLER_H
