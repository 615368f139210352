/*
 * Converts between a 12-bit word and its field values; split and join both walk the fields from
 * the top bit, adding up lengths and asking place for each position, so they agree on the layout.
 */
#include "registers/registerword.h"

namespace RegisterWord {

Placement place(int preceding, int length)
{
    Placement placement;
    const int room = DataBits - qBound(0, preceding, DataBits);
    // A field that runs past bit 0 keeps the low bits that remain.
    placement.width = qBound(0, length, room);
    // With 5 bits taken and a length of 4, room is 7, width 4 and shift 3; with 10 taken, width is
    // 2 and shift 0.
    placement.shift = room - placement.width;
    return placement;
}

void split(quint16 word, QList<Field> &fields)
{
    int preceding = 0;
    for (Field &field : fields) {
        const Placement placement = place(preceding, field.length);
        field.value
            = placement.width == 0 ? 0 : quint16((word >> placement.shift) & placement.mask());
        preceding += qMin<int>(field.length, DataBits);
    }
}

bool join(const QList<FieldBits> &values, quint16 *word)
{
    quint16 result = 0;
    int preceding = 0;
    for (const FieldBits &bits : values) {
        const Placement placement = place(preceding, bits.length);
        // A field of width 0 has mask 0 and so accepts only the value 0.
        if (bits.value < 0 || bits.value > placement.mask())
            return false;
        result |= quint16(bits.value << placement.shift);
        preceding += qBound(0, bits.length, DataBits);
    }
    *word = result;
    return true;
}

bool join(const QList<Field> &fields, quint16 *word)
{
    QList<FieldBits> values;
    values.reserve(fields.size());
    for (const Field &field : fields)
        values.append({ field.value, field.length });
    return join(values, word);
}

} // namespace RegisterWord
