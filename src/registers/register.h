#ifndef REGISTER_H
#define REGISTER_H

#include <QList>
#include <QString>
#include <QtGlobal>

// One bit field of a register, value right-aligned.
struct Field {
    QString name;
    quint16 value = 0;
    quint16 length = 0;
    quint16 min = 0;
    quint16 max = 0;
    QString description;
};

// One chip register: a 4-bit address and a 12-bit data word made of its
// fields, the first field in the most significant bits.
struct Register {
    Register()
        : address(0)
    { }
    Register(quint8 address, const QString &name, bool editable, bool hidden,
             const QList<Field> &fields)
        : address(address & 0x0F)
        , name(name)
        , editable(editable)
        , hidden(hidden)
        , fields(fields)
    { }

    quint8 address : 4;
    QString name;
    bool editable = false;
    bool hidden = false;
    QList<Field> fields;
};

using RegisterList = QList<Register *>;

// The live records of both channels: entry 0 channel A, entry 1 channel B.
// Field editors keep pointers into these records, so a record stays where it
// is until the next pass of the restart loop renews the lists.
extern RegisterList *channelRegisters[2];

// Releases the lists and records of an earlier pass and installs two new,
// empty lists.
void renewChannelRegisters();

#endif // REGISTER_H
