#ifndef AUDIOSETTINGSCONTROLLER_H
#define AUDIOSETTINGSCONTROLLER_H

#include "link/serialdispatcher.h"

// The kit's output range for audio playback: sends every value of the
// "audioplayback" settings group, reads the kit's values into it and has the
// kit keep them. The settings group is the only store; the grid reloads from
// it after every record read.
class AudioSettingsController : public SerialDispatcher
{
    Q_OBJECT

public:
    AudioSettingsController(SerialController *serial, QObject *parent);
    ~AudioSettingsController() override;

signals:
    // One record from the kit has been stored.
    void sigUpdateUi();

public slots:
    void Dispatch(QByteArray data, int count, ReadType type) override;
    void save();
    void read();
    void send();
};

#endif // AUDIOSETTINGSCONTROLLER_H
