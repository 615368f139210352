/*
 * Builds one grid of editors from channel 0's register list and then reuses it for both channels:
 * changing either combo box calls updateFields, which points the same editors at the selected
 * channel's records. Position in rows, position in rowAddresses and the "id" property of a Send
 * button are the same number, so these three must be filled together. Sending goes the other way:
 * the editors' texts are joined into one word and leave through sigSendRegister together with the
 * channel combo's index. The combo index is therefore shared state, and sendAll moves it through
 * both channels while it works.
 */
#include "registers/registerwidget.h"

#include "registers/register.h"
#include "registers/registercontroller.h"
#include "registers/registerlineedit.h"
#include "registers/registerword.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Name labels take grid columns 0 to 3, addresses 4 to 7, and the data bits start at 8 with one
// column per bit.
constexpr int NameColumn = 0;
constexpr int AddressColumn = 4;
constexpr int FirstFieldColumn = 8;
constexpr int LabelSpan = 4;
constexpr int AddressBits = 4;
constexpr int PreferredMaximumWidth = 700;

// Gives the registers of channel 0 or 1, or an empty list for another number or a channel whose
// list pointer is null.
const RegisterList &channelList(int channel)
{
    // Static because the function returns a reference, which must outlive the call.
    static const RegisterList none;
    if (channel < 0 || channel > 1 || !channelRegisters[channel])
        return none;
    return *channelRegisters[channel];
}

// Upper-case digits without a prefix or padding: 171 gives "AB", 5 gives "5".
QString hex(quint16 number)
{
    return QString::number(number, 16).toUpper();
}

} // namespace

RegisterWidget::RegisterWidget(QWidget *parent)
    : QWidget(parent)
{
    // Has to be read before buildLayout, the one place that uses it; the choice of rows then holds
    // for the life of the widget.
    showReserved = QSettings().value(QStringLiteral("showrsvd"), false).toBool();
    buildLayout();
}

RegisterWidget::~RegisterWidget() = default;

// Runs once, from the constructor. Later channel changes refill these cells but never add, remove
// or resize them, so channel 0's list decides the shape of the page.
void RegisterWidget::buildLayout()
{
    setMaximumWidth(PreferredMaximumWidth);
    outerLayout = new QHBoxLayout();
    leftColumn = new QVBoxLayout();
    topBar = new QHBoxLayout();

    topBar->addWidget(new QLabel(QStringLiteral("Channel: "), this));
    channel = new QComboBox(this);
    channel->setObjectName(QStringLiteral("channel"));
    channel->addItems({ QStringLiteral("A"), QStringLiteral("B") });
    // Connected after the items are in: adding the first one moves the index from -1 to 0, and
    // updateFields would then use displayType before it exists.
    connect(channel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RegisterWidget::updateFields);
    topBar->addWidget(channel);
    topBar->addWidget(new QLabel(QStringLiteral("Display Type: "), this));
    displayType = new QComboBox(this);
    displayType->setObjectName(QStringLiteral("displayType"));
    displayType->addItems(
        { QStringLiteral("Binary"), QStringLiteral("Hexadecimal"), QStringLiteral("Decimal") });
    connect(displayType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RegisterWidget::updateFields);
    topBar->addWidget(displayType);
    topBar->addStretch();
    leftColumn->addLayout(topBar);

    grid = new QGridLayout();
    // With 12 bits in columns 8 to 19, bit 11 stands under the left end of MSB and bit 0 under the
    // right end of LSB.
    grid->addWidget(new QLabel(QStringLiteral("MSB"), this), 0, 8, 1, 8, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("LSB"), this), 0, 16, 1, 4, Qt::AlignRight);

    for (Register *reg : channelList(0)) {
        if (reg->hidden && !showReserved)
            continue;
        // Counts the rows shown, not the registers in the list, so skipped hidden registers leave
        // no gap. Grid row 0 holds the MSB and LSB captions, hence the one added below.
        const int id = rows.size();
        const int gridRow = id + 1;
        QList<QLineEdit *> row;

        grid->addWidget(new QLabel(reg->name, this), gridRow, NameColumn, 1, LabelSpan);

        auto *address = new QLineEdit(this);
        // Binary because the display type starts on its first item; address 5 shows as "0101".
        address->setText(QString::number(reg->address, 2).rightJustified(4, QLatin1Char('0')));
        address->setToolTip(QStringLiteral("ADDRESS"));
        // enableRows reads this property, and false keeps the address shut even when its row is
        // available.
        address->setProperty("edit", false);
        address->setEnabled(false);
        address->setMinimumWidth(RegisterLineEdit::widthForLength(address, AddressBits));
        grid->addWidget(address, gridRow, AddressColumn, 1, LabelSpan);
        // The address is entry 0 of each row, so field i sits at entry i + 1. rowRegister,
        // updateFields, rowWord and markRow all count on this.
        row.append(address);

        int column = FirstFieldColumn;
        // Taken by reference because the editor keeps the record's address; the record must stay
        // in place while an editor points at it.
        for (Field &field : reg->fields) {
            auto *editor = new RegisterLineEdit(getBase(), &field, this);
            editor->setProperty("edit", reg->editable);
            connect(editor, &RegisterLineEdit::registerFocusChanged, this,
                    &RegisterWidget::updateRightPanel);
            // An edit is passed on as this widget's own signal, without the field, and also
            // refreshes the details panel through the next connection.
            connect(editor, &RegisterLineEdit::registerUpdated, this,
                    &RegisterWidget::sigRegisterUpdated);
            connect(editor, &RegisterLineEdit::registerUpdated, this,
                    &RegisterWidget::updateRightPanel);
            // A hand-edited length still gets a cell, and no wider than the word.
            const int span = qBound<int>(1, field.length, RegisterWord::DataBits);
            // Fields of 5, 4 and 3 bits take columns 8 to 12, 13 to 16 and 17 to 19, which leaves
            // column 20 for the Send button.
            grid->addWidget(editor, gridRow, column, 1, span);
            column += span;
            row.append(editor);
        }
        rows.append(row);
        rowAddresses.append(reg->address);

        // A read-only register gets no button, and that absence is also how sendAll knows to leave
        // it out.
        if (reg->editable) {
            auto *send = new QPushButton(QStringLiteral("Send"), this);
            send->setProperty("id", id);
            grid->addWidget(send, gridRow, column, 1, LabelSpan);
            // The signal released is emitted by click() as well as by the mouse, so sendAll can go
            // through the same path.
            connect(send, &QPushButton::released, this, &RegisterWidget::setRegisterToSend);
        }
    }

    leftColumn->addLayout(grid);
    leftColumn->addStretch();
    outerLayout->addLayout(leftColumn);

    infoPanel = new QFormLayout();
    nameCaption = new QLabel(QStringLiteral("Name:"), this);
    nameValue = new QLabel(this);
    nameValue->setObjectName(QStringLiteral("nameValue"));
    nameValue->setMinimumWidth(100);
    valueCaption = new QLabel(QStringLiteral("Value:"), this);
    valueValue = new QLabel(this);
    valueValue->setObjectName(QStringLiteral("valueValue"));
    lengthCaption = new QLabel(QStringLiteral("Length:"), this);
    lengthValue = new QLabel(this);
    lengthValue->setObjectName(QStringLiteral("lengthValue"));
    minCaption = new QLabel(QStringLiteral("Min:"), this);
    minValue = new QLabel(this);
    minValue->setObjectName(QStringLiteral("minValue"));
    maxCaption = new QLabel(QStringLiteral("Max:"), this);
    maxValue = new QLabel(this);
    maxValue->setObjectName(QStringLiteral("maxValue"));
    descriptionCaption = new QLabel(QStringLiteral("Description:"), this);
    descriptionValue = new QLabel(this);
    descriptionValue->setObjectName(QStringLiteral("descriptionValue"));
    descriptionValue->setWordWrap(true);
    infoPanel->addRow(nameCaption, nameValue);
    infoPanel->addRow(valueCaption, valueValue);
    infoPanel->addRow(lengthCaption, lengthValue);
    infoPanel->addRow(minCaption, minValue);
    infoPanel->addRow(maxCaption, maxValue);
    infoPanel->addRow(descriptionCaption);
    infoPanel->addRow(descriptionValue);

    rightColumn = new QVBoxLayout();
    rightColumn->addLayout(infoPanel);
    rightColumn->addStretch();
    outerLayout->addLayout(rightColumn);
    // Must come before minimumSizeHint is asked below, since the hint is computed from the
    // installed layout.
    setLayout(outerLayout);
    // The preferred width holds the page in narrow fonts; a wider font must
    // not squeeze names and digits below what they need.
    setMaximumWidth(qMax(PreferredMaximumWidth, minimumSizeHint().width()));

    setEnabled(false);
}

// Hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer would switch
// the whole page instead of the Send buttons.
void RegisterWidget::setEnabled(bool enabled)
{
    sendEnabled = enabled;
    enableRows();
}

// Works out every enabled state afresh from the selected channel, the "edit" properties and
// sendEnabled, so it has to run after any of them changes.
void RegisterWidget::enableRows()
{
    // A row whose register the selected channel lacks still points at the
    // other channel's fields: typing there or pressing its Send would act on
    // the wrong channel, so the row is shut until that channel is left.
    QList<bool> available;
    for (int k = 0; k < rows.size(); ++k) {
        available.append(rowRegister(k) != nullptr);
        const QList<QLineEdit *> &row = rows.at(k);
        for (QLineEdit *widget : row)
            widget->setEnabled(available.last() && widget->property("edit").toBool());
    }
    // Finds every push button below this widget; one without an "id" matches no row and is
    // disabled.
    const auto buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        const QVariant id = button->property("id");
        const bool rowAvailable = id.isValid() && id.toInt() >= 0 && id.toInt() < available.size()
            && available.at(id.toInt());
        button->setEnabled(sendEnabled && rowAvailable);
    }
}

// Compares the combo's texts, so they must stay the same as those added in buildLayout; any other
// text counts as binary.
int RegisterWidget::getBase()
{
    const QString type = displayType->currentText();
    if (type == QLatin1String("Hexadecimal"))
        return 16;
    if (type == QLatin1String("Decimal"))
        return 10;
    return 2;
}

// Looks the register up by address rather than by position, so the two channels may list their
// registers in different orders.
Register *RegisterWidget::rowRegister(int row) const
{
    Register *reg = RegisterController::findRegister(quint16(channel->currentIndex()),
                                                     quint16(rowAddresses.at(row)));
    // One is taken off for the address entry: a row of four widgets needs a register with three
    // fields. updateFields indexes the fields by editor position and would run past the end
    // without this. Only the number of fields is compared, not their lengths.
    if (!reg || reg->fields.size() != rows.at(row).size() - 1)
        return nullptr;
    return reg;
}

// Serves both combo boxes, whose indexes mean different things, so it ignores the argument and
// reads the two boxes itself.
void RegisterWidget::updateFields(int index)
{
    Q_UNUSED(index)
    const int base = getBase();
    for (int k = 0; k < rows.size(); ++k) {
        // A row whose register the channel lacks keeps what it shows, shut.
        Register *reg = rowRegister(k);
        if (!reg)
            continue;
        const QList<QLineEdit *> &row = rows.at(k);
        // Address 10 becomes "1010", "A" or "10". sendRow parses this text again in the current
        // base, so text and base must change together.
        QString address = QString::number(reg->address, base).toUpper();
        if (base == 2)
            address = address.rightJustified(4, QLatin1Char('0'));
        row.at(0)->setText(address);
        // Entries after the address were all created as RegisterLineEdit, which the cast relies
        // on.
        for (int i = 1; i < row.size(); ++i)
            static_cast<RegisterLineEdit *>(row.at(i))->setField(base, &reg->fields[i - 1]);
    }
    // Another channel may have gained or lost registers for these rows, so their enabled states
    // are worked out again.
    enableRows();
}

// Copies the record into labels and keeps no pointer to it; null leaves the previous details
// standing. Numbers are hexadecimal here whatever the display type, so 171 reads "0xAB".
void RegisterWidget::updateRightPanel(const Field *new_field)
{
    if (!new_field)
        return;
    nameValue->setText(new_field->name);
    valueValue->setText(QStringLiteral("0x") + hex(new_field->value));
    lengthValue->setText(QString::number(new_field->length));
    minValue->setText(QStringLiteral("0x") + hex(new_field->min));
    maxValue->setText(QStringLiteral("0x") + hex(new_field->max));
    descriptionValue->setText(new_field->description);
}

namespace {
// The word a row's editors show; false when a value has more bits than its
// field holds, since it would spill into a neighbouring field or the address.
bool rowWord(const QList<QLineEdit *> &row, quint16 *word)
{
    // The values come from the editors' texts, not the records: a text that shows no possible
    // value gives -1, which join refuses, while an empty text gives 0.
    QList<RegisterWord::FieldBits> values;
    for (int i = 1; i < row.size(); ++i) {
        auto *editor = static_cast<RegisterLineEdit *>(row.at(i));
        values.append({ editor->getValue(), editor->registerField()->length });
    }
    return RegisterWord::join(values, word);
}
} // namespace

// Finds its row through sender(), so it does something only when a button's signal calls it; a
// direct call returns at once.
void RegisterWidget::setRegisterToSend()
{
    const QObject *button = sender();
    if (!button)
        return;
    const QVariant id = button->property("id");
    if (!id.isValid())
        return;
    const int row = id.toInt();
    if (row < 0 || row >= rows.size())
        return;
    sendRow(row);
}

// Returns false only when a value does not fit. A row skipped for lack of a register counts as
// success, since there is nothing to correct.
bool RegisterWidget::sendRow(int row)
{
    // The editors of a row whose register the channel lacks still show
    // another channel's values; they must not reach this channel's chip.
    if (!rowRegister(row))
        return true;
    const QList<QLineEdit *> &editors = rows.at(row);
    quint16 word = 0;
    if (!rowWord(editors, &word)) {
        markRow(row);
        showSendFailure();
        return false;
    }
    // Parsed in the base updateFields wrote it in: "1010" in binary gives 10. The mask keeps the
    // four address bits.
    const int address = editors.at(0)->text().toInt(nullptr, getBase()) & 0x0F;
    // Both signals wait until the word has been joined, so a refused row emits neither; the one
    // without data goes first.
    emit sigSendRegisterVoid();
    emit sigSendRegister(channel->currentIndex(), address, word);
    return true;
}

void RegisterWidget::markRow(int row)
{
    // A value stored by an earlier run is shown unjudged until its text
    // changes; judge the row now so the message points at something red.
    const QList<QLineEdit *> &editors = rows.at(row);
    for (int i = 1; i < editors.size(); ++i)
        static_cast<RegisterLineEdit *>(editors.at(i))->updateValidity();
}

// Blocks until the user closes the box, so callers return only after that.
void RegisterWidget::showSendFailure()
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    QStringLiteral("REGISTER SEND FAIL: Fix registers highlighted in red."),
                    QMessageBox::Ok);
    box.exec();
}

void RegisterWidget::readAll()
{
    // Blocking: the records hold what the kit sent when the emit returns.
    emit sigReadRegisters();
    // The channel index has not changed, so no combo signal would bring the new values into the
    // editors.
    updateFields(channel->currentIndex());
}

// Makes two passes, checking both channels before sending either. On a failed check it returns
// with the combo still on the failing channel, so its marked editors stay in view; on success the
// user's channel is selected again.
bool RegisterWidget::sendAll()
{
    QHash<int, QPushButton *> sendButtons;
    const auto buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        const QVariant id = button->property("id");
        if (id.isValid())
            sendButtons.insert(id.toInt(), button);
    }

    const int remembered = channel->currentIndex();
    for (int examined = 0; examined < 2; ++examined) {
        // Selecting the channel redisplays its values, so the marks are its own.
        channel->setCurrentIndex(examined);
        for (int k = 0; k < rows.size(); ++k) {
            for (const QLineEdit *widget : rows.at(k)) {
                // An editor without a "valid" property has not been judged and passes here; the
                // width check below still covers it.
                const QVariant valid = widget->property("valid");
                if (valid.isValid() && widget->property("edit").toBool() && !valid.toBool()) {
                    showSendFailure();
                    return false;
                }
            }
            // An unmarked value can still be too wide for its field; refuse
            // before anything is sent rather than halfway through.
            quint16 word = 0;
            if (sendButtons.contains(k) && rowRegister(k) && !rowWord(rows.at(k), &word)) {
                markRow(k);
                showSendFailure();
                return false;
            }
        }
    }
    channel->setCurrentIndex(remembered);

    for (int sent = 0; sent < 2; ++sent) {
        channel->setCurrentIndex(sent);
        for (int k = 0; k < rows.size(); ++k) {
            QPushButton *button = sendButtons.value(k);
            if (!button)
                continue;
            // Runs sendRow through setRegisterToSend before returning. A disabled button ignores
            // click(), so rows the channel lacks send nothing, nor does any row while sendEnabled
            // is false.
            button->click();
            // Spaces the rows a millisecond apart; the calling thread sleeps, so its events wait
            // meanwhile.
            QThread::msleep(1);
        }
    }
    channel->setCurrentIndex(remembered);
    return true;
}
