#ifndef SETTINGSCHECK_H
#define SETTINGSCHECK_H

// A settings file from elsewhere, read by everything that reads it at start-up
// and then written back: shared by the fuzz target and the mutation test.

#include "link/serialcontroller.h"
#include "link/settingsarray.h"
#include "registers/registercontroller.h"
#include "registers/registerwidget.h"
#include "sensing/sensingcontroller.h"
#include "sensing/sensingsettings.h"
#include "sensing/sensingwidget.h"
#include "support/modalboxcloser.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSettings>

// An array whose stated size differs from what it holds, or an empty string
// when every array the program keeps states exactly its entries, as it does
// once the program has written them.
inline QString overstatedArray(QSettings &file)
{
    const auto check = [&file](const QString &name, int maxEntries, const QString &where) {
        const int stated = file.beginReadArray(name);
        file.endArray();
        const int held = SettingsArray::beginRead(file, name, maxEntries);
        file.endArray();
        return stated == held
            ? QString()
            : QStringLiteral("%1%2 states %3, holds %4; ").arg(where, name).arg(stated).arg(held);
    };
    QString problem
        = check(QStringLiteral("channels"), RegisterController::ChannelCount, QString());
    problem += check(SensingSettings::arrayName(), SensingSettings::MaxEntries, QString());
    const int channels = SettingsArray::beginRead(file, QStringLiteral("channels"),
                                                  RegisterController::ChannelCount);
    for (int channel = 0; channel < channels; ++channel) {
        file.setArrayIndex(channel);
        const QString where = QStringLiteral("channel %1 ").arg(channel);
        problem += check(QStringLiteral("registers"), RegisterController::MaxRegisters, where);
        const int registers = SettingsArray::beginRead(file, QStringLiteral("registers"),
                                                       RegisterController::MaxRegisters);
        for (int i = 0; i < registers; ++i) {
            file.setArrayIndex(i);
            problem += check(QStringLiteral("fields"), RegisterController::MaxFields,
                             where + QStringLiteral("register %1 ").arg(i));
        }
        file.endArray();
    }
    file.endArray();
    return problem;
}

// A request the kit could not frame, or an empty string.
inline QString malformedWrite(const QByteArray &request, int count)
{
    static const QByteArray codes("0123456AB79:;<>?!#@");
    const QString shown = QString::fromLatin1(request.toHex());
    if (count != request.size())
        return QStringLiteral("request %1 sent as %2 bytes").arg(shown).arg(count);
    const bool channelDigit = request.size() > 1 && (request.at(1) == '0' || request.at(1) == '1');
    if (request.startsWith('0') && (request.size() != 4 || !channelDigit))
        return QStringLiteral("register write ") + shown;
    if (request.startsWith('2')
        && (request.size() != 5 || !channelDigit || !codes.contains(request.at(2))))
        return QStringLiteral("sensing write ") + shown;
    return QString();
}

// Makes bytes the settings file, builds the register controller, the sensing
// store and both pages on it as the main window does, reads a kit's reply
// into it, sends everything and writes it all back. Returns an empty string
// when every request was one the kit can frame and the file left behind
// opens with every array stating what it holds; else what went wrong.
// Needs a QApplication; the program's organisation and application names
// and the INI format must be set.
inline QString checkSettingsFile(const QByteArray &bytes)
{
    const QString fileName = QSettings().fileName();
    QDir().mkpath(QFileInfo(fileName).path());
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            return QStringLiteral("cannot write %1").arg(fileName);
        // Qt rereads a settings file only when its time or size changed; two
        // inputs of one size within a clock tick must not look the same.
        static QDateTime stamp = QDateTime::currentDateTime().addYears(-1);
        stamp = stamp.addSecs(1);
        file.setFileTime(stamp, QFileDevice::FileModificationTime);
    }

    QString problem;
    const auto watch = [&problem](SerialDispatcher *controller) {
        QObject::connect(controller, &SerialDispatcher::sigSendData,
                         [&problem](QByteArray request, int count, int, ReadType) {
                             problem += malformedWrite(request, count);
                         });
    };

    // No kit: every request is dropped by the link, and the page's refusal
    // box, if any, is closed.
    ModalBoxCloser closer;
    SerialController serial;
    RegisterController registers(&serial);
    SensingController sensing(&serial, nullptr);
    watch(&registers);
    watch(&sensing);
    RegisterWidget registerPage;
    SensingWidget sensingPage(nullptr);
    QObject::connect(&registerPage, &RegisterWidget::sigSendRegister, &registers,
                     &RegisterController::sendRegister);
    QObject::connect(&registerPage, &RegisterWidget::sigRegisterUpdated, &registers,
                     &RegisterController::updateSettings);
    QObject::connect(&sensingPage, &SensingWidget::sigSend, &sensing,
                     &SensingController::sendSettings);

    // A reply from the kit for both channels: a register and two parameters.
    registers.Dispatch(QByteArray("\x00\x5A\xBC", 3), 3, ReadRegister);
    registers.Dispatch(QByteArray("\x01\x21\x23", 3), 3, ReadRegister);
    sensing.Dispatch(QByteArray("\x00\x35\x00\x0C", 4), 4, ReadSensing);
    sensing.Dispatch(QByteArray("\x01\x3E\xFC\x18", 4), 4, ReadSensing);
    registers.updateSettings();
    sensingPage.updateUi();
    registerPage.updateFields(1);
    sensingPage.sendAll();
    registerPage.sendAll();

    QSettings reopened(fileName, QSettings::IniFormat);
    if (reopened.status() != QSettings::NoError)
        problem += QStringLiteral("the file left behind does not open");
    problem += overstatedArray(reopened);
    // Every form lists each entry once, and no more than the file holds.
    const int entries = SensingSettings::beginRead(reopened);
    reopened.endArray();
    const auto combos = sensingPage.findChildren<QComboBox *>();
    for (const QComboBox *combo : combos) {
        if (combo->count() != entries)
            problem += QStringLiteral("a form lists %1 of %2 entries; ")
                           .arg(combo->count())
                           .arg(entries);
    }
    return problem;
}

#endif // SETTINGSCHECK_H
