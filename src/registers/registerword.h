#ifndef REGISTERWORD_H
#define REGISTERWORD_H

#include "registers/register.h"

#include <QList>
#include <QtGlobal>

// Packing of a register's fields into its 12-bit data word, first field in
// the most significant bits. The lengths normally add up to 12, but the lists
// come from a settings file a user can edit, so every helper here copes with
// any lengths: a field past the word's last bit holds nothing, a field that
// runs past it keeps only the bits that remain, and no bit outside 0..11 is
// ever read or written.
namespace RegisterWord {

constexpr int DataBits = 12;

// Where one field sits in the word.
struct Placement {
    int shift = 0; // position of the field's least significant bit
    int width = 0; // bits of the word the field holds, 0 when it holds none
    quint16 mask() const { return quint16((1u << width) - 1u); }
};

// The placement of a field of `length` bits whose predecessors take
// `preceding` bits.
Placement place(int preceding, int length);

// Gives every field its bits of `word` (only bits 0..11 count).
void split(quint16 word, QList<Field> &fields);

// One field's value with its length, for joining values that are not (yet)
// stored in a record.
struct FieldBits {
    int value = 0;
    int length = 0;
};

// The word made of the values; false (and *word untouched) when a value does
// not fit the bits its field holds, since it would spill into a neighbour.
bool join(const QList<FieldBits> &values, quint16 *word);
bool join(const QList<Field> &fields, quint16 *word);

} // namespace RegisterWord

#endif // REGISTERWORD_H
