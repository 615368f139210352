#include "audio/audiosettingscontroller.h"

#include "link/settingsstore.h"
#include "link/valuecodec.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

const char CommandSetAudioSetting = '6';
const char CommandSaveAudioSettings = '7';
const char CommandReadAudioSettings = '8';
const int AudioSettingRecordSize = 13;
const int KeyLength = 11;

QString groupName()
{
    return QStringLiteral("audioplayback");
}

// Where a key "ch<c>sw<s>type<t>" carries its channel, row and type digits,
// the three characters a '6' request sends.
const int KeyDigitPositions[] = { 2, 5, 10 };

// The request for one stored key, or an empty array when the key cannot make
// a 6-byte request: it is too short to have all three digits, or one of them
// would take more than one byte on the wire, and the kit would read the
// surplus as further commands.
QByteArray setRequest(const QString &key, const QVariant &value)
{
    if (key.size() < KeyLength)
        return QByteArray();
    QByteArray request(1, CommandSetAudioSetting);
    for (int position : KeyDigitPositions) {
        // Only ASCII is one byte in UTF-8. Checked on the character itself:
        // half of a surrogate pair would come out of the encoder as a single
        // '?' and pass for a digit.
        const ushort code = key.at(position).unicode();
        if (code > 0x7F)
            return QByteArray();
        request += char(code);
    }
    request += floatToBytes(value.toFloat());
    return request;
}

} // namespace

AudioSettingsController::AudioSettingsController(SerialController *serial, QObject *parent)
    : SerialDispatcher(serial, parent)
{ }

AudioSettingsController::~AudioSettingsController() = default;

void AudioSettingsController::Dispatch(QByteArray data, int count, ReadType type)
{
    Q_UNUSED(count)
    if (type != ReadAudioSettings)
        return;

    // The key is the record's text up to its first zero byte. A record with
    // no text has no key to store under, and neither has one of nothing but
    // '/', which the settings file takes as group separators only. A short
    // piece is handled as a record by itself, like every other reply piece.
    const int end = data.indexOf('\0');
    const QString key = QString::fromLatin1(data.left(end < 0 ? data.size() : end)).left(KeyLength);
    if (key.count(QLatin1Char('/')) == key.size())
        return;

    QSettings settings;
    settings.beginGroup(groupName());
    settings.setValue(key, bytesToFloat(data.mid(KeyLength, 2)));
    settings.endGroup();
    SettingsStore::sync(settings);
    emit sigUpdateUi();
}

void AudioSettingsController::save()
{
    emit sigSendData(QByteArray(1, CommandSaveAudioSettings), 1, 0, ReadNone);
}

void AudioSettingsController::read()
{
    // Every record is stored, and the grid reloaded, before the emit returns.
    emit sigSendData(QByteArray(1, CommandReadAudioSettings), 1, AudioSettingRecordSize,
                     ReadAudioSettings);
}

void AudioSettingsController::send()
{
    QSettings settings;
    settings.beginGroup(groupName());
    // Every key goes out, also one the kit once reported that the grid does
    // not show.
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        const QByteArray request = setRequest(key, settings.value(key));
        if (!request.isEmpty())
            emit sigSendData(request, request.size(), 0, ReadNone);
    }
    settings.endGroup();
}
