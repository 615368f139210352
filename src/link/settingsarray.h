#ifndef SETTINGSARRAY_H
#define SETTINGSARRAY_H

#include <QString>

class QSettings;

// Reading the arrays of the settings file, which may come from anywhere: a
// session file someone passed on, or a file edited by hand.
class SettingsArray
{
public:
    // QSettings::beginReadArray, with the size bounded by what the file
    // holds and by what the reader can hold: the stated size, one past the
    // highest entry present among the array's groups, or maxEntries,
    // whichever is smallest, and never below 0. A stated size of a billion,
    // or one entry at index a billion, must not make the caller visit a
    // billion indexes; a well-formed array within maxEntries reads with
    // exactly its stated size, and an entry that exists below maxEntries is
    // never cut off. Close the array with endArray() as usual.
    static int beginRead(QSettings &settings, const QString &prefix, int maxEntries);
};

#endif // SETTINGSARRAY_H
