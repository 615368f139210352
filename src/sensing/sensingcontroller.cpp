/*
 * Translates between the "sensing" settings array and the kit's serial commands. Sending takes the
 * texts passed in, not the settings, and emits a separate command for each parameter. Reading goes
 * the other way: readSettings emits one request, Dispatch runs during that emit and stores the
 * records one parameter at a time, and the update signal follows. The constructor fills an empty
 * array first, because Dispatch can only change entries that already exist.
 */
#include "sensing/sensingcontroller.h"

#include "link/settingsstore.h"
#include "link/valuecodec.h"
#include "registers/definitions.h"
#include "sensing/sensingsettings.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace {

const char CommandSetSensingParameter = '2';
const char CommandSaveSensing = '3';
const char CommandReadSensing = '5';
const char CommandEnableSensing = 'D';
const int SensingRecordSize = 4;

// A preset's values in storage order, floats as floats and the whole numbers
// as unsigned integers, the kinds the settings file keeps them in.
QVariantList presetValues(const SensingPreset &preset)
{
    // The position is what ties a value to its key: initDefaultSettings pairs item i with
    // PARAMETER_KEYS[i]. Here the low threshold comes before the high one, the reverse of the send
    // order, so the two lists can't be swapped for each other.
    return {
        QVariant(preset.low_amp_multiplicator),
        QVariant(preset.high_amp_press),
        QVariant(preset.high_amp_release),
        QVariant(uint(preset.low_freq_feedback)),
        QVariant(uint(preset.high_freq_feedback)),
        QVariant(uint(preset.low_sens_press_thresh)),
        QVariant(uint(preset.high_sens_press_thresh)),
        QVariant(uint(preset.low_sens_release_thresh)),
        QVariant(uint(preset.high_sens_release_thresh)),
        QVariant(uint(preset.nb_prd_click)),
        QVariant(uint(preset.nb_prd_long)),
        QVariant(preset.off_amplitude),
        QVariant(preset.off_offset),
        QVariant(preset.off_vmax),
        QVariant(preset.off_vmin),
        QVariant(preset.on_amplitude),
        QVariant(preset.on_offset),
        QVariant(preset.on_vmax),
        QVariant(preset.on_vmin),
    };
}

} // namespace

SensingController::SensingController(SerialController *serial, QObject *parent)
    : SerialDispatcher(serial, parent)
{
    initDefaultSettings();
}

SensingController::~SensingController() = default;

void SensingController::initDefaultSettings()
{
    QSettings settings;
    // An array that exists is the user's, however few entries it holds.
    if (SensingSettings::entryCount(settings) > 0)
        return;

    // The index runs on through both loops. The custom entries take 0 and 1, the ones a read from
    // the kit overwrites, so the first preset lands at 2.
    int index = 0;
    settings.beginWriteArray(SensingSettings::arrayName());
    for (; index < 2; ++index) {
        settings.setArrayIndex(index);
        settings.setValue(QStringLiteral("editable"), true);
        settings.setValue(QStringLiteral("name"), QStringLiteral("Custom %1").arg(index));
        for (const SensingSettings::ParameterKey &key : SensingSettings::PARAMETER_KEYS)
            settings.setValue(QLatin1String(key.name), 0);
    }
    for (const SensingPreset &preset : ACTUATOR_PRESETS) {
        settings.setArrayIndex(index++);
        settings.setValue(QStringLiteral("editable"), preset.editable);
        settings.setValue(QStringLiteral("name"), preset.name);
        const QVariantList values = presetValues(preset);
        for (int i = 0; i < SensingSettings::ParameterCount; ++i)
            settings.setValue(QLatin1String(SensingSettings::PARAMETER_KEYS[i].name), values.at(i));
    }
    // No size was given to beginWriteArray, so Qt stores it here as the highest index plus one.
    // The sync has to come after this.
    settings.endArray();
    SettingsStore::sync(settings);
}

void SensingController::sendSettings(QString channel, QString low_amp_multiplicator,
                                     QString high_amp_press, QString high_amp_release,
                                     QString low_freq_feedback, QString high_freq_feedback,
                                     QString high_sens_press_thresh, QString low_sens_press_thresh,
                                     QString high_sens_release_thresh,
                                     QString low_sens_release_thresh, QString nb_prd_click,
                                     QString nb_prd_long, QString off_amplitude, QString off_offset,
                                     QString off_vmax, QString off_vmin, QString on_amplitude,
                                     QString on_offset, QString on_vmax, QString on_vmin)
{
    // Send order, matching SENSING_PARAMETER_CODES row for row.
    const QStringList values = {
        low_amp_multiplicator,
        high_amp_press,
        high_amp_release,
        low_freq_feedback,
        high_freq_feedback,
        high_sens_press_thresh,
        low_sens_press_thresh,
        high_sens_release_thresh,
        low_sens_release_thresh,
        nb_prd_click,
        nb_prd_long,
        off_amplitude,
        off_offset,
        off_vmax,
        off_vmin,
        on_amplitude,
        on_offset,
        on_vmax,
        on_vmin,
    };

    // The part shared by all commands. With channel "1", low_freq_feedback goes out as '2', '1',
    // '3' and then its encoded value.
    QByteArray head(1, CommandSetSensingParameter);
    head += channel.toUtf8();
    for (int i = 0; i < SensingSettings::ParameterCount; ++i) {
        const SensingParameterCode &parameter = SENSING_PARAMETER_CODES[i];
        QByteArray command = head;
        command += parameter.code;
        if (SensingSettings::kindOf(QLatin1String(parameter.key))
            == SensingSettings::ValueKind::Decimal) {
            // Text that is not a number becomes 0 and is still sent.
            command += floatToBytes(values.at(i).toFloat());
        } else {
            // The mask keeps the low 16 bits, so "65537" is sent as 1 and "-1" as 65535. Text that
            // is not a whole number, such as "12.5", gives 0.
            command += uint16ToBytes(quint16(values.at(i).toInt(nullptr, 10) & 0xFFFF));
        }
        emit sigSendData(command, command.size(), 0, ReadNone);
    }
}

void SensingController::readSettings()
{
    emit sigSendData(QByteArray(1, CommandReadSensing), 1, SensingRecordSize, ReadSensing);
    // Every record has been stored by now: the exchange ran inside the emit.
    emit sigUpdateUi();
}

void SensingController::Dispatch(QByteArray data, int count, ReadType type)
{
    Q_UNUSED(count)
    if (type != ReadSensing)
        return;

    // A record is channel byte, code, value high, value low. The serial link
    // hands over whole records; a short piece, the end of a reply that stops
    // inside a record, is handled as a record by itself.
    const int channel = data.isEmpty() ? 0 : int(qint8(data.at(0)));
    // The channel is a raw byte, not an ASCII digit, and serves directly as the entry index. The
    // bytes 1, '3', 0x01, 0x2C store 300 as low_freq_feedback of entry 1. A byte of 0xFF becomes
    // -1, which matches no entry, and empty data stops at the size check in the writer.
    SensingSettings::writeEntry(channel, [&data](QSettings &settings) {
        if (data.size() < 2)
            return;
        const SensingParameterCode *parameter = SensingSettings::findCode(data.at(1));
        if (!parameter)
            return;
        const QByteArray value = data.mid(2, 2);
        const QString key = QLatin1String(parameter->key);
        if (SensingSettings::kindOf(key) == SensingSettings::ValueKind::Decimal)
            settings.setValue(key, QVariant(bytesToFloat(value)));
        else
            settings.setValue(key, QVariant(int(bytesToUInt16(value))));
    });
}

void SensingController::saveSettings()
{
    // Saving takes one command per channel, and here the channel is an ASCII digit: "30", then
    // "31".
    for (const char channel : { '0', '1' }) {
        QByteArray command(1, CommandSaveSensing);
        command += channel;
        emit sigSendData(command, command.size(), 0, ReadNone);
    }
}

void SensingController::enableSensing(int enable)
{
    QByteArray command(1, CommandEnableSensing);
    // The number is written in base 2, so 0 and 1 give one digit, while 2 would give "10" and
    // lengthen the command.
    command += QByteArray::number(enable, 2);
    emit sigSendData(command, command.size(), 0, ReadNone);
}
