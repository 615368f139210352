#ifndef SENSINGCHANNEL_H
#define SENSINGCHANNEL_H

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractSpinBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// One channel's form: picks an entry of the "sensing" settings array and
// shows its nineteen parameters. The form holds no values of its own; every
// change of a box goes straight into the selected entry.
class SensingChannel : public QWidget
{
    Q_OBJECT

public:
    SensingChannel(int channel, QWidget *parent);
    ~SensingChannel() override;

    // The entry the form shows: its index in the "sensing" array.
    int selectedEntry() const;

signals:
    // The channel as decimal text, then the parameters in send order.
    void sigSend(QString channel, QString low_amp_multiplicator, QString high_amp_press,
                 QString high_amp_release, QString low_freq_feedback, QString high_freq_feedback,
                 QString high_sens_press_thresh, QString low_sens_press_thresh,
                 QString high_sens_release_thresh, QString low_sens_release_thresh,
                 QString nb_prd_click, QString nb_prd_long, QString off_amplitude,
                 QString off_offset, QString off_vmax, QString off_vmin, QString on_amplitude,
                 QString on_offset, QString on_vmax, QString on_vmin);
    // An edit of this form has been written to the settings file.
    void someValueChanged();

public slots:
    // Shows entry setting_index; a negative index means the selected one.
    void updateFields(int setting_index);
    // Emits sigSend with the selected entry's stored texts; nothing when no
    // entry is selected or the entry stores none of the parameters.
    void send();
    // Stores the value of the box that changed; the text is not used.
    void updateQSettings(QString text);

private:
    struct ParameterBox {
        QString key;
        QAbstractSpinBox *box;
    };

    QAbstractSpinBox *addParameterRow(const QString &label, const char *key, double minimum,
                                      double maximum, double step);
    QAbstractSpinBox *boxOf(const QString &key) const;

    QComboBox *config;
    int channel;
    QHBoxLayout *horizontalLayout;
    QVBoxLayout *verticalLayout;
    QFormLayout *formLayout;
    QLabel *configLabel;
    QLabel *channelLabel;
    // In send order, each box named after its key.
    QList<ParameterBox> boxes;
};

#endif // SENSINGCHANNEL_H
