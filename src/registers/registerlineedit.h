#ifndef REGISTERLINEEDIT_H
#define REGISTERLINEEDIT_H

#include <QLineEdit>
#include <QString>

struct Field;
class QFocusEvent;

// Editor of one register field. The Field record is the value's only home:
// every user edit goes straight into it.
class RegisterLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    RegisterLineEdit(int base, Field *field, QWidget *parent = nullptr);
    ~RegisterLineEdit() override;

    const Field *registerField() const { return field; }
    int displayBase() const { return base; }

    // Digits a field of `length` bits may take in `base` (2, 16 or 10).
    static int digitCount(int base, int length);
    // The smallest width at which `edit`, in its own font and style, shows a
    // value of `length` bits whole in each of the three bases.
    static int widthForLength(const QLineEdit *edit, int length);

signals:
    void registerFocusChanged(const Field *register_field);
    void registerUpdated(const Field *register_field);

public slots:
    void setField(int base, Field *field);
    // The value the text shows in the display base; 0 for the empty text, -1
    // for a text that shows none a field can hold.
    int getValue();
    void updateRegister(QString text);
    void setValidatorType();
    void updateValidity();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString displayText(int base) const;
    void fitDigits();

    Field *field = nullptr;
    int base = 2;
};

#endif // REGISTERLINEEDIT_H
