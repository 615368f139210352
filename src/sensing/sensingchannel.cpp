/*
 * Shows one entry of the stored sensing array as a form for one channel, and keeps the settings
 * rather than the boxes as the source of truth. The position in the config combo is the position
 * in the array, so the two must stay in the same order. updateFields loads the selected entry into
 * the boxes, a change in a box goes back through updateQSettings as a single key, and send reads
 * the stored texts again and emits them. Boxes are tied to their settings keys through the boxes
 * list, which the constructor fills row by row.
 */
#include "sensing/sensingchannel.h"

#include "link/settingsstore.h"
#include "link/settingsvalue.h"
#include "sensing/sensingsettings.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The boxes show and store numbers the way every reader parses them: a full
// stop and no group separators, whatever the platform's locale. A box in a
// comma locale would store "0,75", which reads back as 0.
QLocale storageLocale()
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// Has no parent at first; the layout it is added to gives it one when the layout is installed on
// the widget.
QLabel *headingLabel(const QString &markup)
{
    auto *label = new QLabel(markup);
    label->setTextFormat(Qt::RichText);
    return label;
}

// A loaded value outside what a box holds is clamped by the box; a stored
// "nan" would otherwise stick in the box as a value it cannot clamp.
double storedDecimal(const QVariant &value)
{
    // A missing value or a text that is no number already gives 0 here, so only NaN needs
    // replacing.
    const double number = value.toDouble();
    return std::isnan(number) ? 0.0 : number;
}

} // namespace

// The order matters: the combo is filled, the rows are built, the entry is selected and loaded,
// and only then are the signals connected.
SensingChannel::SensingChannel(int channel, QWidget *parent)
    : QWidget(parent)
    , config(new QComboBox)
    , channel(channel)
    , horizontalLayout(new QHBoxLayout)
    , verticalLayout(new QVBoxLayout)
    , formLayout(new QFormLayout)
    , configLabel(new QLabel(QStringLiteral("Config: ")))
    , channelLabel(new QLabel)
{
    {
        // The inner block closes this settings object before updateFields opens its own.
        QSettings settings;
        const int size = SensingSettings::beginRead(settings);
        for (int i = 0; i < size; ++i) {
            settings.setArrayIndex(i);
            // Every entry gets an item, even with an empty or repeated name; skipping one would
            // shift the later combo positions away from the array.
            config->addItem(settings.value(QStringLiteral("name")).toString());
        }
        settings.endArray();
    }

    formLayout->addRow(configLabel, config);
    // Any other channel number leaves the label blank.
    if (channel == 0)
        channelLabel->setText(QStringLiteral("A"));
    else if (channel == 1)
        channelLabel->setText(QStringLiteral("B"));
    formLayout->addRow(headingLabel(QStringLiteral("<b>Channel</b>")), channelLabel);

    formLayout->addRow(headingLabel(QStringLiteral("<b>Amplitude Parameters (SW6)</b>")));
    addParameterRow(tr("Low amplitude multiplicator: "), "low_amp_multiplicator", 0.0, 1.0, 0.01);
    addParameterRow(tr("High amplitude press feedback: "), "high_amp_press", 0.0, 1.0, 0.01);
    addParameterRow(tr("High amplitude release feedback: "), "high_amp_release", 0.0, 1.0, 0.01);

    formLayout->addRow(headingLabel(QStringLiteral("<b>Frequency Parameters (SW5)</b>")));
    addParameterRow(tr("Low frequency feedback: "), "low_freq_feedback", 1, 255, 1);
    addParameterRow(tr("High frequency feedback: "), "high_freq_feedback", 1, 255, 1);

    formLayout->addRow(headingLabel(QStringLiteral("<b>Threshold Parameters (SW7)</b>")));
    addParameterRow(tr("Low sensitivity press threshold: "), "low_sens_press_thresh", 1, 255, 1);
    addParameterRow(tr("High sensitivity press threshold: "), "high_sens_press_thresh", 1, 255, 1);
    // The two release thresholds may go down to 0, while the press thresholds start at 1.
    addParameterRow(tr("Low sensitivity release threshold: "), "low_sens_release_thresh", 0, 255,
                    1);
    addParameterRow(tr("High sensitivity release threshold: "), "high_sens_release_thresh", 0, 255,
                    1);

    formLayout->addRow(
        headingLabel(QStringLiteral("<b>Response Types (number of sine period)</b>")));
    addParameterRow(tr("Click feedback: "), "nb_prd_click", 1, 255, 1);
    addParameterRow(tr("Long feedback: "), "nb_prd_long", 1, 255, 1);

    formLayout->addRow(headingLabel(QStringLiteral("<b>Output Range (SW1)</b>")));
    const QString indent(8, QLatin1Char(' '));
    addParameterRow(QStringLiteral("OFF Amplitude: "), "off_amplitude", -95.0, 95.0, 0.1);
    addParameterRow(indent + QStringLiteral("Offset: "), "off_offset", -95.0, 95.0, 0.1);
    addParameterRow(indent + QStringLiteral("Vmin: "), "off_vmin", -95.0, 95.0, 0.1);
    addParameterRow(indent + QStringLiteral("Vmax: "), "off_vmax", -95.0, 95.0, 0.1);
    addParameterRow(QStringLiteral("ON  Amplitude: "), "on_amplitude", -95.0, 95.0, 0.1);
    addParameterRow(indent + QStringLiteral("Offset: "), "on_offset", -95.0, 95.0, 0.1);
    addParameterRow(indent + QStringLiteral("Vmin: "), "on_vmin", -95.0, 95.0, 0.1);
    addParameterRow(indent + QStringLiteral("Vmax: "), "on_vmax", -95.0, 95.0, 0.1);

    verticalLayout->addLayout(formLayout);
    verticalLayout->addStretch(0);
    horizontalLayout->addLayout(verticalLayout);
    horizontalLayout->addStretch(0);
    setLayout(horizontalLayout);

    // Channel 0 starts on the first entry and channel 1 on the second. If the array is too short
    // for that, the combo has no selection and its index is -1.
    config->setCurrentIndex(channel);
    // Called by hand because the combo is not connected yet. With index -1 it loads nothing and
    // the boxes keep their initial values.
    updateFields(config->currentIndex());

    // Connected only now, so filling the form writes nothing back.
    for (const ParameterBox &parameter : qAsConst(boxes)) {
        if (auto *decimal = qobject_cast<QDoubleSpinBox *>(parameter.box))
            connect(decimal, &QDoubleSpinBox::textChanged, this, &SensingChannel::updateQSettings);
        else if (auto *integer = qobject_cast<QSpinBox *>(parameter.box))
            connect(integer, &QSpinBox::textChanged, this, &SensingChannel::updateQSettings);
    }
    connect(config, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SensingChannel::updateFields);
}

SensingChannel::~SensingChannel() = default;

// Position in the settings array, or -1 when no entry is selected.
int SensingChannel::selectedEntry() const
{
    return config->currentIndex();
}

// The key's kind in SensingSettings, not the type of the limits, decides which box is made. For an
// integer box the limits and step are cut to whole numbers, so a step below 1 would become 0.
QAbstractSpinBox *SensingChannel::addParameterRow(const QString &label, const char *key,
                                                  double minimum, double maximum, double step)
{
    QAbstractSpinBox *box = nullptr;
    if (SensingSettings::kindOf(QLatin1String(key)) == SensingSettings::ValueKind::Decimal) {
        auto *decimal = new QDoubleSpinBox;
        // Set before the range, because the box rounds its limits to the decimals it has. A stored
        // 0.123 shows as 0.12.
        decimal->setDecimals(2);
        decimal->setRange(minimum, maximum);
        decimal->setSingleStep(step);
        box = decimal;
    } else {
        auto *integer = new QSpinBox;
        integer->setRange(int(minimum), int(maximum));
        integer->setSingleStep(int(step));
        box = integer;
    }
    box->setObjectName(QLatin1String(key));
    // updateQSettings takes its texts from this locale, so it governs what is stored as well as
    // what is shown.
    box->setLocale(storageLocale());
    // Loading, enabling and saving all look boxes up in this list; one left out would be shown but
    // neither filled nor saved.
    boxes.append({ QLatin1String(key), box });
    formLayout->addRow(label, box);
    return box;
}

// Null for a key without a row. updateFields can pass that on, since qobject_cast turns null into
// null and the key is skipped.
QAbstractSpinBox *SensingChannel::boxOf(const QString &key) const
{
    for (const ParameterBox &parameter : boxes) {
        if (parameter.key == key)
            return parameter.box;
    }
    return nullptr;
}

// A negative index means the entry already selected. When no such entry exists in the array, the
// form stays as it is.
void SensingChannel::updateFields(int setting_index)
{
    QSettings settings;
    const int size = SensingSettings::beginRead(settings);
    const int wanted = setting_index < 0 ? config->currentIndex() : setting_index;
    if (wanted >= 0 && wanted < size) {
        settings.setArrayIndex(wanted);
        // Selecting another entry reloads the form from inside this call;
        // both loads read the same entry.
        config->setCurrentIndex(wanted);
        // Once the boxes are connected, setting a different value calls updateQSettings from
        // inside this loop. That slot works on the entry the combo shows, so the combo must
        // already be on the wanted entry here.
        for (const SensingSettings::ParameterKey &key : SensingSettings::PARAMETER_KEYS) {
            const QString name = QLatin1String(key.name);
            const QVariant stored = settings.value(name);
            QAbstractSpinBox *box = boxOf(name);
            if (auto *decimal = qobject_cast<QDoubleSpinBox *>(box))
                decimal->setValue(storedDecimal(stored));
            else if (auto *integer = qobject_cast<QSpinBox *>(box))
                integer->setValue(SettingsValue::toInt(stored));
        }
        // An entry without this key counts as read-only. All boxes are set either way, so the
        // state of the previous entry does not linger.
        const bool editable = settings.value(QStringLiteral("editable")).toBool();
        for (const ParameterBox &parameter : qAsConst(boxes))
            parameter.box->setEnabled(editable);
    }
    settings.endArray();
    SettingsStore::sync(settings);
}

// Identifies the box through sender(), so a direct call does nothing, and reads the value from the
// box instead of the text passed in.
void SensingChannel::updateQSettings(QString text)
{
    Q_UNUSED(text)
    const ParameterBox *changed = nullptr;
    for (const ParameterBox &parameter : qAsConst(boxes)) {
        // The pointer stays good for the rest of the call because boxes grows only in the
        // constructor.
        if (parameter.box == sender())
            changed = &parameter;
    }
    if (!changed)
        return;

    bool written = false;
    // The lambda fills written by reference and the result is read right after, so this relies on
    // writeEntry running it before returning.
    SensingSettings::writeEntry(config->currentIndex(), [changed, &written](QSettings &settings) {
        const QVariant stored = settings.value(changed->key, 0);
        QString shown;
        if (auto *decimal = qobject_cast<QDoubleSpinBox *>(changed->box)) {
            // A missing key compares as 0, so a box at 0 adds no key. The tolerance absorbs float
            // rounding yet is far below the smallest change two decimals can show: 0.50 to 0.51
            // differs by 0.01.
            if (std::fabs(stored.toDouble() - decimal->value()) <= 0.0001)
                return;
            // Keeps both decimals, so 0.5 is stored as "0.50".
            shown = decimal->textFromValue(decimal->value());
        } else if (auto *integer = qobject_cast<QSpinBox *>(changed->box)) {
            if (SettingsValue::toInt(stored) == integer->value())
                return;
            shown = integer->locale().toString(integer->value());
        } else {
            return;
        }
        // The box's own text, so the entry holds what the user sees.
        settings.setValue(changed->key, shown);
        written = true;
    });
    // Emitted after writeEntry has returned, and not when the stored value already matched, so
    // loading an entry whose values equal the boxes' raises no change.
    if (written)
        emit someValueChanged();
}

void SensingChannel::send()
{
    // A form with no entry (an array shorter than the channels), or an entry
    // that stores no parameter at all, has nothing to send: its empty texts
    // would reach the kit as nineteen zeros, and Send && Save would keep them.
    const int entry = config->currentIndex();
    if (entry < 0)
        return;
    QSettings settings;
    SensingSettings::beginRead(settings);
    settings.setArrayIndex(entry);
    QStringList texts;
    bool anyStored = false;
    // The order of this table is the order of the arguments in sigSend, and the emit below indexes
    // texts up to 18, so the table needs at least nineteen entries.
    for (const SensingParameterCode &parameter : SENSING_PARAMETER_CODES) {
        const QString key = QLatin1String(parameter.key);
        // One stored parameter is enough to send the entry; the keys it lacks go out as empty
        // texts.
        anyStored = anyStored || settings.contains(key);
        texts.append(settings.value(key).toString());
    }
    // Closes the array before the test below, so both ways out leave it closed.
    settings.endArray();
    if (!anyStored)
        return;

    // The stored texts, not the boxes: a box clamps what it shows.
    emit sigSend(QString::number(channel), texts.at(0), texts.at(1), texts.at(2), texts.at(3),
                 texts.at(4), texts.at(5), texts.at(6), texts.at(7), texts.at(8), texts.at(9),
                 texts.at(10), texts.at(11), texts.at(12), texts.at(13), texts.at(14), texts.at(15),
                 texts.at(16), texts.at(17), texts.at(18));
}
