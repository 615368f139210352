#ifndef THRESHOLDCALIBRATORCONTROLLER_H
#define THRESHOLDCALIBRATORCONTROLLER_H

#include "link/serialdispatcher.h"

// Starts a force measurement on the kit and fetches its result, scaled to
// three quarters of what the kit reports.
class ThresholdCalibratorController : public SerialDispatcher
{
    Q_OBJECT

public:
    ThresholdCalibratorController(SerialController *serial, QObject *parent);
    ~ThresholdCalibratorController() override;

    void Dispatch(QByteArray data, int count, ReadType type) override;

signals:
    void sigSetMaxThreshold(int max_thresh);

public slots:
    // Starts a measurement ('A').
    void setMaxThreshold();
    // Fetches the measured maximum ('B'); the result arrives through Dispatch
    // before this returns.
    void getMaxThreshold();
};

#endif // THRESHOLDCALIBRATORCONTROLLER_H
