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

bool SettingsFile::copyReplacing(const QString &source, const QString &target, QString *error)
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
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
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
        loaded = copyReplacing(sessionFile, settings.fileName(), &error);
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

void SettingsFile::remove()
{
    QSettings settings;
    QFile::remove(settings.fileName());
    settings.sync();
}

void SettingsFile::resetForRevision(QSettings &settings, int chipId)
{
    settings.clear();
    settings.setValue(QStringLiteral("chipid"), chipId);
    settings.sync();
}
