#include "support/standinaudiodevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

const char StandInKitDeviceName[] = "Speakers (Cypress Digital Audio)";
const char StandInLowerCaseDeviceName[] = "Speakers (cypress digital audio)";

namespace {

bool writeText(const QString &fileName, const QByteArray &text)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

QByteArray standInPcmDefinition(const QString &deviceName)
{
    // ALSA lists a PCM by its own name when it carries a hint; the
    // description only decorates it.
    return "pcm.\"" + deviceName.toUtf8()
        + "\" {\n"
          "    type plug\n"
          "    slave.pcm \"null\"\n"
          "    hint {\n"
          "        show on\n"
          "        description \"Stand-in for the kit's USB audio output\"\n"
          "    }\n"
          "}\n";
}

bool useStandInAudioDevice(KitAudioDevice device)
{
    // Lives until the process ends, which is when ALSA stops needing it.
    static QTemporaryDir home;
    if (!home.isValid())
        return false;
    const QString name = QLatin1String(
        device == KitAudioDevice::Present ? StandInKitDeviceName : StandInLowerCaseDeviceName);
    if (!writeText(QDir(home.path()).filePath(QStringLiteral(".asoundrc")),
                   standInPcmDefinition(name)))
        return false;
    // Without a running PulseAudio server its client would try to start one
    // under this HOME, which would outlive the test.
    const QString pulseConfig = QDir(home.path()).filePath(QStringLiteral("pulse-client.conf"));
    if (!writeText(pulseConfig, "autospawn = no\n"))
        return false;
    qputenv("PULSE_CLIENTCONFIG", pulseConfig.toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    return true;
}
