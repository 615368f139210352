#ifndef PASSDRIVER_H
#define PASSDRIVER_H

// For tests that run whole passes of the start-up loop: the window of the
// pass, and the frame of a driver that lives inside one pass.

#include "shell/mainwindow.h"
#include "support/modalboxcloser.h"
#include "support/testtimeout.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

inline MainWindow *shownMainWindow()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *window = dynamic_cast<MainWindow *>(widget)) {
            if (window->isVisible())
                return window;
        }
    }
    return nullptr;
}

inline QPushButton *buttonOf(QWidget *window, const char *caption)
{
    if (!window)
        return nullptr;
    const auto buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == QLatin1String(caption))
            return button;
    }
    return nullptr;
}

// Built on the pass's application object (from a Qt pre-routine): presses
// sessionButton ("Restore Last Session" unless given) in the session dialog,
// answers the file dialogs with the names queued on boxCloser(), calls
// step() every 10 ms
// while no modal widget is up until stopPolling(), ends the pass with
// timedOutCode when it runs too long, and just before the pass ends hands
// the texts of the message boxes it closed to finished() and deletes itself.
class RestoringPassDriver : public QObject
{
public:
    RestoringPassDriver(int timeoutMs, int timedOutCode,
                        const QString &sessionButton = QStringLiteral("Restore Last Session"))
        : QObject(qApp)
        , closer(this)
    {
        closer.setHandler([this, sessionButton](QWidget *modal) {
            if (!modal->inherits("SettingDialog"))
                return false;
            dialogShown();
            const auto buttons = modal->findChildren<QPushButton *>();
            for (QPushButton *button : buttons) {
                // Queued: "Load File" opens a file dialog, which the closer
                // can only answer once its own poll has returned.
                if (button->text() == sessionButton)
                    QTimer::singleShot(0, button, &QPushButton::click);
            }
            return true;
        });
        connect(&poll, &QTimer::timeout, this, [this] {
            if (!QApplication::activeModalWidget())
                step();
        });
        poll.start(10);
        connect(&watchdog, &QTimer::timeout, this,
                [timedOutCode] { QCoreApplication::exit(timedOutCode); });
        watchdog.start(testTimeout(timeoutMs));
        connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] {
            QStringList boxes;
            for (const ModalBoxCloser::Record &record : closer.records()) {
                if (record.className == QLatin1String("QMessageBox"))
                    boxes.append(record.text);
            }
            finished(boxes);
            delete this;
        });
    }

protected:
    virtual void dialogShown() { }
    virtual void step() = 0;
    virtual void finished(const QStringList &boxes) = 0;
    void stopPolling() { poll.stop(); }
    ModalBoxCloser &boxCloser() { return closer; }

private:
    ModalBoxCloser closer;
    QTimer poll;
    QTimer watchdog;
};

#endif // PASSDRIVER_H
