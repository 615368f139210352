#include "audio/engine.h"
#include "support/standinaudiodevice.h"
#include "support/testmain.h"

#include <QAudioDeviceInfo>

// A process whose only named device differs from the kit's in case: the
// engine keeps the system's default output.
class TestEngineDefaultDevice : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheDefaultDevice();
};

void TestEngineDefaultDevice::keepsTheDefaultDevice()
{
    bool listed = false;
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &device : devices)
        listed = listed || device.deviceName() == QLatin1String(StandInLowerCaseDeviceName);
    // Unless the near match is listed, the comparisons below say nothing about how case is
    // treated.
    QVERIFY2(listed, "the stand-in device is not listed");

    Engine engine;
    const QString defaultName = QAudioDeviceInfo::defaultOutputDevice().deviceName();
    QCOMPARE(engine.outputDevice().deviceName(), defaultName);
    engine.rescanAudioDevices();
    QCOMPARE(engine.outputDevice().deviceName(), defaultName);
}

HPD_TEST_MAIN_PREPARED(TestEngineDefaultDevice, useStandInAudioDevice(KitAudioDevice::Absent))
#include "tst_enginedefaultdevice.moc"
