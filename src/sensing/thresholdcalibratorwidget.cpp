/*
 * Runs a timed measurement: the button starts a countdown and asks for sensing and calibration,
 * and the last tick asks for the result. The owner connects these signals and hands the value back
 * through setMaxThreshold, which replaces the countdown text.
 */
#include "sensing/thresholdcalibratorwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const int CountdownSeconds = 6;
const int TickIntervalMs = 1000;

} // namespace

ThresholdCalibratorWidget::ThresholdCalibratorWidget(QWidget *parent)
    : QWidget(parent)
    , pageLayout(new QHBoxLayout)
    , columnLayout(new QVBoxLayout)
    , measureButton(new QPushButton(QStringLiteral("Measure")))
    , messageLabel(new QLabel(
          QStringLiteral("Press button to start measuring. Then press on channel A piezo.")))
    , timer(new QTimer(this))
{
    measureButton->setFixedWidth(150);
    columnLayout->addWidget(measureButton);
    columnLayout->addWidget(messageLabel);
    columnLayout->addStretch();
    pageLayout->addLayout(columnLayout);
    pageLayout->addStretch();
    setLayout(pageLayout);

    connect(measureButton, &QPushButton::released, this, &ThresholdCalibratorWidget::calibrate);
    connect(timer, &QTimer::timeout, this, &ThresholdCalibratorWidget::timerTimeout);
    timer->setInterval(TickIntervalMs);
}

ThresholdCalibratorWidget::~ThresholdCalibratorWidget() = default;

void ThresholdCalibratorWidget::setMaxThreshold(int max_thresh)
{
    messageLabel->setText(QStringLiteral("The measured value is ") + QString::number(max_thresh));
}

void ThresholdCalibratorWidget::setEnabled(bool enabled)
{
    measureButton->setEnabled(enabled);
    // The count left over needs no reset, since calibrate sets it again before starting the timer.
    timer->stop();
    messageLabel->setText(
        QStringLiteral("1. Press button to measure.\n2. Then press the piezo on channel A."));
}

void ThresholdCalibratorWidget::calibrate()
{
    // Pressing the button during a countdown starts over from 6, because start() also restarts a
    // running timer.
    secondsLeft = CountdownSeconds;
    timer->start();
    showSecondsLeft();
    emit sigEnableSensing();
    emit sigCalibrateThreshold();
}

void ThresholdCalibratorWidget::timerTimeout()
{
    // calibrate has already shown 6, so the ticks show 5 down to 0 and the fetch comes about six
    // seconds after the press.
    --secondsLeft;
    showSecondsLeft();
    if (secondsLeft <= 0) {
        // Stopped before the fetch so that no further tick can count below zero or request the
        // result again.
        timer->stop();
        // The fetch blocks inside this tick until the kit's reply is shown.
        emit sigGetMaxThreshold();
    }
}

void ThresholdCalibratorWidget::showSecondsLeft()
{
    messageLabel->setText(QStringLiteral("You have ") + QString::number(secondsLeft)
                          + QStringLiteral(" seconds left to press the piezo"));
}
