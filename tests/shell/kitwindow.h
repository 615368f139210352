#ifndef KITWINDOW_H
#define KITWINDOW_H

// A main window driven by the user's controls against the simulated kit,
// and the bytes the kit should see for the window's whole-configuration
// operations. Shared by the shell tests that run the window end to end.

#include "registers/definitions.h"
#include "registers/register.h"
#include "sensing/sensingchannel.h"
#include "shell/mainwindow.h"
#include "support/modalboxcloser.h"
#include "support/simulatedkit.h"
#include "support/testtimeout.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// The status bar's labels as the user sees them, left to right: save, sync
// and connection label. The window must be shown.
inline QList<QLabel *> statusLabels(MainWindow &window)
{
    QList<QLabel *> labels = window.statusBar()->findChildren<QLabel *>();
    labels.erase(std::remove_if(labels.begin(), labels.end(),
                                [](QLabel *label) { return !label->isVisible(); }),
                 labels.end());
    std::sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
    return labels;
}

inline QStringList statusTexts(MainWindow &window, QStringList *styles = nullptr)
{
    QStringList texts;
    for (QLabel *label : statusLabels(window)) {
        texts.append(label->text());
        if (styles)
            styles->append(label->styleSheet());
    }
    return texts;
}

// A shown main window with handles on its controls, found by what the user
// sees on them when the window is new.
struct KitWindow {
    KitWindow()
        : window(new MainWindow(nullptr))
    {
        window->show();
        load = button("Load from Device");
        send = button("Send to Device");
        sendAndSave = button("Send to Device && Save to EEPROM");
        oscillator = button("Start Oscillator on SDO");
        output = button("Disable All Output");
        sensing = button("Deactivate Sensing");
        power = button("Power Down");
        const auto labels = window->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text() == QLatin1String("Firmware ID: "))
                firmware = label;
            else if (label->text() == QLatin1String("Chip ID: "))
                chip = label;
        }
        // The register page has its own channel box; the oscillator's sits
        // beside the oscillator button.
        const auto combos = window->findChildren<QComboBox *>();
        for (QComboBox *combo : combos) {
            if (combo->parentWidget() == oscillator->parentWidget() && combo->count() == 2
                && combo->itemText(0) == QLatin1String("A"))
                channelSelector = combo;
        }
        const QList<QLabel *> status = statusLabels(*window);
        if (status.size() == 3) {
            saveLabel = status.at(0);
            syncLabel = status.at(1);
            connectionLabel = status.at(2);
        }
        forms = window->findChildren<SensingChannel *>();
        std::sort(forms.begin(), forms.end(), [](SensingChannel *a, SensingChannel *b) {
            return a->selectedEntry() < b->selectedEntry();
        });
    }

    QPushButton *button(const char *caption) const
    {
        const auto buttons = window->findChildren<QPushButton *>();
        for (QPushButton *candidate : buttons) {
            if (candidate->text() == QLatin1String(caption))
                return candidate;
        }
        return nullptr;
    }

    bool complete() const
    {
        return load && send && sendAndSave && oscillator && output && sensing && power && firmware
            && chip && channelSelector && saveLabel && syncLabel && connectionLabel
            && forms.size() == 2;
    }

    // The connection handler has run to its end once the device controls
    // are enabled (they follow it on the same signal).
    bool waitForConnection(int timeoutMs = 4000) const
    {
        return QTest::qWaitFor(
            [this] {
                return load->isEnabled() && connectionLabel->text() == QLatin1String("Connected");
            },
            testTimeout(timeoutMs));
    }

    bool waitForDisconnection(int timeoutMs = 4000) const
    {
        return QTest::qWaitFor(
            [this] {
                return !load->isEnabled()
                    && connectionLabel->text() == QLatin1String("Not Connected");
            },
            testTimeout(timeoutMs));
    }

    // Presses a button as the user does; the handler has run when it returns.
    static void press(QPushButton *target) { QTest::mouseClick(target, Qt::LeftButton); }

    QString sync() const { return syncLabel->text(); }
    QString saved() const { return saveLabel->text(); }
    QString connection() const { return connectionLabel->text(); }

    std::unique_ptr<MainWindow> window;
    QPushButton *load = nullptr;
    QPushButton *send = nullptr;
    QPushButton *sendAndSave = nullptr;
    QPushButton *oscillator = nullptr;
    QPushButton *output = nullptr;
    QPushButton *sensing = nullptr;
    QPushButton *power = nullptr;
    QComboBox *channelSelector = nullptr;
    QLabel *firmware = nullptr;
    QLabel *chip = nullptr;
    QLabel *saveLabel = nullptr;
    QLabel *syncLabel = nullptr;
    QLabel *connectionLabel = nullptr;
    QList<SensingChannel *> forms; // channel A's, then B's
};

// Runs the application's event loop until done() holds outside any modal
// box, the program ends the loop itself, or the time is up. Returns the
// program's exit code, Done or TimedOut. The program's own QCoreApplication::
// exit() calls then end this loop, as they end main's.
enum LoopEnd { Done = 1000, TimedOut = 1001 };
inline int runEventLoopUntil(const std::function<bool()> &done, int timeoutMs)
{
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&done] {
        if (!QApplication::activeModalWidget() && done())
            QCoreApplication::exit(Done);
    });
    check.start(10);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(TimedOut); });
    watchdog.start(testTimeout(timeoutMs));
    return QCoreApplication::exec();
}

inline QList<ModalBoxCloser::Record> messageBoxes(const ModalBoxCloser &closer)
{
    return closer.messageBoxes();
}

// The one form every box of the device link and of the identity checks has.
inline bool isPlainWarning(const ModalBoxCloser::Record &box)
{
    return box.icon == QMessageBox::Warning && !box.hasParent && box.title.isEmpty()
        && box.buttons == QStringList({ QStringLiteral("OK") });
}

// --- the bytes on the wire ---

// The sensing parameter codes in the order each channel's parameters go out.
constexpr char SensingSendCodes[] = "0123456AB79:;<>?!#@";

inline QByteArray wordBytes(quint16 word)
{
    QByteArray bytes;
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
    return bytes;
}

inline QByteArray sensingCommand(int channel, char code, quint16 word)
{
    return QByteArray("2") + QByteArray::number(channel) + code + wordBytes(word);
}

inline QList<QByteArray> sensingCommands(const SimulatedKit &kit, int channel)
{
    QList<QByteArray> commands;
    for (const char *code = SensingSendCodes; *code; ++code)
        commands.append(sensingCommand(channel, *code, kit.sensingWord(channel, *code)));
    return commands;
}

// The output-range values for audio playback as the kit holds them, in the
// order of the settings file's keys, which sorts them as the kit's map does.
inline QList<QByteArray> audioCommands(const SimulatedKit &kit)
{
    QList<QByteArray> commands;
    const QMap<QByteArray, qint16> audio = kit.audio();
    for (auto it = audio.cbegin(); it != audio.cend(); ++it) {
        const QByteArray &key = it.key();
        commands.append(QByteArray("6") + key.at(2) + key.at(5) + key.at(10)
                        + wordBytes(quint16(it.value())));
    }
    return commands;
}

// What Send to Device && Save to EEPROM adds after the send: sensing off,
// each channel's sensing parameters, the audio output range and each
// channel's registers saved, sensing on.
inline QList<QByteArray> eepromSaveRequests()
{
    return { "D0", "30", "31", "7", "10", "11", "D1" };
}

// The registers the page writes, in its row order: the visible editable
// ones of the map.
inline QList<int> writtenRegisterAddresses(const QList<Register> &map)
{
    QList<int> addresses;
    for (const Register &reg : map) {
        if (reg.editable && !reg.hidden)
            addresses.append(reg.address);
    }
    return addresses;
}

inline QList<QByteArray> registerWrites(const SimulatedKit &kit, int channel,
                                        const QList<Register> &map)
{
    QList<QByteArray> writes;
    for (int address : writtenRegisterAddresses(map)) {
        const quint16 word = quint16((address << 12) | kit.registerWord(channel, address));
        writes.append(QByteArray("0") + QByteArray::number(channel) + wordBytes(word));
    }
    return writes;
}

// --- the settings file ---

inline QVariantMap settingsSnapshot()
{
    const QSettings settings;
    QVariantMap values;
    const auto keys = settings.allKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key));
    return values;
}

// Read back from the disk, as the next start of the program would.
inline bool settingsFileParses(QVariantMap *values)
{
    QSettings file(QSettings().fileName(), QSettings::IniFormat);
    values->clear();
    const auto keys = file.allKeys();
    for (const QString &key : keys)
        values->insert(key, file.value(key));
    return file.status() == QSettings::NoError;
}

inline QStringList missingKeys(const QVariantMap &before, const QVariantMap &after)
{
    QStringList missing;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            missing.append(it.key());
    }
    return missing;
}

#endif // KITWINDOW_H
