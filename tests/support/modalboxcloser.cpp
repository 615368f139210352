/*
 * A repeating timer looks for the active modal widget, records what it shows and then answers it,
 * first through the optional handler and otherwise by a default for its kind. The timer also fires
 * inside the nested event loop of a blocking dialog, which is how a box opened in the middle of a
 * test's call gets closed. Queued captions and file names are used up one per box or file dialog,
 * so they must be queued before the dialog appears. The pointer to the last handled widget keeps
 * one showing from being recorded twice.
 */
#include "modalboxcloser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

ModalBoxCloser::ModalBoxCloser(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalBoxCloser::poll);
    m_timer.start();
}

ModalBoxCloser::~ModalBoxCloser() = default;

void ModalBoxCloser::queueFileName(const QString &fileName)
{
    m_fileNames.append(fileName);
}

void ModalBoxCloser::queueButton(const QString &caption)
{
    m_buttons.append(caption);
}

void ModalBoxCloser::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

QList<ModalBoxCloser::Record> ModalBoxCloser::messageBoxes() const
{
    QList<Record> boxes;
    for (const Record &record : m_records) {
        if (record.className == QLatin1String("QMessageBox"))
            boxes.append(record);
    }
    return boxes;
}

bool ModalBoxCloser::waitForCount(int n, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // qWait() runs the event loop, without which the timer could not fire and the count would
    // never grow.
    while (m_records.size() < n && elapsed.elapsed() < timeoutMs)
        QTest::qWait(5);
    return m_records.size() >= n;
}

ModalBoxCloser::Record ModalBoxCloser::describe(QWidget *modal)
{
    Record record;
    record.className = QString::fromLatin1(modal->metaObject()->className());
    record.title = modal->windowTitle();
    record.hasParent = modal->parentWidget() != nullptr;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        record.icon = box->icon();
        record.text = box->text();
        const auto buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            record.buttons.append(button->text());
    } else {
        // Other dialogs have no common text property, so the texts of all their labels are joined,
        // one to a line.
        const auto labels = modal->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (!record.text.isEmpty())
                record.text += QLatin1Char('\n');
            record.text += label->text();
        }
        const auto buttons = modal->findChildren<QPushButton *>();
        for (QPushButton *button : buttons)
            record.buttons.append(button->text());
    }
    return record;
}

void ModalBoxCloser::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // A box that has been told to close may still be the active modal widget
    // for one more turn of the event loop.
    if (modal == m_lastHandled)
        return;
    // Recorded before anything is pressed, since answering may destroy the widget.
    m_records.append(describe(modal));
    m_lastHandled = modal;
    // A later box can be allocated at the same address; without this reset it would be taken for
    // the handled one and left open.
    connect(modal, &QObject::destroyed, this, [this, modal] {
        if (m_lastHandled == modal)
            m_lastHandled = nullptr;
    });
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        // A dialog object that is kept and shown again must be handled again, so finishing also
        // clears the mark.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            if (m_lastHandled == dialog)
                m_lastHandled = nullptr;
        });
    }
    // A handler that returns false passes the widget on to the default.
    if (m_handler && m_handler(modal))
        return;
    handleDefault(modal);
}

bool ModalBoxCloser::handleDefault(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        QAbstractButton *target = nullptr;
        const auto buttons = box->buttons();
        if (!m_buttons.isEmpty()) {
            // The caption is used up even if no button bears it; the first button is then pressed
            // instead.
            const QString wanted = m_buttons.takeFirst();
            for (QAbstractButton *button : buttons) {
                if (button->text() == wanted)
                    target = button;
            }
        }
        if (!target && !buttons.isEmpty())
            target = buttons.first();
        if (target)
            target->click();
        else
            box->reject();
        return true;
    }
    if (auto *fileDialog = qobject_cast<QFileDialog *>(modal)) {
        const QString name = m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
        if (name.isEmpty()) {
            fileDialog->reject();
        } else {
            // With its line edit focused, selectFile() only selects through
            // the file model, which loads the folder on another thread; an
            // early answer would then find nothing to accept.
            if (QWidget *focused = fileDialog->focusWidget())
                focused->clearFocus();
            fileDialog->selectFile(name);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object. The direct connection runs it at once, with the selection just made.
            QMetaObject::invokeMethod(fileDialog, "accept", Qt::DirectConnection);
        }
        return true;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        dialog->reject();
        return true;
    }
    modal->close();
    return true;
}
