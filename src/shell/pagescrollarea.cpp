#include "shell/pagescrollarea.h"

PageScrollArea::PageScrollArea(QWidget *page, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(page);
    // Not a stop of its own on the way through the page's fields; the area
    // still scrolls to whichever of them takes the focus.
    setFocusPolicy(Qt::NoFocus);
    // The tab's own background shows through, as it did around a bare page.
    page->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

PageScrollArea::~PageScrollArea() = default;

QSize PageScrollArea::sizeHint() const
{
    // The base class caps its hint at a few dozen lines of text, which would
    // open every window small however large the screen.
    const QWidget *page = widget();
    if (!page)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return page->sizeHint().expandedTo(page->minimumSizeHint()).boundedTo(page->maximumSize())
        + QSize(frame, frame);
}
