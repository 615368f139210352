#include "link/serialdispatcher.h"

#include "link/serialcontroller.h"

SerialDispatcher::SerialDispatcher(SerialController *serial, QObject *parent)
    : QObject(parent)
{
    connect(this, &SerialDispatcher::sigSendData, serial, &SerialController::sendData);
    // Through the virtual slot, so the subclass's override receives the pieces.
    connect(serial, &SerialController::sigDataRead, this, &SerialDispatcher::Dispatch);
}

SerialDispatcher::~SerialDispatcher() = default;
