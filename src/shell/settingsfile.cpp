#include "shell/settingsfile.h"

#include "link/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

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

// The reason why path, which exists, cannot be read; empty when it can or
// when there is no such file.
QString readError(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    char byte;
    if (file.read(&byte, 1) < 0)
        return file.errorString();
    return QString();
}

// Where the settings went while the settings file cannot be read.
struct SetAside {
    std::unique_ptr<QTemporaryDir> folder;
    QString ownFolder;
};

SetAside &setAsideState()
{
    static SetAside state;
    return state;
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
    // Unbuffered: a buffered save file hands its last bytes to the disk only
    // when it commits, and the commit does not see them fail.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = out.errorString();
        return false;
    }
    char buffer[16384];
    qint64 copied = 0;
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            *error = in.errorString();
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (!SettingsStore::writeAll(out, buffer, got, error)) {
            out.cancelWriting();
            return false;
        }
        copied += got;
    }
    in.close();
    if (!SettingsStore::settle(out, copied, error)) {
        out.cancelWriting();
        return false;
    }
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
    // fails leaves every generation where it was. While the file on disk
    // lags behind, the previous settings are what the program holds.
    const bool kept = SettingsStore::isCurrent()
        ? copyReplacing(settingsFile, backup, &error, &shiftBackups)
        : SettingsStore::writeWhole(backup, &error, &shiftBackups);
    if (kept)
        return true;
    return askToGoOnWithoutBackup(
        parent,
        QCoreApplication::translate("SettingsFile",
                                    "The previous settings could not be kept in \"%1\":\n%2")
            .arg(QDir::toNativeSeparators(backup), error));
}

SettingsFile::Outcome SettingsFile::load(const QString &sessionFile, QWidget *parent)
{
    // Changes still waiting for the disk would otherwise be written into
    // the loaded file.
    SettingsStore::retry();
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
    SettingsStore::fileReplaced();
    SettingsStore::sync(settings);
    return Outcome::Done;
}

bool SettingsFile::saveAs(const QString &sessionFile, QWidget *parent)
{
    const QString settingsFile = fileName();
    QString error;
    bool saved = SettingsStore::retry();
    if (isSameFile(sessionFile, settingsFile)) {
        error = SettingsStore::failure();
    } else {
        // While the file on disk lags behind, a copy of it would save a
        // stale session: what the program holds is written instead.
        saved = SettingsStore::isCurrent() ? copyReplacing(settingsFile, sessionFile, &error)
                                           : SettingsStore::writeWhole(sessionFile, &error);
    }
    if (!saved) {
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
    SettingsStore::retry();
    if (!keepBackup(parent))
        return false;
    QSettings settings;
    QFile file(settings.fileName());
    if (file.exists() && !file.remove()) {
        showWarning(parent,
                    QCoreApplication::translate("SettingsFile",
                                                "The settings file \"%1\" could not be "
                                                "deleted:\n%2\n\nThe current settings were kept.")
                        .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        return false;
    }
    SettingsStore::fileReplaced();
    SettingsStore::sync(settings);
    return true;
}

bool SettingsFile::resetForRevision(QSettings &settings, int chipId)
{
    // Whatever the settings object still holds goes to the disk first, so
    // the backup is the whole previous session.
    SettingsStore::sync(settings);
    if (!keepBackup(nullptr))
        return false;
    settings.clear();
    settings.setValue(QStringLiteral("chipid"), chipId);
    SettingsStore::sync(settings);
    return true;
}

bool SettingsFile::setAsideIfUnreadable(QWidget *parent)
{
    const QString file = fileName();
    const QString reason = readError(file);
    if (reason.isEmpty())
        return true;
    auto folder = std::make_unique<QTemporaryDir>();
    const QString text = QCoreApplication::translate("SettingsFile",
                                                     "The settings file \"%1\" cannot be read:\n%2")
                             .arg(QDir::toNativeSeparators(file), reason);
    if (!folder->isValid()) {
        showWarning(parent,
                    text
                        + QCoreApplication::translate("SettingsFile",
                                                      "\n\nThe program ends, so as not to "
                                                      "write over it."));
        return false;
    }
    showWarning(parent,
                text
                    + QCoreApplication::translate(
                        "SettingsFile",
                        "\n\nThe program starts on the default settings and writes nothing over "
                        "that file. Changes are kept only until the program ends; File > Save "
                        "keeps them in a session file."));
    // The file lies at <folder>/<organisation>/<application>.ini.
    setAsideState().ownFolder = QFileInfo(QFileInfo(file).absolutePath()).absolutePath();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder->path());
    setAsideState().folder = std::move(folder);
    SettingsStore::fileReplaced();
    return true;
}

void SettingsFile::endSetAside()
{
    SetAside &aside = setAsideState();
    if (!aside.folder)
        return;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, aside.ownFolder);
    aside.folder.reset();
    SettingsStore::fileReplaced();
}
