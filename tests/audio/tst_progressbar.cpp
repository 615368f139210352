/*
 * Drives a ProgressBar through its setters, grabs the painted widget and turns it into runs of
 * equal-coloured columns, so that a whole picture compares as a short list of strings.
 * columnRuns() produces the list from pixels and run() builds the expected entries in the same
 * format. The tests cover the size policy, how byte positions scale to pixels, and what a new
 * buffer length or a reset leaves visible.
 */
#include "audio/progressbar.h"
#include "support/testmain.h"

#include <QImage>

namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Green = qRgb(0, 255, 0);

// The colour of each column, read along the middle row, as runs of
// "colour:count".
QStringList columnRuns(ProgressBar &bar)
{
    const QImage image = bar.grab().toImage();
    QStringList runs;
    QRgb current = 0;
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        // The middle row may stand for a column only if the whole column has its colour. Otherwise
        // the one message returned matches no expected runs and shows up in the failed comparison.
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != image.pixel(x, image.height() / 2))
                return { QStringLiteral("column %1 is not one colour").arg(x) };
        }
        const QRgb pixel = image.pixel(x, image.height() / 2) | 0xFF000000u;
        // No run is open at the first column, so count keeps the initial current from being
        // written out as one.
        if (count > 0 && pixel != current) {
            runs << QStringLiteral("%1:%2").arg(current, 0, 16).arg(count);
            count = 0;
        }
        current = pixel;
        ++count;
    }
    // No colour change ends the last run, so it is added here.
    runs << QStringLiteral("%1:%2").arg(current, 0, 16).arg(count);
    return runs;
}

// Forces the alpha to opaque as columnRuns() does, so equal colours give equal text: run(Blue, 50)
// is "ff0000ff:50".
QString run(QRgb colour, int count)
{
    return QStringLiteral("%1:%2").arg(colour | 0xFF000000u, 0, 16).arg(count);
}

} // namespace

class TestProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void sizing();
    void spans_data();
    void spans();
    void newBufferStartsBlack();
    void resetClearsTheBufferLength();
};

void TestProgressBar::sizing()
{
    ProgressBar bar;
    QCOMPARE(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(bar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(bar.minimumHeight(), 30);
}

void TestProgressBar::spans_data()
{
    QTest::addColumn<qint64>("bufferLength");
    QTest::addColumn<qint64>("playPosition");
    QTest::addColumn<qint64>("recordPosition");
    QTest::addColumn<qint64>("windowPosition");
    QTest::addColumn<qint64>("windowLength");
    QTest::addColumn<QStringList>("runs");

    // A bar of 200 pixels: every 5 bytes of a 1000-byte buffer is a pixel.
    QTest::newRow("played quarter") << qint64(1000) << qint64(250) << qint64(0) << qint64(0)
                                    << qint64(0) << QStringList { run(Blue, 50), run(Black, 150) };
    QTest::newRow("whole buffer played") << qint64(1000) << qint64(1000) << qint64(0) << qint64(0)
                                         << qint64(0) << QStringList { run(Blue, 200) };
    // x is truncated toward zero: 1/3 of 200 is 66.67 pixels.
    QTest::newRow("truncated") << qint64(3) << qint64(1) << qint64(0) << qint64(0) << qint64(0)
                               << QStringList { run(Blue, 66), run(Black, 134) };
    // The ends of the blue span may come in either order.
    QTest::newRow("record ahead of play")
        << qint64(1000) << qint64(250) << qint64(750) << qint64(0) << qint64(0)
        << QStringList { run(Black, 50), run(Blue, 100), run(Black, 50) };
    // 250 and 350 bytes fall on pixels 50 and 70, and the green window is painted over the blue
    // that runs to pixel 100.
    QTest::newRow("window over the played part")
        << qint64(1000) << qint64(500) << qint64(0) << qint64(250) << qint64(100)
        << QStringList { run(Blue, 50), run(Green, 20), run(Blue, 30), run(Black, 100) };
    QTest::newRow("empty window draws nothing")
        << qint64(1000) << qint64(0) << qint64(0) << qint64(500) << qint64(0)
        << QStringList { run(Black, 200) };
    // A length of zero gives no scale to divide by, so nothing is drawn although the positions and
    // window are set.
    QTest::newRow("no buffer") << qint64(0) << qint64(250) << qint64(750) << qint64(100)
                               << qint64(100) << QStringList { run(Black, 200) };
}

void TestProgressBar::spans()
{
    QFETCH(qint64, bufferLength);
    QFETCH(qint64, playPosition);
    QFETCH(qint64, recordPosition);
    QFETCH(qint64, windowPosition);
    QFETCH(qint64, windowLength);
    QFETCH(QStringList, runs);

    ProgressBar bar;
    bar.resize(200, 30);
    // The length has to come first: a new one sends the positions and the window back to the
    // start.
    bar.bufferLengthChanged(bufferLength);
    bar.playPositionChanged(playPosition);
    bar.recordPositionChanged(recordPosition);
    bar.windowChanged(windowPosition, windowLength);
    QCOMPARE(columnRuns(bar), runs);
}

void TestProgressBar::newBufferStartsBlack()
{
    ProgressBar bar;
    bar.resize(200, 30);
    bar.bufferLengthChanged(1000);
    bar.playPositionChanged(500);
    bar.windowChanged(100, 100);
    QCOMPARE(columnRuns(bar),
             QStringList({ run(Blue, 20), run(Green, 20), run(Blue, 60), run(Black, 100) }));
    // Positions and window start again: black until the next play position.
    bar.bufferLengthChanged(2000);
    QCOMPARE(columnRuns(bar), QStringList { run(Black, 200) });
    // 1000 of 2000 bytes is pixel 100. The old window, had it survived, would show as green from
    // pixel 10 to 20.
    bar.playPositionChanged(1000);
    QCOMPARE(columnRuns(bar), QStringList({ run(Blue, 100), run(Black, 100) }));
}

void TestProgressBar::resetClearsTheBufferLength()
{
    ProgressBar bar;
    bar.resize(200, 30);
    bar.bufferLengthChanged(1000);
    bar.playPositionChanged(500);
    bar.reset();
    QCOMPARE(columnRuns(bar), QStringList { run(Black, 200) });
    // Without a buffer length no position shows.
    bar.playPositionChanged(500);
    // With the old length of 1000 this position would paint 100 blue columns.
    QCOMPARE(columnRuns(bar), QStringList { run(Black, 200) });
}

HPD_TEST_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
