#ifndef SESSIONFILES_H
#define SESSIONFILES_H

#include "support/modalboxcloser.h"

#include <QFile>
#include <QFileDialog>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Helpers shared by the shell tests: INI fixtures and a record of the file
// dialogs the program opened.

// Writes path as an INI file holding exactly the given top-level keys.
inline void writeIni(const QString &path, const QVariantMap &values)
{
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
    ini.sync();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Exists for every user, root included, and fails on the first read.
inline QString unreadableFile()
{
    return QStringLiteral("/proc/self/mem");
}

inline QString readErrorOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    char byte;
    file.read(&byte, 1);
    return file.errorString();
}

struct FileDialogSeen {
    QString title;
    QStringList filters;
};

// Records each file dialog and lets the closer answer it. Qt's own save
// dialog would ask before replacing a file, in a box nested inside the
// closer's answer, which the closer cannot reach; the program replaces the
// file itself, so the question is switched off.
inline ModalBoxCloser::Handler recordFileDialogs(QList<FileDialogSeen> *seen)
{
    return [seen](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            seen->append({ dialog->windowTitle(), dialog->nameFilters() });
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
        }
        return false;
    };
}

inline bool hasWarningNaming(const QList<ModalBoxCloser::Record> &records, const QString &path,
                             const QString &reason)
{
    for (const ModalBoxCloser::Record &record : records) {
        if (record.className == QLatin1String("QMessageBox") && record.icon == QMessageBox::Warning
            && record.text.contains(path) && record.text.contains(reason))
            return true;
    }
    return false;
}

inline int messageBoxCount(const QList<ModalBoxCloser::Record> &records)
{
    int count = 0;
    for (const ModalBoxCloser::Record &record : records)
        count += record.className == QLatin1String("QMessageBox") ? 1 : 0;
    return count;
}

#endif // SESSIONFILES_H
