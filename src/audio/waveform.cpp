/*
 * Turns stream bytes into pixmap tiles and copies the visible part of them to the widget. New
 * buffers and new play positions both end in paintTiles, which draws the tiles the buffer fully
 * covers; paintEvent only blits tiles already painted. Positions and lengths are byte counts in
 * the stream, and pixels are derived from them at the last step. The first tile begins at
 * m_tileArrayStart, which must not lie after m_windowPosition, and initialize has to run before
 * anything is shown.
 */
#include "audio/waveform.h"

#include "audio/audioutils.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QtEndian>

Waveform::Waveform(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(50);
}

Waveform::~Waveform()
{
    // The pixmaps are plain heap objects without a parent, so the widget has to delete them
    // itself.
    releasePixmaps();
}

void Waveform::initialize(const QAudioFormat &format, qint64 audioBufferSize,
                          qint64 windowDurationUs)
{
    qDebug() << "Waveform::initialize"
             << "audioBufferSize" << audioBufferSize << "windowDurationUs" << windowDurationUs;

    // Must come first: it clears the format and lengths set below and frees the old tile row.
    reset();

    m_format = format;
    m_tileLength = audioBufferSize;
    m_windowLength = audioLength(format, windowDurationUs);

    // The tile row has to cover the whole window from any position within
    // its first tile. A window too short to hold a frame still gets its row;
    // its pixmaps are empty and it shows nothing.
    int nTiles = 0;
    const bool drawable = m_tileLength > 0 && format.channelCount() > 0;
    if (drawable) {
        if (m_windowLength < m_tileLength) {
            nTiles = 2;
        } else {
            // With a window of 10 and tiles of 4 this gives 3, and the remainder makes it 4. A
            // window starting at byte 3 ends at 13, which three tiles (12 bytes) would not reach.
            nTiles = int(m_windowLength / m_tileLength + 1);
            if (m_windowLength % m_tileLength)
                ++nTiles;
        }
    }

    qDebug() << "Waveform::initialize"
             << "tileLength" << m_tileLength << "windowLength" << m_windowLength << "nTiles"
             << nTiles;

    if (!drawable)
        return;

    for (int i = 0; i < nTiles; ++i) {
        m_pixmaps.append(nullptr);
        m_tiles.append(Tile());
    }

    // Needs both lengths and the filled lists, as it sizes one pixmap for each entry and links it
    // to its tile.
    createPixmaps(size());
    m_active = true;
}

void Waveform::reset()
{
    qDebug() << "Waveform::reset";

    m_bufferPosition = 0;
    m_bufferLength = 0;
    m_buffer.clear();
    m_audioPosition = 0;
    m_format = QAudioFormat();
    m_active = false;
    releasePixmaps();
    m_tiles.clear();
    m_tileLength = 0;
    m_tileArrayStart = 0;
    m_windowPosition = 0;
    m_windowLength = 0;
}

void Waveform::bufferChanged(qlonglong position, qlonglong length, const QByteArray &buffer)
{
    qDebug() << "Waveform::bufferChanged"
             << "audioPosition" << m_audioPosition << "bufferPosition" << position << "bufferLength"
             << length;

    m_bufferPosition = position;
    m_bufferLength = length;
    // QByteArray shares its data, so keeping it costs no deep copy; later position changes paint
    // further tiles from it.
    m_buffer = buffer;
    paintTiles();
}

void Waveform::audioPositionChanged(qlonglong position)
{
    qDebug() << "Waveform::audioPositionChanged"
             << "audioPosition" << position << "bufferPosition" << m_bufferPosition
             << "bufferLength" << m_bufferLength;

    // A position before the buffer leaves the window where it is.
    if (position < m_bufferPosition)
        return;

    // Keep the window's end at the buffer's end whenever the stream is long
    // enough to fill it.
    const qint64 bufferEnd = m_bufferPosition + m_bufferLength;
    // With a buffer from 1000 to 1400 and a window of 300, position 1200 is pulled back to 1100. A
    // stream shorter than the window gives 0.
    if (position > bufferEnd - m_windowLength)
        position = qMax<qint64>(bufferEnd - m_windowLength, 0);

    m_audioPosition = position;
    setWindowPosition(position);
}

void Waveform::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);

    if (!m_active)
        return;

    qint64 pos = m_windowPosition;
    const qint64 windowEnd = m_windowPosition + m_windowLength;
    int destLeft = 0;
    // Each pass draws the part of one tile that lies in the window. With tiles of 4000 bytes from
    // 0 and a window from 3000 to 13000, the sections are 1000, 4000, 4000 and 1000 bytes.
    while (pos < windowEnd) {
        const TileLocation location = locateTile(pos);
        // Stops at the first tile not painted yet, leaving the rest of the widget black.
        if (location.index >= m_tiles.size() || !m_tiles.at(location.index).painted)
            break;

        const qint64 section = qMin(m_tileLength - location.byteOffset, windowEnd - pos);
        const int sourceRight = tilePixelX(location.byteOffset + section);
        const int destRight = windowPixelX(pos - m_windowPosition + section);

        // The extra column here and in dest makes neighbouring sections overlap by a pixel, so
        // rounding opens no gap between them.
        const QRectF source(location.pixelX, 0, sourceRight - location.pixelX + 1,
                            m_pixmapSize.height());
        const QRectF dest(destLeft, 0, destRight - destLeft + 1, height());
        painter.drawPixmap(dest, *m_tiles.at(location.index).pixmap, source);

        pos = tileStart(location.index + 1);
        destLeft = destRight;
    }
}

void Waveform::resizeEvent(QResizeEvent *event)
{
    if (event->size() != event->oldSize())
        createPixmaps(event->size());
}

void Waveform::createPixmaps(const QSize &widgetSize)
{
    // A tile's picture has the horizontal scale of the window on the widget.
    const int pixmapWidth
        = m_windowLength > 0 ? int(double(m_tileLength) * widgetSize.width() / m_windowLength) : 0;
    m_pixmapSize = QSize(pixmapWidth, widgetSize.height());

    qDebug() << "Waveform::createPixmaps"
             << "widgetSize" << widgetSize << "pixmapSize" << m_pixmapSize;

    for (int i = 0; i < m_pixmaps.size(); ++i) {
        delete m_pixmaps[i];
        m_pixmaps[i] = new QPixmap(m_pixmapSize);
    }
    // Relinks every tile, since the old pointers are now deleted, and marks it unpainted because a
    // new pixmap has no defined content. The next paintTiles draws them again.
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i].pixmap = m_pixmaps.at(i);
        m_tiles[i].painted = false;
    }
}

void Waveform::releasePixmaps()
{
    qDeleteAll(m_pixmaps);
    m_pixmaps.clear();
    for (Tile &tile : m_tiles)
        tile.pixmap = nullptr;
}

// Returns whether a tile was painted and a repaint thus requested, which setWindowPosition uses to
// avoid asking twice.
bool Waveform::paintTiles()
{
    qDebug() << "Waveform::paintTiles";

    bool updated = false;
    const qint64 bufferEnd = m_bufferPosition + m_bufferLength;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const qint64 start = tileStart(i);
        const qint64 end = start + m_tileLength;
        // A tile the buffer covers only in part waits: with bytes 0 to 6000 at hand, a tile from
        // 4000 to 8000 stays unpainted.
        if (!m_tiles.at(i).painted && start >= m_bufferPosition && end <= bufferEnd) {
            paintTile(i);
            updated = true;
        }
    }
    if (updated)
        update();
    return updated;
}

// Expects the whole tile to lie within the buffer, as paintTiles has checked.
void Waveform::paintTile(int index)
{
    const qint64 start = tileStart(index);
    const qint64 end = start + m_tileLength;

    qDebug() << "Waveform::paintTile"
             << "index" << index << "bufferPosition" << m_bufferPosition << "bufferLength"
             << m_bufferLength << "start" << start << "end" << end;

    Tile &tile = m_tiles[index];
    // Set even for an empty pixmap, so that such a tile is not tried again on each call.
    tile.painted = true;
    if (tile.pixmap->isNull())
        return;

    const int channels = m_format.channelCount();
    const qint64 byteOffset = start - m_bufferPosition;
    const qint64 firstSample = byteOffset / 2;
    // Two bytes per sample: 4000 bytes of stereo hold 1000 frames.
    const qint64 framesPerTile = m_tileLength / (2 * channels);
    const int width = m_pixmapSize.width();
    const int height = m_pixmapSize.height();
    // Maps -1.0 to row 0 and 0.0 to the middle; with 50 rows, 0.5 lands on row 37.
    const auto rowOf = [height](double real) { return int((real + 1.0) * 0.5 * height); };

    tile.pixmap->fill(Qt::black);
    QPainter painter(tile.pixmap);
    painter.setPen(QPen(QColor(Qt::white)));

    // Continue the line of the frame before the tile when the buffer holds
    // it, else start from the middle row.
    const double before
        = byteOffset >= 2 * channels ? pcmToReal(bufferSample(firstSample - channels)) : 0.0;
    QPoint previous(0, rowOf(before));
    for (qint64 i = 0; i < framesPerTile; ++i) {
        // Stepping by whole frames draws a single channel; stereo reads samples 0, 2, 4 and so on
        // from the tile's start.
        const double value = pcmToReal(bufferSample(firstSample + i * channels));
        // In a stereo tile of 4000 bytes and 200 pixels, frame 500 starts at byte 2000 and lands
        // on x 100.
        const int x = int(double(2 * i * channels) / m_tileLength * width);
        const QPoint point(x, rowOf(value));
        painter.drawLine(previous, point);
        previous = point;
    }
}

void Waveform::setWindowPosition(qint64 position)
{
    const qint64 old = m_windowPosition;

    qDebug() << "Waveform::setWindowPosition"
             << "old" << old << "new" << position << "tileArrayStart" << m_tileArrayStart;

    m_windowPosition = position;

    // Tiles are recycled forwards only, so a step back discards the row and restarts it at the new
    // position.
    if (position < old) {
        resetTiles(position);
    } else {
        const qint64 offset = position - m_tileArrayStart;
        // From row start 0 with four tiles of 4000, position 9000 shuffles two tiles and the row
        // then starts at 8000. A jump past the row restarts it. The empty test also keeps the
        // division away from a zero tile length.
        if (!m_tiles.isEmpty() && offset < m_tiles.size() * m_tileLength)
            shuffleTiles(int(offset / m_tileLength));
        else
            resetTiles(position);
    }

    if (!paintTiles() && m_windowPosition != old)
        update();
}

void Waveform::resetTiles(qint64 newStartPos)
{
    qDebug() << "Waveform::resetTiles"
             << "newStartPos" << newStartPos;

    // Only the flags are cleared; the pixmaps stay and are drawn over later.
    for (Tile &tile : m_tiles)
        tile.painted = false;
    m_tileArrayStart = newStartPos;
}

void Waveform::shuffleTiles(int n)
{
    qDebug() << "Waveform::shuffleTiles"
             << "n" << n;

    // The row's start advances with each tile moved, so the remaining tiles keep their stream
    // positions and their painted pictures stay valid.
    while (n-- > 0) {
        Tile tile = m_tiles.takeFirst();
        tile.painted = false;
        m_tiles.append(tile);
        m_tileArrayStart += m_tileLength;
    }

    qDebug() << "Waveform::shuffleTiles"
             << "tileArrayStart" << m_tileArrayStart;
}

qint64 Waveform::tileStart(int index) const
{
    return m_tileArrayStart + index * m_tileLength;
}

// Needs a position at or after m_tileArrayStart and a nonzero tile length. The index may lie past
// the row's end, so the caller checks it.
Waveform::TileLocation Waveform::locateTile(qint64 position) const
{
    TileLocation location;
    const qint64 offset = position - m_tileArrayStart;
    location.index = int(offset / m_tileLength);
    location.byteOffset = offset % m_tileLength;
    location.pixelX = tilePixelX(location.byteOffset);
    return location;
}

int Waveform::tilePixelX(qint64 byteOffset) const
{
    // An offset of a full tile length gives the pixmap's width, which serves as the right edge of
    // a section.
    return int(double(byteOffset) / m_tileLength * m_pixmapSize.width());
}

int Waveform::windowPixelX(qint64 byteOffset) const
{
    // Called only while a section is drawn, which implies a window length above zero.
    return int(double(byteOffset) / m_windowLength * width());
}

qint16 Waveform::bufferSample(qint64 index) const
{
    // Both bytes must exist: in a buffer of 10 bytes index 4 is the last one read, and index 5
    // gives 0.
    if (index < 0 || 2 * index + 1 >= m_buffer.size())
        return 0;
    return qFromLittleEndian<qint16>(m_buffer.constData() + 2 * index);
}
