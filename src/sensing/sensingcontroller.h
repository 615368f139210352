#ifndef SENSINGCONTROLLER_H
#define SENSINGCONTROLLER_H

#include "link/serialdispatcher.h"

#include <QString>

// The kit's sensing mode: sends one channel's parameters, reads both
// channels' parameters into entries 0 and 1 of the "sensing" settings array,
// has the kit keep them and switches sensing on and off. The settings file is
// the only store; the controller keeps nothing between calls.
class SensingController : public SerialDispatcher
{
    Q_OBJECT

public:
    SensingController(SerialController *serial, QObject *parent);
    ~SensingController() override;

signals:
    // The read request is over; the page reloads from the settings.
    void sigUpdateUi();

public slots:
    // The channel as decimal text, then the parameters in send order.
    void sendSettings(QString channel, QString low_amp_multiplicator, QString high_amp_press,
                      QString high_amp_release, QString low_freq_feedback,
                      QString high_freq_feedback, QString high_sens_press_thresh,
                      QString low_sens_press_thresh, QString high_sens_release_thresh,
                      QString low_sens_release_thresh, QString nb_prd_click, QString nb_prd_long,
                      QString off_amplitude, QString off_offset, QString off_vmax, QString off_vmin,
                      QString on_amplitude, QString on_offset, QString on_vmax, QString on_vmin);
    void readSettings();
    void Dispatch(QByteArray data, int count, ReadType type) override;
    void saveSettings();
    void enableSensing(int enable);

private:
    // Writes the two custom entries and the actuator presets when the
    // settings have no "sensing" array yet.
    void initDefaultSettings();
};

#endif // SENSINGCONTROLLER_H
