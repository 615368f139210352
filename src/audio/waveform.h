#ifndef WAVEFORM_H
#define WAVEFORM_H

#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QSize>
#include <QWidget>

class QPixmap;

// Draws the played signal as a scrolling waveform, white on black: a window
// of audio bytes from the play position is stretched across the width. The
// signal is drawn once into a row of pixmap tiles of a fixed byte length; the
// window slides over them and tiles that fall behind it are recycled to the
// far end of the row.
class Waveform : public QWidget
{
    Q_OBJECT

public:
    explicit Waveform(QWidget *parent = nullptr);
    ~Waveform() override;

    // audioBufferSize is the byte length of the buffers that bufferChanged
    // will deliver and becomes the tile length; windowDurationUs the time
    // shown across the widget. The format is 16-bit signed PCM. Without a
    // tile length, channels or a window the view stays black.
    void initialize(const QAudioFormat &format, qint64 audioBufferSize, qint64 windowDurationUs);
    void reset();

public slots:
    // buffer holds the stream's bytes from position on, at least length many.
    void bufferChanged(qlonglong position, qlonglong length, const QByteArray &buffer);
    void audioPositionChanged(qlonglong position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Tile {
        QPixmap *pixmap = nullptr; // one of m_pixmaps
        bool painted = false;
    };

    struct TileLocation {
        int index = 0;
        qint64 byteOffset = 0;
        int pixelX = 0;
    };

    void createPixmaps(const QSize &widgetSize);
    void releasePixmaps();
    bool paintTiles();
    void paintTile(int index);
    void setWindowPosition(qint64 position);
    void resetTiles(qint64 newStartPos);
    void shuffleTiles(int n);

    qint64 tileStart(int index) const;
    TileLocation locateTile(qint64 position) const;
    int tilePixelX(qint64 byteOffset) const;
    int windowPixelX(qint64 byteOffset) const;
    // The 16-bit sample at index of the buffer; 0 where the buffer is shorter
    // than its stated length.
    qint16 bufferSample(qint64 index) const;

    qint64 m_bufferPosition = 0;
    qint64 m_bufferLength = 0;
    QByteArray m_buffer;
    qint64 m_audioPosition = 0;
    QAudioFormat m_format;
    bool m_active = false;
    QSize m_pixmapSize;
    QList<QPixmap *> m_pixmaps;
    QList<Tile> m_tiles;
    qint64 m_tileLength = 0;
    qint64 m_tileArrayStart = 0;
    qint64 m_windowPosition = 0;
    qint64 m_windowLength = 0;
};

#endif // WAVEFORM_H
