#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QString>

class QSettings;
class QWidget;

// The per-user settings file as a whole: every operation that replaces,
// copies, deletes or clears it. The rest of the program only reads and writes
// keys through short-lived settings objects.
class SettingsFile
{
public:
    // The file's path as a default-constructed settings object names it.
    static QString fileName();

    // Replaces the settings file with a byte copy of sessionFile, then
    // synchronises so that every open settings object sees the new content.
    // On failure the old settings file is kept and a warning over parent says
    // which file could not be loaded and why. Returns true on success.
    static bool load(const QString &sessionFile, QWidget *parent);

    // Copies the settings file to sessionFile, replacing what was there. The
    // settings file itself is never touched: saving onto it does nothing. On
    // failure any existing sessionFile is kept and a warning over parent says
    // why. Returns true when sessionFile now holds the settings.
    static bool saveAs(const QString &sessionFile, QWidget *parent);

    // Deletes the settings file and synchronises: a new session starts empty.
    static void remove();

    // Clears every key and stores only "chipid": the file of a chip whose
    // revision changed.
    static void resetForRevision(QSettings &settings, int chipId);

    // Copies source over target by way of a temporary file beside target and
    // a rename, so target is either the old file or a full copy, never
    // missing or cut short. On failure *error holds the reason.
    static bool copyReplacing(const QString &source, const QString &target, QString *error);
};

#endif // SETTINGSFILE_H
