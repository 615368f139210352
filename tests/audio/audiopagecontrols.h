#ifndef AUDIOPAGECONTROLS_H
#define AUDIOPAGECONTROLS_H

#include "audio/audiowidget.h"
#include "audio/engine.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

// The Audio page's controls, found the way the user sees them: the file
// button by its caption, then the two icon-only buttons, stop before play.
struct AudioPageControls {
    explicit AudioPageControls(AudioWidget *audioPage)
        : page(audioPage)
    {
        if (!page)
            return;
        engine = page->findChild<Engine *>();
        const auto buttons = page->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->text() == QLatin1String("Play file"))
                file = button;
            else if (button->text().isEmpty() && !stop)
                stop = button;
            else if (button->text().isEmpty())
                play = button;
        }
        // The info label is the page's own; the grid's labels lie deeper.
        info = page->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    }

    bool complete() const { return page && engine && file && stop && play && info; }

    AudioWidget *page = nullptr;
    Engine *engine = nullptr;
    QPushButton *file = nullptr;
    QPushButton *stop = nullptr;
    QPushButton *play = nullptr;
    QLabel *info = nullptr;
};

// A shown page of its own.
struct AudioPage : AudioPageControls {
    AudioPage()
        : AudioPageControls(new AudioWidget(nullptr))
        , owner(AudioPageControls::page)
    {
        owner->show();
    }

    std::unique_ptr<AudioWidget> owner;
};

// What the page last told the window about its device controls, and whether
// it has locked them since the watch began.
class EnableWatch : public QObject
{
public:
    explicit EnableWatch(AudioWidget *page)
    {
        connect(page, &AudioWidget::sigUpdateEnable, this, [this](bool enable) {
            locked = locked || !enable;
            last = enable;
        });
    }

    bool locked = false;
    bool last = false;
};

// Whether the page lets the window use its device controls again, with the
// engine stopped and play offered: what the user sees once a playback ends.
inline bool pageUnlocked(const AudioPageControls &audio, const EnableWatch &watch)
{
    return watch.last && audio.engine->state() == QAudio::StoppedState && !audio.stop->isEnabled()
        && audio.play->isEnabled();
}

// Clicks play and waits until the page has locked the device controls and
// then unlocked them again by itself: a playback that ends.
inline bool playUntilThePageUnlocks(AudioPageControls &audio, int timeoutMs)
{
    const EnableWatch watch(audio.page);
    QTest::mouseClick(audio.play, Qt::LeftButton);
    return QTest::qWaitFor([&] { return watch.locked && pageUnlocked(audio, watch); }, timeoutMs);
}

#endif // AUDIOPAGECONTROLS_H
