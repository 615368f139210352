#include "shell/pagescrollarea.h"

#include <QScrollBar>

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
    // Room for the vertical scroll bar that a window capped by its screen
    // brings, so that the page does not scroll sideways as well.
    const int scrollBar = verticalScrollBar()->sizeHint().width();
    return page->sizeHint().expandedTo(page->minimumSizeHint()).boundedTo(page->maximumSize())
        + QSize(frame + scrollBar, frame);
}
