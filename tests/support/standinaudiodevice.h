#ifndef STANDINAUDIODEVICE_H
#define STANDINAUDIODEVICE_H

#include <QByteArray>
#include <QString>

// The kit's USB audio device, stood in for by an ALSA PCM of the same name
// over ALSA's null plugin: listed by Qt's ALSA back end with 8000-48000 Hz and
// 1-2 channels, and swallowing whatever is played to it (faster than real
// time). ALSA reads its configuration once per process, so this has to run
// before the first audio call, that is before the application object exists.

// The name under which the kit's device is listed.
extern const char StandInKitDeviceName[];
// A name that differs from the kit's only in case, which must not be taken.
extern const char StandInLowerCaseDeviceName[];
// Another output beside the kit's stand-in (Present only): the bare null
// plugin, which also takes sample rates the kit's stand-in refuses, such as
// 1000 Hz.
extern const char StandInAnyRateDeviceName[];

// The .asoundrc lines that define a null PCM listed under this name.
QByteArray standInPcmDefinition(const QString &deviceName);

enum class KitAudioDevice {
    Present, // the kit's stand-in and the output of any rate
    Absent, // only the lower-case name
    // No usable output at all: ALSA reads a configuration of its own instead
    // of the system's, whose one PCM is listed under the kit's name with
    // nothing behind it, so it cannot be opened; PulseAudio finds no server.
    Unopenable,
};

// Points HOME at a temporary folder of the process holding the ALSA
// configuration for the device, and keeps PulseAudio's client from starting
// a daemon. False when the folder or the files could not be made.
bool useStandInAudioDevice(KitAudioDevice device);

#endif // STANDINAUDIODEVICE_H
