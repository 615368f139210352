#include "support/standinaudiodevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

const char StandInKitDeviceName[] = "Speakers (Cypress Digital Audio)";
const char StandInLowerCaseDeviceName[] = "Speakers (cypress digital audio)";
const char StandInAnyRateDeviceName[] = "Stand-in output of any rate";

namespace {

bool writeText(const QString &fileName, const QByteArray &text)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// ALSA lists a PCM by its own name when it carries a hint; the description
// only decorates it.
QByteArray hintedPcm(const QString &deviceName, const QByteArray &body)
{
    return "pcm.\"" + deviceName.toUtf8() + "\" {\n" + body
        + "    hint {\n"
          "        show on\n"
          "        description \"Stand-in for the kit's USB audio output\"\n"
          "    }\n"
          "}\n";
}

// Lives until the process ends, which is when ALSA stops needing it.
QTemporaryDir &audioHome()
{
    static QTemporaryDir home;
    return home;
}

// Writes the ALSA configuration into the temporary HOME, where ALSA reads
// it beside the system's (asoundrc) or instead of it (private), and keeps
// PulseAudio's client away: without a running server it would try to start
// one under this HOME, which would outlive the test.
bool useAudioHome(const QByteArray &alsaConfig, bool replaceSystemConfig)
{
    const QTemporaryDir &home = audioHome();
    if (!home.isValid())
        return false;
    const QDir dir(home.path());
    const QString alsaFile
        = dir.filePath(QLatin1String(replaceSystemConfig ? "alsa.conf" : ".asoundrc"));
    const QString pulseConfig = dir.filePath(QStringLiteral("pulse-client.conf"));
    if (!writeText(alsaFile, alsaConfig) || !writeText(pulseConfig, "autospawn = no\n"))
        return false;
    if (replaceSystemConfig) {
        qputenv("ALSA_CONFIG_PATH", alsaFile.toLocal8Bit());
        // A server of the user's session would offer its sinks.
        qputenv("PULSE_SERVER",
                ("unix:" + dir.filePath(QStringLiteral("no-server"))).toLocal8Bit());
    }
    qputenv("PULSE_CLIENTCONFIG", pulseConfig.toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    return true;
}

} // namespace

QByteArray standInPcmDefinition(const QString &deviceName)
{
    return hintedPcm(deviceName,
                     "    type plug\n"
                     "    slave.pcm \"null\"\n");
}

bool useStandInAudioDevice(KitAudioDevice device)
{
    if (device == KitAudioDevice::Unopenable) {
        return useAudioHome(hintedPcm(QLatin1String(StandInKitDeviceName),
                                      "    type plug\n"
                                      "    slave.pcm \"nowhere\"\n"),
                            true);
    }
    if (device == KitAudioDevice::Absent)
        return useAudioHome(standInPcmDefinition(QLatin1String(StandInLowerCaseDeviceName)), false);
    // Without the plug layer the null plugin takes rates the kit's stand-in
    // refuses.
    return useAudioHome(standInPcmDefinition(QLatin1String(StandInKitDeviceName))
                            + hintedPcm(QLatin1String(StandInAnyRateDeviceName), "    type null\n"),
                        false);
}
