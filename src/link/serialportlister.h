#ifndef SERIALPORTLISTER_H
#define SERIALPORTLISTER_H

#include <QList>
#include <QString>
#include <functional>

// One serial port as the kit lookup sees it.
struct SerialPortEntry {
    QString portName; // what QSerialPort::setPortName() takes; a full path is fine
    bool hasIdentifiers = false; // the platform reported a USB vendor and product id
    quint16 vendorIdentifier = 0;
    quint16 productIdentifier = 0;
};

using SerialPortLister = std::function<QList<SerialPortEntry>()>;

// Replaces the platform's port list for the whole process; an empty function
// restores it. Lets a simulated kit on a pseudo-terminal stand where the USB
// device would be listed.
void setSerialPortLister(SerialPortLister lister);

// The current list: the replacement if one is set, else the platform's,
// which is scanned again only after the device nodes in /dev changed.
QList<SerialPortEntry> availableSerialPorts();

// One full scan of the platform's ports, past the cache: what the platform's
// list is made of.
QList<SerialPortEntry> scanPlatformSerialPorts();

#endif // SERIALPORTLISTER_H
