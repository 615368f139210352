#include "link/settingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What tells one version of a file on disk from another. QSettings always
// writes a new file and renames it into place, so a write shows as a new
// file even when it kept the size and the clock did not move.
struct Stamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0;
    quint64 node = 0;

    bool operator==(const Stamp &other) const
    {
        return exists == other.exists && size == other.size && modified == other.modified
            && node == other.node;
    }
};

Stamp stampOf(const QString &path)
{
    Stamp stamp;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
#else
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = status.st_size;
    stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.node = status.st_ino;
#endif
    return stamp;
}

int keyCount(const QString &path)
{
    return QSettings(path, QSettings::IniFormat).allKeys().size();
}

// Whether the INI file that QSettings has just written at path holds all
// of its keys. QSettings writes one line per key, escaping every line
// break inside keys and values, beside section headers and the blank lines
// between sections, and ends the file with the last key's line: a file cut
// anywhere either stops inside a line or has lost a key's line.
bool holdsWhole(const QString &path, int keys)
{
    QFile file(path);
    if (!file.exists())
        return keys == 0;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    if (bytes.isEmpty())
        return keys == 0;
    if (!bytes.endsWith('\n'))
        return false;
    // Counted in place: a file of many keys is read back after every write.
    int lines = 0;
    bool lineStart = true;
    for (const char byte : bytes) {
        if (byte == '\n') {
            lineStart = true;
        } else if (lineStart && byte != ' ' && byte != '\t' && byte != '\r') {
            lines += byte == '[' ? 0 : 1;
            lineStart = false;
        }
    }
    return lines == keys;
}

// Why a file stops short: a write past its end fails with the reason the
// disk gives (no space left, the file size limit).
QString whyCutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    const QByteArray filler(16384, '\n');
    QString error;
    if (!SettingsStore::writeAll(file, filler.constData(), filler.size(), &error))
        return error;
    return QCoreApplication::translate("SettingsStore", "The file was cut short.");
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    const std::filesystem::path source(from.toStdWString());
    const std::filesystem::path target(to.toStdWString());
#else
    const std::filesystem::path source(QFile::encodeName(from).toStdString());
    const std::filesystem::path target(QFile::encodeName(to).toStdString());
#endif
    std::error_code failed;
    std::filesystem::rename(source, target, failed);
    if (failed) {
        *error = QString::fromLocal8Bit(failed.message().c_str());
        return false;
    }
    return true;
}

struct State {
    bool current = true;
    bool told = false;
    QString file;
    QString reason;
    // A second name for the last whole version of the file while the one
    // on disk may be cut short; empty when there is none.
    QString lastWhole;
    SettingsStore::FailureHandler handler;
    // While the file on disk is not current, the program's settings live in
    // the settings objects' shared memory of the file only, which Qt drops
    // once no object has the file open; this one keeps it open.
    std::unique_ptr<QSettings> holder;
};

State &state()
{
    static State instance;
    return instance;
}

QString lastWholeName(const QString &path)
{
    return path + QStringLiteral(".whole");
}

// Gives the file at path a second name, which keeps that version on the
// disk when a write replaces it by one cut short. Costs no room until then.
QString keepLastWhole(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path)
    return QString();
#else
    const QString name = lastWholeName(path);
    const QByteArray linkName = QFile::encodeName(name);
    ::unlink(linkName.constData());
    if (::link(QFile::encodeName(path).constData(), linkName.constData()) != 0)
        return QString();
    return name;
#endif
}

void dropLastWhole()
{
    State &s = state();
    if (!s.lastWhole.isEmpty())
        QFile::remove(s.lastWhole);
    s.lastWhole.clear();
}

void markCurrent()
{
    State &s = state();
    dropLastWhole();
    s.current = true;
    s.told = false;
    s.reason.clear();
    s.holder.reset();
}

void markFailed(const QString &file, const QString &reason)
{
    State &s = state();
    s.current = false;
    s.file = file;
    s.reason = reason;
    if (!s.holder)
        s.holder = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (!s.told && s.handler) {
        s.told = true;
        s.handler(file, reason);
    }
}

} // namespace

bool SettingsStore::sync(QSettings &settings)
{
    const QString path = settings.fileName();
    const Stamp before = stampOf(path);
    // While the file lags behind, the second name already holds the last
    // whole version.
    if (state().current && before.exists)
        state().lastWhole = keepLastWhole(path);
    settings.sync();
    bool whole = settings.status() == QSettings::NoError;
    if (whole) {
        // Nothing written leaves the file as current as it was.
        whole = stampOf(path) == before ? state().current : holdsWhole(path, keyCount(path));
    }
    if (whole) {
        markCurrent();
        return true;
    }
    QString error;
    if (writeWhole(path, &error)) {
        markCurrent();
        return true;
    }
    markFailed(path, error);
    return false;
}

bool SettingsStore::finish()
{
    if (retry())
        return true;
    // Nothing can be written whole: the file goes back to its last whole
    // version rather than stay cut short. The program will read it anew.
    State &s = state();
    QString error;
    // Where no write replaced the file, both names are the one file, which
    // a rename leaves as it is; the second name then goes here.
    if (!s.lastWhole.isEmpty())
        renameOver(s.lastWhole, s.file, &error);
    markCurrent();
    return false;
}

bool SettingsStore::isCurrent()
{
    return state().current;
}

QString SettingsStore::failure()
{
    return state().reason;
}

bool SettingsStore::retry()
{
    if (state().current)
        return true;
    QSettings settings;
    return sync(settings);
}

void SettingsStore::fileReplaced()
{
    markCurrent();
}

void SettingsStore::setFailureHandler(FailureHandler handler)
{
    State &s = state();
    s.handler = std::move(handler);
    if (!s.current && !s.told && s.handler) {
        s.told = true;
        s.handler(s.file, s.reason);
    }
}

bool SettingsStore::writeWhole(const QString &target, QString *error,
                               const std::function<bool(QString *error)> &beforeReplacing)
{
    const QString settingsFile = QSettings().fileName();
    const QSettings source(settingsFile, QSettings::IniFormat);
    const QStringList keys = source.allKeys();

    // A name of its own beside target, so the rename stays on one disk.
    QTemporaryFile reserved(target + QStringLiteral(".XXXXXX"));
    if (!reserved.open()) {
        *error = reserved.errorString();
        return false;
    }
    const QString temporary = reserved.fileName();
    reserved.close();
    if (QFileInfo::exists(target))
        QFile::setPermissions(temporary, QFile::permissions(target));
    else
        QFile::setPermissions(
            temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    bool written = false;
    {
        QSettings copy(temporary, QSettings::IniFormat);
        copy.clear();
        for (const QString &key : keys)
            copy.setValue(key, source.value(key));
        copy.sync();
        written = copy.status() == QSettings::NoError;
    }
    if (!written || !holdsWhole(temporary, keys.size())) {
        *error = whyCutShort(temporary);
        return false;
    }
    QFile settled(temporary);
    if (!settled.open(QIODevice::ReadOnly) || !settle(settled, settled.size(), error)) {
        if (error->isEmpty())
            *error = settled.errorString();
        return false;
    }
    settled.close();
    if (beforeReplacing && !beforeReplacing(error))
        return false;
    return renameOver(temporary, target, error);
}

bool SettingsStore::writeAll(QFileDevice &out, const char *data, qint64 size, QString *error)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 wrote = out.write(data + done, size - done);
        if (wrote <= 0) {
            *error = out.errorString();
            return false;
        }
        done += wrote;
    }
    return true;
}

bool SettingsStore::settle(QFileDevice &out, qint64 size, QString *error)
{
    if (!out.flush()) {
        *error = out.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    if (::_commit(out.handle()) != 0) {
        *error = qt_error_string(errno);
        return false;
    }
#else
    // A file system that cannot sync at all has handed the bytes over.
    if (::fsync(out.handle()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        *error = qt_error_string(errno);
        return false;
    }
#endif
    if (out.size() != size) {
        *error = QCoreApplication::translate("SettingsStore",
                                             "Only %1 of its %2 bytes reached the disk.")
                     .arg(out.size())
                     .arg(size);
        return false;
    }
    return true;
}
