#ifndef PROGRESSBAR_H
#define PROGRESSBAR_H

#include <QWidget>

// A bar over the whole buffer: the played span in blue, the analysis window
// in green, on black. Every length and position is a byte count.
class ProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);
    ~ProgressBar() override;

    // Everything back to 0, the buffer length too.
    void reset();

public slots:
    // A new buffer: the positions and the window start again from 0.
    void bufferLengthChanged(qint64 length);
    void recordPositionChanged(qint64 recordPosition);
    void playPositionChanged(qint64 playPosition);
    void windowChanged(qint64 position, qint64 length);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A new buffer starts with nothing played and no window.
    void startBuffer(qint64 length);

    qint64 m_bufferLength;
    qint64 m_recordPosition;
    qint64 m_playPosition;
    qint64 m_windowPosition;
    qint64 m_windowLength;
};

#endif // PROGRESSBAR_H
