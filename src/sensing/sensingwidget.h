#ifndef SENSINGWIDGET_H
#define SENSINGWIDGET_H

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class SensingChannel;

// The "Sensing Config" page: channel A's form beside channel B's. Never
// disabled; while the kit is absent, edits still go to the settings file.
class SensingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SensingWidget(QWidget *parent);
    ~SensingWidget() override;

    // Sends each form's selected entry, channel A first; a form without one
    // sends nothing.
    void sendAll();

signals:
    // The channel as decimal text, then the parameters in send order.
    void sigSend(QString channel, QString low_amp_multiplicator, QString high_amp_press,
                 QString high_amp_release, QString low_freq_feedback, QString high_freq_feedback,
                 QString high_sens_press_thresh, QString low_sens_press_thresh,
                 QString high_sens_release_thresh, QString low_sens_release_thresh,
                 QString nb_prd_click, QString nb_prd_long, QString off_amplitude,
                 QString off_offset, QString off_vmax, QString off_vmin, QString on_amplitude,
                 QString on_offset, QString on_vmax, QString on_vmin);
    // A form has written an edit into the settings file.
    void sigValueChanged();

public slots:
    // After a read from the kit: channel A shows entry 0 and B entry 1, the
    // entries the kit's report fills.
    void updateUi();
    // Reloads every other form that shows the entry the sending form edited.
    void updateOtherChannel();

private:
    QHBoxLayout *layout;
    // Index is the channel number: 0 A, 1 B.
    QList<SensingChannel *> channels;
};

#endif // SENSINGWIDGET_H
