/*
 * Builds the two channel forms, passes their signals on and keeps them in step. Both can show the
 * same settings entry, so an edit in one reloads the other from the settings.
 */
#include "sensing/sensingwidget.h"

#include "sensing/sensingchannel.h"

#include <QHBoxLayout>

SensingWidget::SensingWidget(QWidget *parent)
    : QWidget(parent)
    , layout(new QHBoxLayout)
{
    for (int channel = 0; channel < 2; ++channel) {
        auto *form = new SensingChannel(channel, nullptr);
        channels.append(form);
        layout->addWidget(form);
        connect(form, &SensingChannel::sigSend, this, &SensingWidget::sigSend);
        // The window hears of the edit before the other form reloads.
        connect(form, &SensingChannel::someValueChanged, this, &SensingWidget::sigValueChanged);
        connect(form, &SensingChannel::someValueChanged, this, &SensingWidget::updateOtherChannel);
    }
    layout->addStretch(0);
    setLayout(layout);
}

SensingWidget::~SensingWidget() = default;

void SensingWidget::sendAll()
{
    for (SensingChannel *form : qAsConst(channels))
        form->send();
}

void SensingWidget::updateUi()
{
    channels.at(0)->updateFields(0);
    channels.at(1)->updateFields(1);
}

void SensingWidget::updateOtherChannel()
{
    // Only a signal from a form identifies the edited one; called directly, sender() is null and
    // nothing reloads.
    const auto *edited = qobject_cast<SensingChannel *>(sender());
    if (!edited)
        return;
    const int entry = edited->selectedEntry();
    for (SensingChannel *form : qAsConst(channels)) {
        // The edited form is skipped, and -1 makes the other reload without changing its
        // selection.
        if (form != edited && form->selectedEntry() == entry)
            form->updateFields(-1);
    }
}
