#ifndef SETTINGSVALUE_H
#define SETTINGSVALUE_H

#include <QtGlobal>

class QVariant;

// Whole numbers read from the settings file, converted as Qt converts them,
// except that a floating value that no 64-bit integer holds (infinite, not a
// number, or beyond 2^63: what a hand-edited "@Variant" float brings) reads
// as 0, as a text that is not a number does. Qt itself would cast it, which
// is undefined.
class SettingsValue
{
public:
    static int toInt(const QVariant &value);
    static uint toUInt(const QVariant &value);
    // *ok, when given, is false only when the value is no number at all.
    static qlonglong toLongLong(const QVariant &value, bool *ok);
};

#endif // SETTINGSVALUE_H
