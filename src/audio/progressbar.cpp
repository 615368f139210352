/*
 * Draws playback progress as coloured spans scaled from byte counts to pixels. Each slot stores
 * its value and repaints the widget at once, and paintEvent derives the whole picture from the
 * stored numbers. A new buffer length clears the positions, so old ones are never scaled against
 * it.
 */
#include "audio/progressbar.h"

#include <QPainter>

namespace {

const int MinimumHeight = 30;
const QColor PlayedColor(0, 0, 255);
const QColor WindowColor(0, 255, 0);

// x of a byte count on a bar of the given width, truncated toward zero; kept
// just outside the bar when the count lies beyond it.
int barX(qint64 bytes, qint64 bufferLength, int width)
{
    // The caller must rule out a zero bufferLength. For example, 250 of 1000 bytes on a 200-pixel
    // bar gives 50.
    const double x = double(bytes) / double(bufferLength) * width;
    return int(qBound(-1.0, x, double(width) + 1.0));
}

} // namespace

ProgressBar::ProgressBar(QWidget *parent)
    : QWidget(parent)
    , m_bufferLength(0)
    , m_recordPosition(0)
    , m_playPosition(0)
    , m_windowPosition(0)
    , m_windowLength(0)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(MinimumHeight);
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::startBuffer(qint64 length)
{
    m_bufferLength = length;
    m_recordPosition = 0;
    m_playPosition = 0;
    m_windowPosition = 0;
    m_windowLength = 0;
}

void ProgressBar::reset()
{
    startBuffer(0);
    update();
}

void ProgressBar::bufferLengthChanged(qint64 length)
{
    startBuffer(length);
    repaint();
}

void ProgressBar::recordPositionChanged(qint64 recordPosition)
{
    m_recordPosition = recordPosition;
    repaint();
}

void ProgressBar::playPositionChanged(qint64 playPosition)
{
    m_playPosition = playPosition;
    repaint();
}

void ProgressBar::windowChanged(qint64 position, qint64 length)
{
    m_windowPosition = position;
    m_windowLength = length;
    repaint();
}

void ProgressBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Leaves the bar black, and keeps barX from dividing by zero.
    if (m_bufferLength == 0)
        return;

    const int w = width();
    const int h = height();
    // Either end may come first.
    const int played = barX(m_playPosition, m_bufferLength, w);
    const int recorded = barX(m_recordPosition, m_bufferLength, w);
    // With the record position at 0, the span runs from the left edge to the play position.
    const int left = qMin(played, recorded);
    painter.fillRect(QRect(left, 0, qMax(played, recorded) - left, h), PlayedColor);

    const int windowLeft = barX(m_windowPosition, m_bufferLength, w);
    // The length uses the same scale as a position. A window narrower than one pixel truncates to
    // 0 and is not drawn.
    const int windowWidth = barX(m_windowLength, m_bufferLength, w);
    if (windowWidth > 0)
        painter.fillRect(QRect(windowLeft, 0, windowWidth, h), WindowColor);
}
