#ifndef MODALBOXCLOSER_H
#define MODALBOXCLOSER_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Watches for modal widgets while a test runs, records what each showed and
// closes it, so no test can hang on a box or a dialog.
class ModalBoxCloser : public QObject
{
    Q_OBJECT

public:
    struct Record {
        QString className; // "QMessageBox", "QFileDialog", "SettingDialog", ...
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QStringList buttons; // captions, in layout order
        bool hasParent = false;
    };

    // What to do with a modal widget; return true once it is handled. The
    // default presses a message box's first button, answers a file dialog
    // with the next queued file name (or cancels it) and rejects any other
    // dialog.
    using Handler = std::function<bool(QWidget *modal)>;

    explicit ModalBoxCloser(QObject *parent = nullptr);
    ~ModalBoxCloser() override;

    // File names the next file dialogs answer with, in order; an empty name
    // cancels that dialog.
    void queueFileName(const QString &fileName);
    // Caption of the message box button to press next (default: the first).
    void queueButton(const QString &caption);
    void setHandler(Handler handler);

    QList<Record> records() const { return m_records; }
    int count() const { return m_records.size(); }
    Record last() const { return m_records.isEmpty() ? Record() : m_records.last(); }
    // The message boxes among them, in order.
    QList<Record> messageBoxes() const;
    void clear() { m_records.clear(); }

    // Waits (processing events) until at least n boxes were seen.
    bool waitForCount(int n, int timeoutMs = 5000);

    static Record describe(QWidget *modal);

private:
    void poll();
    bool handleDefault(QWidget *modal);

    QTimer m_timer;
    QList<Record> m_records;
    QStringList m_fileNames;
    QStringList m_buttons;
    Handler m_handler;
    QWidget *m_lastHandled = nullptr;
};

#endif // MODALBOXCLOSER_H
