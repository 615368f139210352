#ifndef AUDIOPAGECONTROLS_H
#define AUDIOPAGECONTROLS_H

#include "audio/audiowidget.h"
#include "audio/engine.h"

#include <QLabel>
#include <QPushButton>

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

#endif // AUDIOPAGECONTROLS_H
