#ifndef REGISTERWIDGET_H
#define REGISTERWIDGET_H

#include <QList>
#include <QWidget>

struct Field;
struct Register;
class QComboBox;
class QFormLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The "Register Config" page: one grid row per visible register of the
// chip, one editor per field, the details of the last focused field, and the
// sending of one row or of every row of both channels.
class RegisterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RegisterWidget(QWidget *parent = nullptr);
    ~RegisterWidget() override;

signals:
    void sigSendRegister(int channel, int address, int value);
    void sigSendRegisterVoid();
    void sigReadRegisters();
    void sigRegisterUpdated();

public slots:
    // Switches the Send buttons only; address edits and read-only editors
    // stay disabled, everything else stays enabled, except the rows whose
    // register the selected channel lacks, which stay disabled whole.
    void setEnabled(bool enabled);
    void setRegisterToSend();
    void readAll();
    // False when a field was out of range and nothing (or not everything)
    // was sent.
    bool sendAll();
    void updateRightPanel(const Field *new_field);
    void updateFields(int index);
    int getBase();

private:
    void buildLayout();
    // The register the row shows in the selected channel, or null when that
    // channel has none of the same address and shape (a hand-edited file).
    Register *rowRegister(int row) const;
    // Enables each row as the selected channel and the connection allow.
    void enableRows();
    bool sendRow(int row);
    void markRow(int row);
    void showSendFailure();

    QList<QList<QLineEdit *>> rows;
    bool showReserved = false;
    // What setEnabled last asked of the Send buttons.
    bool sendEnabled = false;
    // The address of each row's register, fixed at the build.
    QList<int> rowAddresses;

    QVBoxLayout *leftColumn = nullptr;
    QHBoxLayout *topBar = nullptr;
    QComboBox *channel = nullptr;
    QComboBox *displayType = nullptr;
    QGridLayout *grid = nullptr;
    QHBoxLayout *outerLayout = nullptr;
    QVBoxLayout *rightColumn = nullptr;
    QFormLayout *infoPanel = nullptr;

    QLabel *nameCaption = nullptr;
    QLabel *nameValue = nullptr;
    QLabel *valueCaption = nullptr;
    QLabel *valueValue = nullptr;
    QLabel *lengthCaption = nullptr;
    QLabel *lengthValue = nullptr;
    QLabel *minCaption = nullptr;
    QLabel *minValue = nullptr;
    QLabel *maxCaption = nullptr;
    QLabel *maxValue = nullptr;
    QLabel *descriptionCaption = nullptr;
    QLabel *descriptionValue = nullptr;
};

#endif // REGISTERWIDGET_H
