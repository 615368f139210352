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
    // holds: the stated size or one past the highest entry present among the
    // array's groups, whichever is smaller, and never below 0. A stated size
    // of a billion must not make the caller visit a billion indexes; a
    // well-formed array reads with exactly its stated size, and an entry that
    // exists is never cut off. Close the array with endArray() as usual.
    static int beginRead(QSettings &settings, const QString &prefix);
};

#endif // SETTINGSARRAY_H
