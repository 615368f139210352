#ifndef THRESHOLDCALIBRATORWIDGET_H
#define THRESHOLDCALIBRATORWIDGET_H

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The "Force Measurement" page: "Measure" starts a six-second countdown in
// which the user presses channel A's piezo; then the kit's result is fetched.
class ThresholdCalibratorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ThresholdCalibratorWidget(QWidget *parent);
    ~ThresholdCalibratorWidget() override;

signals:
    void sigCalibrateThreshold();
    void sigGetMaxThreshold();
    void sigEnableSensing();

public slots:
    void setMaxThreshold(int max_thresh);
    // Hides QWidget::setEnabled: switches only the button, and cancels a
    // running countdown without fetching.
    void setEnabled(bool enabled);
    void calibrate();
    void timerTimeout();

private:
    void showSecondsLeft();

    QHBoxLayout *pageLayout;
    QVBoxLayout *columnLayout;
    QPushButton *measureButton;
    QLabel *messageLabel;
    QTimer *timer;
    int secondsLeft = 0;
};

#endif // THRESHOLDCALIBRATORWIDGET_H
