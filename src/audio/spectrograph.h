#ifndef SPECTROGRAPH_H
#define SPECTROGRAPH_H

#include "audio/frequencyspectrum.h"

#include <QPair>
#include <QVector>
#include <QWidget>

// Shows a frequency spectrum as a row of bars over a dashed grid. The bars
// split a frequency range into equal bands; each is as tall as the largest
// amplitude of its band and turns yellow when a point of its band is clipped.
// A click highlights the bar under the mouse for two seconds and announces
// its band.
class Spectrograph : public QWidget
{
    Q_OBJECT

public:
    explicit Spectrograph(QWidget *parent = nullptr);
    ~Spectrograph() override;

    // lowFrequency is included in the range, highFrequency is not.
    void configure(int barCount, qreal lowFrequency, qreal highFrequency);

signals:
    void infoMessage(const QString &message, int intervalMs);

public slots:
    void reset();
    void spectrumChanged(const FrequencySpectrum &spectrum);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Bar {
        qreal value = 0.0;
        bool clipped = false;
    };

    void rebuildBars();
    void highlightBar(int index);
    int barForFrequency(qreal frequency) const;
    QPair<qreal, qreal> barFrequencyRange(int index) const;

    QVector<Bar> m_bars;
    int m_selectedBar = -1;
    int m_timerId = -1;
    qreal m_lowFrequency = 0.0;
    qreal m_highFrequency = 0.0;
    FrequencySpectrum m_spectrum;
};

#endif // SPECTROGRAPH_H
