#ifndef TONEGENERATORDIALOG_H
#define TONEGENERATORDIALOG_H

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;

// Asks for a fixed tone or a frequency sweep, and an amplitude. The values
// persist from one showing to the next.
class ToneGeneratorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ToneGeneratorDialog(QWidget *parent = nullptr);
    ~ToneGeneratorDialog() override;

    bool isFrequencySweepEnabled() const;
    double frequency() const;
    double amplitude() const;

public slots:
    void frequencySweepEnabled(bool enabled);

private:
    QCheckBox *m_frequencySweepCheckBox;
    QWidget *m_toneWidget;
    QWidget *m_frequencyWidget;
    QSlider *m_frequencySlider;
    QSpinBox *m_frequencySpinBox;
    QDoubleSpinBox *m_amplitudeSpinBox;
};

#endif // TONEGENERATORDIALOG_H
