#include "registers/registerlineedit.h"

#include "registers/register.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace {
// A field's value is 16 bits wide; longer lengths (a hand-edited settings
// file) would only ask for digits that can never matter.
constexpr int MaxMeaningfulLength = 16;

int meaningfulLength(const Field *field)
{
    return qMin<int>(field->length, MaxMeaningfulLength);
}

// What a text shows when it shows no value a field can hold.
constexpr int NoValue = -1;

// The digit a character stands for in a base up to 16; -1 for any other.
int digitValue(QChar character)
{
    const ushort code = character.unicode();
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= 'a' && code <= 'f')
        return code - 'a' + 10;
    if (code >= 'A' && code <= 'F')
        return code - 'A' + 10;
    return -1;
}

// A field's value as its text shows it in `base`: the empty text shows 0; a
// character that is no digit of the base, or more than 16 bits, show none.
int shownValue(const QString &text, int base)
{
    int value = 0;
    for (const QChar character : text) {
        const int digit = digitValue(character);
        if (digit < 0 || digit >= base)
            return NoValue;
        value = value * base + digit;
        if (value > 0xFFFF)
            return NoValue;
    }
    return value;
}

// The base's pattern, except for the text the editor put up itself. A value
// redisplayed in another base can take more digits than the pattern allows
// (20 is 10100 in a 4-bit field), and a line edit whose text its validator
// refuses stops undoing refused keystrokes: every edit would then go through.
// Accepting that one text keeps every keystroke from it judged; the user can
// always come back to it (by undo, or by typing it), since it shows the value
// the field holds.
class FieldTextValidator : public QRegExpValidator
{
public:
    FieldTextValidator(const QRegExp &pattern, const QString &shown, QObject *parent)
        : QRegExpValidator(pattern, parent)
        , shown(shown)
    { }

    State validate(QString &input, int &position) const override
    {
        const State state = QRegExpValidator::validate(input, position);
        if (state == Invalid && input.compare(shown, Qt::CaseInsensitive) == 0)
            return Intermediate;
        return state;
    }

private:
    const QString shown;
};

// A line edit keeps this much clear on either side of its text, and scrolls
// the text once it leaves no room for the cursor after it.
constexpr int LineEditTextMargin = 2;
constexpr int LineEditCursorRoom = 1;

// The smallest width at which `edit`, in its own font and style, shows
// `digits` digits of `base` whole.
int widthForDigits(const QLineEdit *edit, int base, int digits)
{
    const QFontMetrics metrics = edit->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (int digit = 1; digit < base; ++digit) {
        const QChar candidate = QString::number(digit, base).toUpper().at(0);
        if (metrics.horizontalAdvance(candidate) > metrics.horizontalAdvance(widest))
            widest = candidate;
    }
    const QMargins text = edit->textMargins();
    const QMargins contents = edit->contentsMargins();
    const int width = metrics.horizontalAdvance(QString(qMax(0, digits), widest))
        + 2 * LineEditTextMargin + LineEditCursorRoom + text.left() + text.right() + contents.left()
        + contents.right();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame()
        ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
        : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    // The style adds its frame around the text; the height is only there to
    // make a valid size.
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, metrics.height()), edit)
        .width();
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
    fitDigits();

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

int RegisterLineEdit::widthForLength(const QLineEdit *edit, int length)
{
    // Binary takes the most digits, yet a hexadecimal letter can be wider than
    // a binary digit: room for the widest of the three.
    int width = 0;
    for (const int base : { 2, 16, 10 })
        width = qMax(width, widthForDigits(edit, base, digitCount(base, length)));
    return width;
}

void RegisterLineEdit::setField(int base, Field *field)
{
    this->field = field;
    this->base = base;
    setValidatorType();
    setText(displayText(base));
    fitDigits();
}

QString RegisterLineEdit::displayText(int base) const
{
    const QString text = QString::number(field->value, base).toUpper();
    if (base == 2)
        return text.rightJustified(meaningfulLength(field), QLatin1Char('0'));
    return text;
}

void RegisterLineEdit::fitDigits()
{
    setMinimumWidth(widthForLength(this, field->length));
}

int RegisterLineEdit::getValue()
{
    return shownValue(text(), base);
}

void RegisterLineEdit::updateRegister(QString text)
{
    // A text that shows no value a field can hold keeps the value the field
    // had: a stand-in such as 0 or the low 16 bits would be sent unseen.
    // The text is judged out of range, so the field shows red.
    const int value = shownValue(text, base);
    if (value == NoValue)
        return;
    field->value = quint16(value);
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
    setValidator(new FieldTextValidator(pattern, displayText(base), this));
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
