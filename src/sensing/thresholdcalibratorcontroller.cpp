#include "sensing/thresholdcalibratorcontroller.h"

#include <cmath>

namespace {

const char CommandCalibrateThreshold = 'A';
const char CommandGetMaxThreshold = 'B';
const int ThresholdRecordSize = 3;

} // namespace

ThresholdCalibratorController::ThresholdCalibratorController(SerialController *serial,
                                                             QObject *parent)
    : SerialDispatcher(serial, parent)
{ }

ThresholdCalibratorController::~ThresholdCalibratorController() = default;

void ThresholdCalibratorController::setMaxThreshold()
{
    emit sigSendData(QByteArray(1, CommandCalibrateThreshold), 1, 0, ReadNone);
}

void ThresholdCalibratorController::getMaxThreshold()
{
    emit sigSendData(QByteArray(1, CommandGetMaxThreshold), 1, ThresholdRecordSize, ReadThreshold);
}

void ThresholdCalibratorController::Dispatch(QByteArray data, int count, ReadType type)
{
    Q_UNUSED(count)
    if (type != ReadThreshold)
        return;
    // The kit answers in ASCII decimal; the text ends at a NUL, and anything
    // that is not a number reads as 0. Each piece stands by itself.
    const int measured = data.toInt(nullptr, 10);
    // Halves away from zero: -1.5 is -2, not the -1 of qRound.
    emit sigSetMaxThreshold(int(std::lround(float(measured) * 0.75f)));
}
