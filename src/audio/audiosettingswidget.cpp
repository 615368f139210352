/*
 * Builds a grid of sixteen spin boxes and keeps it in step with one settings group. Each box
 * carries its channel, row and type as dynamic properties, from which its settings key is rebuilt
 * for both loading and storing. The constructor creates the boxes and then fills them through
 * init, which later calls use to reload them. An edit runs the other way through updateSettings,
 * which stores it, syncs and announces it; a reload that changes a box takes that same path.
 */
#include "audio/audiosettingswidget.h"

#include "link/settingsstore.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariant>

namespace {

const char *const KeyPattern = "ch%1sw%2type%3";

// Column headers of one channel, left to right, and the setting type each
// column edits: the kit numbers Vmax before Vmin.
const char *const ColumnLabels[] = { "Amplitude", "Offset", "Vmin", "Vmax" };
const int ColumnTypes[] = { 0, 1, 3, 2 };
const int ColumnsPerChannel = 4;

// Channel 1, row 0 and type 2 give "ch1sw0type2". With one-digit numbers the key has 11 characters
// and its digits at positions 2, 5 and 10, where setRequest in the controller picks them up.
QString settingKey(int channel, int sw, int type)
{
    return QString::fromLatin1(KeyPattern).arg(channel).arg(sw).arg(type);
}

QString boxKey(const QObject *box)
{
    return settingKey(box->property("channel").toInt(), box->property("sw").toInt(),
                      box->property("type").toInt());
}

QLabel *centredLabel(const QString &text)
{
    QLabel *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AudioSettingsWidget::AudioSettingsWidget(char setCommand, char saveCommand, char readCommand,
                                         const QString &group, int readType, QWidget *parent)
    : QWidget(parent)
    , setCommand(setCommand)
    , saveCommand(saveCommand)
    , readCommand(readCommand)
    , group(group)
    , readType(readType)
{
    // init loops over boxes, so they have to exist first.
    createUi();
    init();
}

AudioSettingsWidget::~AudioSettingsWidget() = default;

void AudioSettingsWidget::createUi()
{
    horizontalLayout = new QHBoxLayout(this);
    verticalLayout = new QVBoxLayout;
    gridLayout = new QGridLayout;

    gridLayout->addWidget(centredLabel(QStringLiteral("SW1")), 0, 0, 2, 1, Qt::AlignCenter);
    gridLayout->addWidget(centredLabel(QStringLiteral("Channel A")), 0, 1, 1, ColumnsPerChannel,
                          Qt::AlignCenter);
    gridLayout->addWidget(centredLabel(QStringLiteral("Channel B")), 0, 1 + ColumnsPerChannel, 1,
                          ColumnsPerChannel, Qt::AlignCenter);
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < ColumnsPerChannel; ++i)
            gridLayout->addWidget(centredLabel(QLatin1String(ColumnLabels[i])), 1,
                                  1 + channel * ColumnsPerChannel + i, Qt::AlignCenter);
    }
    gridLayout->addWidget(centredLabel(QStringLiteral("OFF")), 2, 0, Qt::AlignCenter);
    gridLayout->addWidget(centredLabel(QStringLiteral("ON")), 3, 0, Qt::AlignCenter);

    for (int sw = 0; sw < 2; ++sw) {
        for (int column = 1; column <= 2 * ColumnsPerChannel; ++column) {
            QDoubleSpinBox *box = new QDoubleSpinBox;
            box->setRange(-95, 95);
            box->setSingleStep(0.5);
            box->setDecimals(2);
            // Columns count from 1 because column 0 holds the row labels. Column 7 gives channel 6
            // / 4 = 1 and index 6 % 4 = 2, so type 3, Vmin.
            box->setProperty("channel", (column - 1) / ColumnsPerChannel);
            box->setProperty("sw", sw);
            box->setProperty("type", ColumnTypes[(column - 1) % ColumnsPerChannel]);
            gridLayout->addWidget(box, 2 + sw, column, Qt::AlignCenter);
            connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                    &AudioSettingsWidget::updateSettings);
            boxes.append(box);
        }
    }

    // Keep the grid at the top left however large the page grows.
    verticalLayout->addLayout(gridLayout);
    verticalLayout->addStretch();
    // Joining the layout installed on this widget gives the labels and boxes, created without a
    // parent, their parent and so their owner.
    horizontalLayout->addLayout(verticalLayout);
    horizontalLayout->addStretch();
}

void AudioSettingsWidget::init()
{
    QSettings settings;
    // Only a missing group gets defaults: a group the user or the kit has
    // filled keeps what it holds, even with keys missing.
    if (!settings.childGroups().contains(group, Qt::CaseSensitive)) {
        settings.beginGroup(group);
        for (int sw = 0; sw < 2; ++sw) {
            for (int channel = 0; channel < 2; ++channel) {
                for (int type = 0; type < 4; ++type)
                    settings.setValue(settingKey(channel, sw, type), 0.0);
            }
        }
        settings.endGroup();
    }
    SettingsStore::sync(settings);

    // A box whose value changes here stores the rounded, clamped value back
    // through updateSettings.
    settings.beginGroup(group);
    // A missing key loads as 0. A stored 1.234 shows as 1.23 and is written back so, but only if
    // the box showed another value before: without a change there is no signal and the group keeps
    // 1.234.
    for (QDoubleSpinBox *box : qAsConst(boxes))
        box->setValue(settings.value(boxKey(box), 0).toDouble());
    settings.endGroup();
}

void AudioSettingsWidget::updateSettings(double value)
{
    Q_UNUSED(value)
    const QDoubleSpinBox *box = qobject_cast<const QDoubleSpinBox *>(sender());
    // sender() is set only while a signal is being delivered, so a direct call finds no box and
    // stores nothing.
    if (!box)
        return;

    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(boxKey(box), box->value());
    settings.endGroup();
    SettingsStore::sync(settings);
    emit sigAudioSettingUpdated();
}
