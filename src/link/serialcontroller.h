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
    // How many requests that expected a reply were written and got not one
    // byte back while the connection held. A kit that takes requests and
    // never answers them loads nothing, which the window must not take for
    // a kit whose values were all read.
    quint64 unansweredReadCount() const { return unansweredReads; }

signals:
    void sigDeviceConnected(bool connected);
    void sigDataRead(QByteArray data, int count, ReadType read_type);

public slots:
    void startTimer();
    void sendData(QByteArray data, int count, int read_data_count, ReadType read_type);
    bool isConnected();

private:
    void releasePort();
    // Whether the port held open is still listed with the kit's identity.
    bool holdsListedPort() const;
    // Releases the port and announces the loss, counted.
    void endConnection();
    // The line failed under an exchange: the kit is gone for this program
    // even while the platform still lists it, or lists it again at a new
    // node. Ends the connection, then shows the one error box.
    void failExchange();
    void discardWaitingInput();

    QSerialPort *port = nullptr;
    QString heldPortName; // the listed name the port was opened by
    QTimer *timer = nullptr;
    bool connected = false;
    quint64 disconnections = 0;
    quint64 unansweredReads = 0;
};

#endif // SERIALCONTROLLER_H
