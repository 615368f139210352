/*
 * Converts numbers to and from two wire bytes; the float functions scale by 100 and leave byte
 * order to the 16-bit pair, so -1.5 travels as -150, bytes FF 6A.
 */
#include "link/valuecodec.h"

#include <cmath>

QByteArray floatToBytes(float value)
{
    const float hundredfold = value * 100.0f;
    quint16 word = 0x8000;
    if (!std::isnan(hundredfold)) {
        const float rounded = std::round(hundredfold);
        // Tested before the cast, which is undefined for a float outside the 16-bit range.
        if (rounded >= -32768.0f && rounded <= 32767.0f)
            word = static_cast<quint16>(static_cast<qint16>(rounded));
    }
    return uint16ToBytes(word);
}

QByteArray uint16ToBytes(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>((value >> 8) & 0xFF);
    bytes[1] = static_cast<char>(value & 0xFF);
    return bytes;
}

float bytesToFloat(const QByteArray &bytes)
{
    const auto word = static_cast<qint16>(bytesToUInt16(bytes));
    return static_cast<float>(word / 100.0);
}

quint16 bytesToUInt16(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return 0;
    const quint16 high = static_cast<quint8>(bytes.at(0));
    // A lone byte counts as the high one: 0x12 alone reads as 0x1200.
    const quint16 low = bytes.size() >= 2 ? static_cast<quint8>(bytes.at(1)) : 0;
    return static_cast<quint16>((high << 8) | low);
}
