#include "registers/registerlineedit.h"

#include "registers/register.h"

#include <QFocusEvent>
#include <QRegExp>
#include <QRegExpValidator>

#include <cmath>

namespace {
// A field's value is 16 bits wide; longer lengths (a hand-edited settings
// file) would only ask for digits that can never matter.
constexpr int MaxMeaningfulLength = 16;

int meaningfulLength(const Field *field)
{
    return qMin<int>(field->length, MaxMeaningfulLength);
}
} // namespace

RegisterLineEdit::RegisterLineEdit(int base, Field *field, QWidget *parent)
    : QLineEdit(parent)
    , field(field)
    , base(base)
{
    setAlignment(Qt::AlignCenter);
    QString text = QString::number(field->value, base);
    if (base == 2)
        text = text.rightJustified(meaningfulLength(field), QLatin1Char('0'));
    setText(text);
    setValidatorType();

    const auto hex = [](quint16 number) { return QString::number(number, 16).toUpper(); };
    setToolTip(QStringLiteral("<font color=black><p>Name : ") + field->name + QStringLiteral("<br>")
               + QStringLiteral("Value : 0x") + hex(field->value) + QStringLiteral("<br>")
               + QStringLiteral("Length : ") + QString::number(field->length)
               + QStringLiteral("<br>") + QStringLiteral("Min : 0x") + hex(field->min)
               + QStringLiteral("<br>") + QStringLiteral("Max : 0x") + hex(field->max)
               + QStringLiteral("<br>") + QStringLiteral("Description : ") + field->description
               + QStringLiteral("</font>"));
    setEnabled(true);

    // Last, so that building the editor neither stores nor judges anything.
    connect(this, &QLineEdit::textEdited, this, &RegisterLineEdit::updateRegister);
    connect(this, &QLineEdit::textChanged, this, &RegisterLineEdit::updateValidity);
}

RegisterLineEdit::~RegisterLineEdit() = default;

int RegisterLineEdit::digitCount(int base, int length)
{
    length = qBound(0, length, MaxMeaningfulLength);
    switch (base) {
    case 16:
        return int(std::ceil(length * 0.25));
    case 10:
        return QString::number(int(std::pow(2.0, length) - 1.0)).size();
    default:
        return length;
    }
}

void RegisterLineEdit::setField(int base, Field *field)
{
    this->field = field;
    this->base = base;
    setValidatorType();
    setText(displayText(base));
}

QString RegisterLineEdit::displayText(int base) const
{
    const QString text = QString::number(field->value, base).toUpper();
    if (base == 2)
        return text.rightJustified(meaningfulLength(field), QLatin1Char('0'));
    return text;
}

int RegisterLineEdit::getValue()
{
    return text().toInt(nullptr, base);
}

void RegisterLineEdit::updateRegister(QString text)
{
    field->value = quint16(text.toInt(nullptr, base));
    emit registerUpdated(field);
}

void RegisterLineEdit::setValidatorType()
{
    const QString digits = QString::number(digitCount(base, field->length));
    QRegExp pattern;
    switch (base) {
    case 16:
        pattern = QRegExp(QStringLiteral("^[0-9A-F]{") + digits + QStringLiteral("}"),
                          Qt::CaseInsensitive);
        break;
    case 10:
        pattern = QRegExp(QStringLiteral("[0-9]{") + digits + QStringLiteral("}"));
        break;
    default:
        pattern = QRegExp(QStringLiteral("[0-1]{") + digits + QStringLiteral("}"));
        break;
    }
    // The line edit does not own its validator; the editor does, one at a time.
    const QValidator *previous = validator();
    setValidator(new QRegExpValidator(pattern, this));
    delete previous;
}

void RegisterLineEdit::updateValidity()
{
    const int value = getValue();
    if (value >= field->min && value <= field->max) {
        setProperty("valid", true);
        setStyleSheet(QString());
    } else if (property("edit").toBool()) {
        setProperty("valid", false);
        setStyleSheet(QStringLiteral("QLineEdit { background-color: red; }"));
    } else {
        setProperty("valid", true);
        setStyleSheet(QStringLiteral("QLineEdit { background-color: orange; }"));
    }
}

void RegisterLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit registerFocusChanged(field);
}

void RegisterLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
}
