#include "link/serialcontroller.h"

#include "registers/register.h"

#include <QMessageBox>
#include <QSerialPort>
#include <QTimer>

namespace {

bool isKitEntry(const SerialPortEntry &entry)
{
    return entry.hasIdentifiers && entry.vendorIdentifier == SerialController::VendorIdentifier
        && entry.productIdentifier == SerialController::ProductIdentifier;
}

} // namespace

SerialController::SerialController(QObject *parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    // An exchange restarts the timer even before the poll was started; it
    // must never run with a zero interval.
    timer->setInterval(PollIntervalMs);
    // A new pass of the restart loop starts from empty register lists; the
    // register controller built next fills them from the settings file.
    renewChannelRegisters();
}

SerialController::~SerialController()
{
    delete timer;
    timer = nullptr;
    releasePort();
}

SerialPortEntry SerialController::findPort() const
{
    SerialPortEntry found;
    const auto ports = availableSerialPorts();
    for (const SerialPortEntry &entry : ports) {
        if (isKitEntry(entry))
            found = entry;
    }
    return found;
}

bool SerialController::openPort()
{
    releasePort();
    port = new QSerialPort();
    const SerialPortEntry entry = findPort();
    if (entry.portName.isEmpty())
        return false;
    port->setPortName(entry.portName);
    heldPortName = entry.portName;
    port->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    return port->open(QIODevice::ReadWrite);
}

void SerialController::releasePort()
{
    if (!port)
        return;
    if (port->isOpen()) {
        port->clear(QSerialPort::AllDirections);
        port->close();
    }
    delete port;
    port = nullptr;
    heldPortName.clear();
}

bool SerialController::holdsListedPort() const
{
    if (!port)
        return false;
    const auto ports = availableSerialPorts();
    for (const SerialPortEntry &entry : ports) {
        if (isKitEntry(entry) && entry.portName == heldPortName)
            return true;
    }
    return false;
}

void SerialController::endConnection()
{
    releasePort();
    connected = false;
    ++disconnections;
    emit sigDeviceConnected(false);
}

void SerialController::failExchange()
{
    endConnection();
    QMessageBox box(QMessageBox::Warning, QString(),
                    QStringLiteral("There was an error communicating with the dev kit"),
                    QMessageBox::Ok);
    box.exec();
    timer->start();
}

void SerialController::discardWaitingInput()
{
    // Replies carry no framing, so a byte that came before the request (a
    // late reply, noise on an idle line) would shift every record of its
    // reply. What the line hands over while the buffers are cleared is read
    // away too.
    port->clear(QSerialPort::Input);
    for (int i = 0; i < 64 && port->waitForReadyRead(0); ++i)
        port->readAll();
}

void SerialController::startTimer()
{
    connect(timer, &QTimer::timeout, this, &SerialController::isConnected, Qt::UniqueConnection);
    timer->setInterval(PollIntervalMs);
    timer->start();
}

bool SerialController::isConnected()
{
    if (connected) {
        // One look can miss a port that the platform is re-enumerating; only
        // two looks in a row count. The kit may be listed again by then, at
        // another node, while the port held open is dead: that is a loss too,
        // and the kit at its new node a new connection.
        if (holdsListedPort() || holdsListedPort())
            return true;
        endConnection();
        if (connected) // a receiver of the loss connected again
            return true;
    }
    if (findPort().portName.isEmpty())
        return false;
    if (!openPort())
        return false;
    connected = true;
    emit sigDeviceConnected(true);
    return true;
}

void SerialController::sendData(QByteArray data, int count, int read_data_count, ReadType read_type)
{
    if (!connected || !port)
        return;
    timer->stop();

    if (read_data_count > 0)
        discardWaitingInput();
    // An error left from the idle line says nothing of this exchange.
    port->clearError();
    const qint64 length = qBound<qint64>(0, count, data.size());
    const bool written = port->write(data.constData(), length) == length
        && port->waitForBytesWritten(WriteTimeoutMs);
    if (!written) {
        failExchange();
        return;
    }

    if (read_data_count <= 0) {
        timer->start();
        return;
    }

    // No framing on the wire: the reply ends at the first 100 ms of silence.
    // The line may split a record anywhere (a USB serial bridge or a busy
    // host hands it over in bursts), so bytes are gathered into whole records
    // and each goes out as soon as it is complete; only what is left when the
    // silence comes goes out short.
    // A receiver may open a box, and in its event loop another exchange may
    // restart the poll, which can drop the port; so check it after every
    // piece. Bytes are taken from the port only as a record needs them, so
    // the rest of the reply goes with a dropped port.
    const quint64 disconnectionsBefore = disconnections;
    bool answered = false;
    QByteArray record;
    while (port && port->waitForReadyRead(ReplySilenceMs)) {
        while (port && port->bytesAvailable() > 0) {
            const QByteArray bytes = port->read(read_data_count - record.size());
            if (bytes.isEmpty())
                break;
            answered = true;
            record += bytes;
            if (record.size() < read_data_count)
                continue;
            emit sigDataRead(record, read_data_count, read_type);
            record.clear();
        }
    }
    if (!record.isEmpty())
        emit sigDataRead(record, read_data_count, read_type);
    if (!port || disconnections != disconnectionsBefore) {
        // A receiver's poll dropped the port, and announced it.
        timer->start();
        return;
    }
    // A line that hangs up ends the wait with a read error instead of the
    // silence.
    const QSerialPort::SerialPortError error = port->error();
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        failExchange();
        return;
    }
    if (!answered)
        ++unansweredReads;
    timer->start();
}
