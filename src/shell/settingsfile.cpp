#include "shell/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>

namespace {

void showWarning(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool isSameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

// Moves every backup down one generation, the oldest going, to make room
// for a new newest one. A generation that is not a plain file is left alone
// (the copy over the newest then reports it); one that cannot be moved
// fails the backup rather than be overwritten.
bool shiftBackups(QString *error)
{
    for (int generation = SettingsFile::BackupGenerations - 1; generation > 0; --generation) {
        const QString newer = SettingsFile::backupFileName(generation - 1);
        const QString older = SettingsFile::backupFileName(generation);
        if (!QFileInfo(newer).isFile())
            continue;
        QFile olderFile(older);
        if (olderFile.exists() && !olderFile.remove()) {
            *error = olderFile.errorString();
            return false;
        }
        QFile newerFile(newer);
        if (!newerFile.rename(older)) {
            *error = newerFile.errorString();
            return false;
        }
    }
    return true;
}

bool askToGoOnWithoutBackup(QWidget *parent, const QString &reason)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    reason
                        + QCoreApplication::translate("SettingsFile",
                                                      "\n\nGo on without a backup? Cancel "
                                                      "leaves the settings file as it is."),
                    QMessageBox::NoButton, parent);
    QPushButton *goOn
        = box.addButton(QCoreApplication::translate("SettingsFile", "Go On Without Backup"),
                        QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == goOn;
}

} // namespace

QString SettingsFile::fileName()
{
    return QSettings().fileName();
}

bool SettingsFile::copyReplacing(const QString &source, const QString &target, QString *error,
                                 const std::function<bool(QString *error)> &beforeReplacing)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    char buffer[16384];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            *error = in.errorString();
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    in.close();
    if (beforeReplacing && !beforeReplacing(error)) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

QString SettingsFile::backupFileName(int generation)
{
    const QString newest = fileName() + QStringLiteral(".bak");
    return generation == 0 ? newest : newest + QLatin1Char('.') + QString::number(generation);
}

bool SettingsFile::keepBackup(QWidget *parent)
{
    const QString settingsFile = fileName();
    if (!QFileInfo::exists(settingsFile))
        return true;
    const QString backup = backupFileName();
    QString error;
    // Room is made only once the new backup is written in whole: a copy that
    // fails leaves every generation where it was.
    if (copyReplacing(settingsFile, backup, &error, &shiftBackups))
        return true;
    return askToGoOnWithoutBackup(
        parent,
        QCoreApplication::translate("SettingsFile",
                                    "The previous settings could not be kept in \"%1\":\n%2")
            .arg(QDir::toNativeSeparators(backup), error));
}

SettingsFile::Outcome SettingsFile::load(const QString &sessionFile, QWidget *parent)
{
    QSettings settings;
    QString error;
    bool cancelled = false;
    // On a first run the settings folder may not exist yet.
    const QString folder = QFileInfo(settings.fileName()).absolutePath();
    bool loaded = QDir().mkpath(folder);
    if (!loaded)
        error = QCoreApplication::translate("SettingsFile", "The folder %1 cannot be created.")
                    .arg(QDir::toNativeSeparators(folder));
    else
        // The backup is taken only once the session file has been read in
        // whole, so loading the backup itself restores it rather than
        // overwriting it first.
        loaded = copyReplacing(sessionFile, settings.fileName(), &error,
                               [parent, &cancelled](QString *) {
                                   cancelled = !keepBackup(parent);
                                   return !cancelled;
                               });
    if (cancelled)
        return Outcome::Cancelled;
    if (!loaded) {
        showWarning(parent,
                    QCoreApplication::translate("SettingsFile",
                                                "The settings could not be loaded from "
                                                "\"%1\":\n%2\n\nThe current settings "
                                                "were kept.")
                        .arg(QDir::toNativeSeparators(sessionFile), error));
        return Outcome::Failed;
    }
    // The settings object that main holds for the pass shares its cache with
    // this one; the sync re-reads the replaced file into it.
    settings.sync();
    return Outcome::Done;
}

bool SettingsFile::saveAs(const QString &sessionFile, QWidget *parent)
{
    const QString settingsFile = fileName();
    if (isSameFile(sessionFile, settingsFile))
        return true;
    QString error;
    if (!copyReplacing(settingsFile, sessionFile, &error)) {
        showWarning(parent,
                    QCoreApplication::translate("SettingsFile",
                                                "The settings could not be saved to \"%1\":\n%2")
                        .arg(QDir::toNativeSeparators(sessionFile), error));
        return false;
    }
    return true;
}

bool SettingsFile::remove(QWidget *parent)
{
    if (!keepBackup(parent))
        return false;
    QSettings settings;
    QFile::remove(settings.fileName());
    settings.sync();
    return true;
}

bool SettingsFile::resetForRevision(QSettings &settings, int chipId)
{
    // Whatever the settings object still holds goes to the disk first, so
    // the backup is the whole previous session.
    settings.sync();
    if (!keepBackup(nullptr))
        return false;
    settings.clear();
    settings.setValue(QStringLiteral("chipid"), chipId);
    settings.sync();
    return true;
}
