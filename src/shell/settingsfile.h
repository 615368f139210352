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

    // How many backups keepBackup keeps, newest first.
    static constexpr int BackupGenerations = 3;

    // Where keepBackup keeps the previous settings: beside the file, named
    // after it with ".bak" added for the newest (generation 0), ".bak.1" for
    // the one before it, and so on.
    static QString backupFileName(int generation = 0);

    // Copies the settings file as it is now to backupFileName(); the older
    // backups move down one generation and the oldest goes. Every operation
    // below that discards the file's content calls it first. A session left
    // and then a file cleared for the kit's chip revision thus leave the
    // session one generation down, not lost. With no settings file there is
    // nothing to keep and the backups stay as they are. On failure a warning
    // over parent names the backup and the reason and asks whether to go on
    // without a backup: true when the backup was written or the user goes
    // on, false when the user cancels, and then the caller must leave the
    // settings file as it is.
    static bool keepBackup(QWidget *parent);

    enum class Outcome {
        Done,
        Failed, // reported, the settings file kept
        Cancelled, // the user kept the settings file when its backup failed
    };

    // Replaces the settings file with a byte copy of sessionFile, then
    // synchronises so that every open settings object sees the new content.
    // The previous settings go to the backup first. On failure the old
    // settings file is kept and a warning over parent says which file could
    // not be loaded and why.
    static Outcome load(const QString &sessionFile, QWidget *parent);

    // Copies the settings file to sessionFile, replacing what was there, or,
    // while the file on disk lags behind what the program holds, writes what
    // it holds. Saving onto the settings file itself only brings it up to
    // date. On failure any existing sessionFile is kept and a warning over
    // parent says why. Returns true when sessionFile now holds the settings.
    static bool saveAs(const QString &sessionFile, QWidget *parent);

    // Backs the settings file up, deletes it and synchronises: a new session
    // starts empty. False, the file kept, when the user cancelled after a
    // failed backup, or when the file could not be deleted, which a warning
    // over parent names with the reason.
    static bool remove(QWidget *parent);

    // Backs the file up, clears every key and stores only "chipid": the file
    // of a chip whose revision changed. A failed backup asks in a box of its
    // own, as no window exists yet; false, the file kept, when the user
    // cancelled.
    static bool resetForRevision(QSettings &settings, int chipId);

    // A settings file that exists but cannot be read would open on the
    // defaults, and the first write would replace it. Then a warning over
    // parent says so, and every settings object of the run from here on
    // uses a file of its own in a temporary folder, so nothing is written
    // over the settings file. False when even that folder cannot be made:
    // the warning then says that the program ends.
    static bool setAsideIfUnreadable(QWidget *parent);
    // The settings back in their own place, at the end of the run.
    static void endSetAside();

    // Copies source over target by way of a temporary file beside target and
    // a rename, so target is either the old file or a full copy, never
    // missing or cut short: every byte is on the disk before beforeReplacing
    // runs and before the copy takes target's place. beforeReplacing, if
    // given, runs then, when source is no longer needed; when it returns
    // false, target is left as it was. On failure *error holds the reason
    // (what beforeReplacing put there).
    static bool copyReplacing(const QString &source, const QString &target, QString *error,
                              const std::function<bool(QString *error)> &beforeReplacing = {});
};

#endif // SETTINGSFILE_H
