#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QString>

#include <functional>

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

    // Where keepBackup keeps the previous settings: beside the file, named
    // after it with ".bak" added.
    static QString backupFileName();

    // Copies the settings file as it is now to backupFileName(), replacing
    // the previous backup; every operation below that discards the file's
    // content calls it first. With no settings file there is nothing to
    // keep and the old backup stays. On failure a warning over parent names
    // the backup and the reason, and the caller goes on all the same.
    static bool keepBackup(QWidget *parent);

    // Replaces the settings file with a byte copy of sessionFile, then
    // synchronises so that every open settings object sees the new content.
    // The previous settings go to the backup first. On failure the old
    // settings file is kept and a warning over parent says which file could
    // not be loaded and why. Returns true on success.
    static bool load(const QString &sessionFile, QWidget *parent);

    // Copies the settings file to sessionFile, replacing what was there. The
    // settings file itself is never touched: saving onto it does nothing. On
    // failure any existing sessionFile is kept and a warning over parent says
    // why. Returns true when sessionFile now holds the settings.
    static bool saveAs(const QString &sessionFile, QWidget *parent);

    // Backs the settings file up, deletes it and synchronises: a new session
    // starts empty. A failed backup is reported over parent.
    static void remove(QWidget *parent);

    // Backs the file up, clears every key and stores only "chipid": the file
    // of a chip whose revision changed. A failed backup is reported in a box
    // of its own, as no window exists yet.
    static void resetForRevision(QSettings &settings, int chipId);

    // Copies source over target by way of a temporary file beside target and
    // a rename, so target is either the old file or a full copy, never
    // missing or cut short. beforeReplacing, if given, runs once the whole
    // copy is written and just before it takes target's place, when source
    // is no longer needed. On failure *error holds the reason.
    static bool copyReplacing(const QString &source, const QString &target, QString *error,
                              const std::function<void()> &beforeReplacing = {});
};

#endif // SETTINGSFILE_H
