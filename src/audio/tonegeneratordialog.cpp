/*
 * Builds the form and keeps a slider and a spin box showing the same frequency, of which the
 * slider's value is the one read back. Ticking the sweep box only disables the frequency controls,
 * so frequency() still gives the slider's value during a sweep, while the amplitude stays editable
 * in both modes.
 */
#include "audio/tonegeneratordialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Whole Hz, shared by slider and spin box so that neither clamps a value taken from the other.
const int MinimumFrequency = 1;
const int MaximumFrequency = 300;
const int DefaultFrequency = 100;
} // namespace

ToneGeneratorDialog::ToneGeneratorDialog(QWidget *parent)
    : QDialog(parent)
    , m_frequencySweepCheckBox(new QCheckBox(tr("Frequency sweep"), this))
    , m_toneWidget(new QWidget(this))
    , m_frequencyWidget(new QWidget(this))
    , m_frequencySlider(new QSlider(Qt::Horizontal, this))
    , m_frequencySpinBox(new QSpinBox(this))
    , m_amplitudeSpinBox(new QDoubleSpinBox(this))
{
    m_toneWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_frequencySlider->setRange(MinimumFrequency, MaximumFrequency);
    // Slider and spin box each get the default here because they are not connected yet.
    m_frequencySlider->setValue(DefaultFrequency);
    m_frequencySpinBox->setRange(MinimumFrequency, MaximumFrequency);
    m_frequencySpinBox->setValue(DefaultFrequency);

    m_amplitudeSpinBox->setRange(0.0, 1.0);
    m_amplitudeSpinBox->setDecimals(2);
    m_amplitudeSpinBox->setSingleStep(0.1);
    m_amplitudeSpinBox->setValue(1.0);

    auto *frequencyLayout = new QGridLayout(m_frequencyWidget);
    frequencyLayout->addWidget(new QLabel(tr("Frequency (Hz)"), m_frequencyWidget), 0, 0, 2, 1);
    frequencyLayout->addWidget(m_frequencySlider, 0, 1);
    frequencyLayout->addWidget(m_frequencySpinBox, 1, 1);

    auto *toneLayout = new QGridLayout(m_toneWidget);
    toneLayout->addWidget(m_frequencySweepCheckBox, 0, 1);
    // Spans both columns; adding it to this layout also makes it a child of m_toneWidget.
    toneLayout->addWidget(m_frequencyWidget, 1, 0, 1, 2);
    toneLayout->addWidget(new QLabel(tr("Amplitude"), m_toneWidget), 2, 0);
    toneLayout->addWidget(m_amplitudeSpinBox, 2, 1);

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *dialogLayout = new QVBoxLayout(this);
    dialogLayout->addWidget(m_toneWidget);
    dialogLayout->addWidget(buttonBox);

    connect(m_frequencySweepCheckBox, &QCheckBox::toggled, this,
            &ToneGeneratorDialog::frequencySweepEnabled);
    // Each control sets the other. The loop ends by itself because setValue emits valueChanged
    // only on a real change: dragging to 150 sets the spin box, whose signal hands the slider the
    // 150 it already has.
    connect(m_frequencySlider, &QSlider::valueChanged, m_frequencySpinBox, &QSpinBox::setValue);
    connect(m_frequencySpinBox, qOverload<int>(&QSpinBox::valueChanged), m_frequencySlider,
            &QSlider::setValue);
    connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);

    m_frequencySweepCheckBox->setChecked(false);
    // Called directly, since unchecking a box that is already unchecked emits no toggled signal.
    frequencySweepEnabled(false);
}

ToneGeneratorDialog::~ToneGeneratorDialog() = default;

bool ToneGeneratorDialog::isFrequencySweepEnabled() const
{
    return m_frequencySweepCheckBox->isChecked();
}

double ToneGeneratorDialog::frequency() const
{
    return m_frequencySlider->value();
}

double ToneGeneratorDialog::amplitude() const
{
    return m_amplitudeSpinBox->value();
}

void ToneGeneratorDialog::frequencySweepEnabled(bool enabled)
{
    // Disabling the container disables its label, slider and spin box together and keeps their
    // values.
    m_frequencyWidget->setEnabled(!enabled);
}
