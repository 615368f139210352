#ifndef SERIALDISPATCHER_H
#define SERIALDISPATCHER_H

#include <QByteArray>
#include <QObject>

class SerialController;

// The kind of reply record a request expects. Deliberately not a Qt meta-type:
// every connection carrying it must stay a direct call on the GUI thread.
enum ReadType {
    ReadNone = 0,
    ReadRegister = 1,
    ReadSensing = 2,
    ReadAudioSettings = 3,
    ReadFirmwareId = 4,
    ReadChipId = 5,
    ReadThreshold = 6,
    ReadActivatedChannels = 7,
};

// Base of every device controller: ties it to the one serial controller so
// that its requests go out through sendData and every reply piece comes back
// through Dispatch.
class SerialDispatcher : public QObject
{
    Q_OBJECT

public:
    SerialDispatcher(SerialController *serial, QObject *parent);
    ~SerialDispatcher() override;

signals:
    void sigSendData(QByteArray data, int count, int read_data_count, ReadType read_type);

public slots:
    virtual void Dispatch(QByteArray data, int count, ReadType type) = 0;
};

#endif // SERIALDISPATCHER_H
