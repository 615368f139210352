#ifndef AUDIOSETTINGSFIXTURE_H
#define AUDIOSETTINGSFIXTURE_H

#include "support/simulatedkit.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The "audioplayback" settings group as the audio settings tests see it.
namespace AudioSettingsFixture {

inline QString group()
{
    return QStringLiteral("audioplayback");
}

// The sixteen keys in the order the defaults are written.
inline QStringList defaultKeys()
{
    QStringList keys;
    for (int sw = 0; sw < 2; ++sw) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int type = 0; type < 4; ++type)
                keys << QStringLiteral("ch%1sw%2type%3").arg(channel).arg(sw).arg(type);
        }
    }
    return keys;
}

// Every key of the group with its value, kind included.
inline QVariantMap groupValues()
{
    QSettings settings;
    settings.beginGroup(group());
    QVariantMap values;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key));
    return values;
}

// Replaces the group by exactly these keys; an empty map removes it.
inline void writeGroup(const QVariantMap &values)
{
    QSettings settings;
    settings.remove(group());
    settings.beginGroup(group());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
    settings.sync();
}

// Values unlike each other and unlike the defaults, x 100 as the kit keeps
// them: channel B's differ from A's, row ON's from OFF's, and all lie inside
// the grid's range, so a reload keeps them.
inline qint16 seedWord(int channel, int sw, int type)
{
    return qint16((type + 1) * 1000 + sw * 125 - channel * 9000 - 25);
}

inline void seedAudio(SimulatedKit &kit)
{
    for (int channel = 0; channel < 2; ++channel) {
        for (int sw = 0; sw < 2; ++sw) {
            for (int type = 0; type < 4; ++type)
                kit.setAudioWord(channel, sw, type, seedWord(channel, sw, type));
        }
    }
}

} // namespace AudioSettingsFixture

#endif // AUDIOSETTINGSFIXTURE_H
