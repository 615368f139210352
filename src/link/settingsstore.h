#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QString>

#include <functional>

class QFileDevice;
class QSettings;

// The one place where the program's writes reach the settings file, and the
// check that they did. QSettings reports a write it could not start, but
// not one cut short at its very end (its last buffered bytes are handed to
// the disk only when it commits, which cannot see their failure), and then
// the file on disk is left cut short while every settings object goes on
// showing the changes from memory. So every write is read back; one that
// failed is written again whole from what the program holds, by way of a
// temporary file and a rename, at each later write and at the end of each
// pass, until the file can be written. Meanwhile the changes live in memory
// only, and the first failure is told through the failure handler.
class SettingsStore
{
public:
    // Synchronises settings, as every writer of the settings file does
    // after its writes, and checks that the file on disk now holds what
    // settings holds. False while it does not.
    static bool sync(QSettings &settings);

    // Whether the settings file on disk holds what the program holds: no
    // write has failed since the last one that succeeded.
    static bool isCurrent();

    // Why the file on disk is not current; empty when it is.
    static QString failure();

    // Writes the settings file again whole from what the program holds
    // when it is not current. True when it is current afterwards.
    static bool retry();

    // The end of a pass: writes the settings file again whole when it is
    // not current; when even that fails, puts back the last version that
    // was on the disk whole, so the file is never left cut short, and
    // forgets the changes the disk did not take. True when nothing was lost.
    static bool finish();

    // The settings file has just been replaced or deleted as a whole (a
    // loaded session, a new one): it is the program's again, and a failure
    // that came before it is over.
    static void fileReplaced();

    // Told once when the settings file stops being current (or, when none
    // was set then, as soon as one is set), with the file and the reason.
    using FailureHandler = std::function<void(const QString &file, const QString &reason)>;
    static void setFailureHandler(FailureHandler handler);

    // Writes everything the program holds of the settings file to target as
    // an INI file of its own, replacing target only once the whole file is
    // written and read back. beforeReplacing, if given, runs just before the
    // file takes target's place; when it returns false, target is left as
    // it was. On failure *error holds the reason.
    static bool writeWhole(const QString &target, QString *error,
                           const std::function<bool(QString *error)> &beforeReplacing = {});

    // Writes all of data to out, which should be unbuffered: a write that
    // stops short is tried again for the rest, which then fails with the
    // reason. False with *error set when not every byte was taken.
    static bool writeAll(QFileDevice &out, const char *data, qint64 size, QString *error);

    // Hands out's written bytes to the disk and checks that the file holds
    // exactly size bytes. False with *error set otherwise.
    static bool settle(QFileDevice &out, qint64 size, QString *error);
};

#endif // SETTINGSSTORE_H
