#ifndef VALUECODEC_H
#define VALUECODEC_H

#include <QByteArray>
#include <QtGlobal>

// Every multi-byte number on the wire is big-endian, high byte first.

// value x 100 as a signed 16-bit number, halves away from zero; 0x8000 when it
// does not fit or is not a number.
QByteArray floatToBytes(float value);
QByteArray uint16ToBytes(quint16 value);
float bytesToFloat(const QByteArray &bytes);
quint16 bytesToUInt16(const QByteArray &bytes);

#endif // VALUECODEC_H
