#include "shell/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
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

} // namespace

QString SettingsFile::fileName()
{
    return QSettings().fileName();
}

bool SettingsFile::copyReplacing(const QString &source, const QString &target, QString *error,
                                 const std::function<void()> &beforeReplacing)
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
    if (beforeReplacing)
        beforeReplacing();
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

QString SettingsFile::backupFileName()
{
    return fileName() + QStringLiteral(".bak");
}

bool SettingsFile::keepBackup(QWidget *parent)
{
    const QString settingsFile = fileName();
    if (!QFileInfo::exists(settingsFile))
        return true;
    const QString backup = backupFileName();
    QString error;
    if (copyReplacing(settingsFile, backup, &error))
        return true;
    showWarning(parent,
                QCoreApplication::translate("SettingsFile",
                                            "The previous settings could not be kept in "
                                            "\"%1\":\n%2")
                    .arg(QDir::toNativeSeparators(backup), error));
    return false;
}

bool SettingsFile::load(const QString &sessionFile, QWidget *parent)
{
    QSettings settings;
    QString error;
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
                               [parent] { keepBackup(parent); });
    if (!loaded) {
        showWarning(parent,
                    QCoreApplication::translate("SettingsFile",
                                                "The settings could not be loaded from "
                                                "\"%1\":\n%2\n\nThe current settings "
                                                "were kept.")
                        .arg(QDir::toNativeSeparators(sessionFile), error));
        return false;
    }
    // The settings object that main holds for the pass shares its cache with
    // this one; the sync re-reads the replaced file into it.
    settings.sync();
    return true;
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

void SettingsFile::remove(QWidget *parent)
{
    keepBackup(parent);
    QSettings settings;
    QFile::remove(settings.fileName());
    settings.sync();
}

void SettingsFile::resetForRevision(QSettings &settings, int chipId)
{
    // Whatever the settings object still holds goes to the disk first, so
    // the backup is the whole previous session.
    settings.sync();
    keepBackup(nullptr);
    settings.clear();
    settings.setValue(QStringLiteral("chipid"), chipId);
    settings.sync();
}
