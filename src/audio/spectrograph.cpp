/*
 * Draws a spectrum as a bar chart and lets a mouse press pick out one frequency band. Incoming
 * points are kept in m_spectrum and folded into m_bars, so a changed bar count or range can be
 * applied to the last spectrum without waiting for a new one. Painting reads only the finished
 * bars. A press announces the band's limits and highlights it until a timer clears the selection.
 */
#include "audio/spectrograph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace {
const int HighlightDurationMs = 2000;
const int HorizontalSections = 10;
} // namespace

Spectrograph::Spectrograph(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(100);
}

Spectrograph::~Spectrograph() = default;

void Spectrograph::configure(int barCount, qreal lowFrequency, qreal highFrequency)
{
    m_bars.resize(qMax(barCount, 0));
    m_lowFrequency = lowFrequency;
    m_highFrequency = highFrequency;
    rebuildBars();
}

void Spectrograph::reset()
{
    // Zeroes the points but keeps their count, then passes them through the normal path so that
    // the bars are rebuilt too.
    m_spectrum.reset();
    spectrumChanged(m_spectrum);
}

void Spectrograph::spectrumChanged(const FrequencySpectrum &spectrum)
{
    m_spectrum = spectrum;
    rebuildBars();
}

void Spectrograph::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event)
    if (m_timerId != -1)
        killTimer(m_timerId);
    // Qt timers repeat, so the first tick kills this one and ends the highlight.
    m_timerId = -1;
    m_selectedBar = -1;
    update();
}

void Spectrograph::mousePressEvent(QMouseEvent *event)
{
    // Without bars there is no band to announce.
    if (m_bars.isEmpty() || width() <= 0)
        return;
    // With 10 bars on 300 pixels, column 95 gives 950 / 300 = bar 3. The 64-bit product cannot
    // overflow.
    const int x = qRound(event->localPos().x());
    // A press on the border can round to a column just outside the widget.
    const int index = qBound(0, int(qint64(x) * m_bars.count() / width()), m_bars.count() - 1);
    highlightBar(index);
}

void Spectrograph::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int n = m_bars.count();

    painter.fillRect(rect(), Qt::black);

    if (m_selectedBar != -1 && n != 0)
        painter.fillRect(m_selectedBar * w / n, 0, w / n, h, QColor(202, 202, 64));

    QColor barColor(51, 204, 102);
    QColor clippedColor(255, 255, 0);

    QPen gridPen(barColor.darker(200));
    painter.setPen(gridPen);
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, 0, h - 1);
    painter.drawLine(0, h - 1, 0, 0);

    gridPen.setDashPattern({ 2, 2 });
    painter.setPen(gridPen);
    if (n > 1) {
        for (int k = 1; k < n; ++k) {
            const int x = k * (w / n);
            painter.drawLine(x, 0, x, h - 1);
        }
    }
    for (int k = 1; k < HorizontalSections; ++k) {
        const int y = k * (h / HorizontalSections);
        painter.drawLine(0, y, w - 1, y);
    }

    barColor = barColor.lighter(150);
    barColor.setAlphaF(0.75);
    clippedColor.setAlphaF(0.75);

    if (n > 0) {
        // A width of 320 with 10 bars gives slot 32, bar width 25, gap 7 and margin 3. With more
        // bars than pixels, slot is 0 and no bar shows.
        const int slot = w / n;
        const int barWidth = int(0.8 * slot);
        const int gap = slot - barWidth;
        const int spare = w - n * slot;
        const int margin = (spare + gap) / 2;
        const int barHeight = h - 2 * gap;
        const int bottom = h - 1 - gap;
        for (int k = 0; k < n; ++k) {
            const Bar &bar = m_bars.at(k);
            // Rows above the widget or below the bar's foot draw nothing, so
            // the top can be bounded there; this keeps huge or non-numeric
            // values out of the integer conversion.
            const double topRow = (1.0 - bar.value) * barHeight + gap;
            const int top = topRow >= 0.0 ? int(qMin(topRow, double(bottom + 1))) : 0;
            // A value of 0 puts the top one row below the foot, so the bar is skipped.
            if (std::isnan(topRow) || top > bottom)
                continue;
            painter.fillRect(margin + k * slot, top, barWidth, bottom - top + 1,
                             bar.clipped ? clippedColor : barColor);
        }
    }
}

void Spectrograph::rebuildBars()
{
    for (Bar &bar : m_bars)
        bar = Bar();

    for (const FrequencySpectrum::Element &element : qAsConst(m_spectrum)) {
        // The range is half open: a point exactly at the high frequency belongs to no bar.
        if (element.frequency >= m_lowFrequency && element.frequency < m_highFrequency) {
            const int index = barForFrequency(element.frequency);
            if (index < 0)
                continue;
            Bar &bar = m_bars[index];
            // Points sharing a band are not summed: the largest amplitude sets the height, and one
            // clipped point marks the whole bar.
            bar.value = qMax(bar.value, element.amplitude);
            bar.clipped = bar.clipped || element.clipped;
        }
    }

    update();
}

void Spectrograph::highlightBar(int index)
{
    const QPair<qreal, qreal> range = barFrequencyRange(index);
    const QString message = QStringLiteral("%1 - %2 Hz").arg(range.first).arg(range.second);
    emit infoMessage(message, HighlightDurationMs);

    // An earlier press may still have its timer running, which would end the new highlight too
    // soon.
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = startTimer(HighlightDurationMs);

    m_selectedBar = index;
    update();
}

// -1 without bars; a point that rounding puts one band past the range goes
// to the last bar.
int Spectrograph::barForFrequency(qreal frequency) const
{
    const int n = m_bars.count();
    if (n == 0)
        return -1;
    const qreal bandWidth = (m_highFrequency - m_lowFrequency) / n;
    const qreal index = (frequency - m_lowFrequency) / bandWidth;
    // Written as a negation so that NaN also lands here and never reaches the integer conversion.
    if (!(index < n))
        return n - 1;
    return index < 0 ? 0 : int(index);
}

QPair<qreal, qreal> Spectrograph::barFrequencyRange(int index) const
{
    // Needs at least one bar, which mousePressEvent ensures. For 0 to 1000 Hz in 10 bars, index 2
    // gives 200 to 300.
    const qreal bandWidth = (m_highFrequency - m_lowFrequency) / m_bars.count();
    return qMakePair(m_lowFrequency + index * bandWidth, m_lowFrequency + (index + 1) * bandWidth);
}
