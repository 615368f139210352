/*
 * Sends made-up spectra and mouse clicks to a Spectrograph, grabs the widget as an image and sorts
 * its pixels into a few named kinds, so the checks speak of bars, grid and highlight instead of
 * colours. Each test function and data row gets a fresh, shown view from init(), held in m_view
 * until cleanup() deletes it. A test first calls configure() for the number of bars and the
 * frequency range, then sends a spectrum or a click, and last reads the picture or the infoMessage
 * signals.
 */
#include "audio/spectrograph.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// The pixel positions in the tests rest on this size: ten bars over 400 pixels give each a slot of
// 40.
const int Width = 400;
const int Height = 100;

struct Point {
    double frequency;
    double amplitude;
    bool clipped;
};

FrequencySpectrum spectrumOf(const QList<Point> &points)
{
    FrequencySpectrum spectrum(points.size());
    for (int i = 0; i < points.size(); ++i) {
        spectrum[i].frequency = points.at(i).frequency;
        spectrum[i].amplitude = points.at(i).amplitude;
        spectrum[i].clipped = points.at(i).clipped;
    }
    return spectrum;
}

QColor blend(const QColor &over, const QColor &under)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a),
                            over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

// Three steps per channel absorb the rounding of blended 8-bit colours. The kinds lie further
// apart: a clipped bar over black is about 191, 191, 0, the highlight 202, 202, 64.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3
        && qAbs(a.blue() - b.blue()) <= 3;
}

// What a pixel shows: "black", "grid", "highlight", "bar", "clipped", or
// "other" for anything the view should never paint.
QString kindOf(const QColor &pixel)
{
    const QColor black(Qt::black);
    const QColor grid = QColor(51, 204, 102).darker(200);
    const QColor highlight(202, 202, 64);
    QColor bar = QColor(51, 204, 102).lighter(150);
    bar.setAlphaF(0.75);
    QColor clipped(255, 255, 0);
    clipped.setAlphaF(0.75);

    if (near(pixel, black))
        return QStringLiteral("black");
    if (near(pixel, grid))
        return QStringLiteral("grid");
    if (near(pixel, highlight))
        return QStringLiteral("highlight");
    // Bars are only 75 % opaque, so their colour depends on what lies beneath, and both bar
    // colours are tried over each of the three backgrounds.
    for (const QColor &under : { black, grid, highlight }) {
        if (near(pixel, blend(bar, under)))
            return QStringLiteral("bar");
        if (near(pixel, blend(clipped, under)))
            return QStringLiteral("clipped");
    }
    return QStringLiteral("other");
}

int countInColumn(const QImage &image, int x, const QString &kind)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += kindOf(image.pixelColor(x, y)) == kind;
    return count;
}

int countInRow(const QImage &image, int y, const QString &kind)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += kindOf(image.pixelColor(x, y)) == kind;
    return count;
}

// First row of a bar or clipped bar in column x; -1 when the column has none.
int barTop(const QImage &image, int x)
{
    for (int y = 0; y < image.height(); ++y) {
        const QString kind = kindOf(image.pixelColor(x, y));
        if (kind == QLatin1String("bar") || kind == QLatin1String("clipped"))
            return y;
    }
    return -1;
}

} // namespace

// Lets QList<Point> serve as a test data column. The macro specialises a Qt template and so has to
// stand at global scope, outside the unnamed namespace of Point.
Q_DECLARE_METATYPE(Point)

class TestSpectrograph : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void geometry();
    void withoutBars();
    void bands_data();
    void bands();
    void rebuiltFromScratch();
    void resetEmptiesBars();
    void click_data();
    void click();
    void highlightLastsTwoSecondsAfterLastClick();
    void fewerPixelsThanBars();

private:
    QImage image() { return m_view->grab().toImage(); }
    // Grabs the view anew on each call, which lets a polling check see the highlight go away.
    // Tests that read many pixels keep one image instead.
    QString kindAt(int x, int y) { return kindOf(image().pixelColor(x, y)); }

    Spectrograph *m_view = nullptr;
};

void TestSpectrograph::init()
{
    m_view = new Spectrograph;
    m_view->resize(Width, Height);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // A window system may give a window another size, and then the pixel positions below would be
    // off.
    QCOMPARE(m_view->size(), QSize(Width, Height));
}

void TestSpectrograph::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

void TestSpectrograph::geometry()
{
    // Ten bars over 0 to 1000 cover 100 Hz each, so the points at 50, 150 and 250 land in bars 0,
    // 1 and 2.
    m_view->configure(10, 0.0, 1000.0);
    m_view->spectrumChanged(
        spectrumOf({ { 50, 0.5, false }, { 150, 1.0, false }, { 250, 0.5, true } }));
    const QImage picture = image();
    const auto at = [&](int x, int y) { return kindOf(picture.pixelColor(x, y)); };

    // Bar 0: x 4 to 35, rows 50 to 91 for a value of 0.5.
    QCOMPARE(at(3, 65), QStringLiteral("black"));
    QCOMPARE(at(4, 65), QStringLiteral("bar"));
    QCOMPARE(at(35, 65), QStringLiteral("bar"));
    QCOMPARE(at(36, 65), QStringLiteral("black"));
    QCOMPARE(at(20, 49), QStringLiteral("black"));
    QCOMPARE(barTop(picture, 20), 50);
    QCOMPARE(at(20, 91), QStringLiteral("bar"));
    QCOMPARE(at(20, 92), QStringLiteral("black"));
    // Bar 1: x 44 to 75, a full bar reaches row 8.
    QCOMPARE(at(43, 65), QStringLiteral("black"));
    QCOMPARE(at(44, 65), QStringLiteral("bar"));
    QCOMPARE(at(75, 65), QStringLiteral("bar"));
    QCOMPARE(at(76, 65), QStringLiteral("black"));
    // A full bar covers rows 8 to 91, 84 rows in all; the value 0.5 takes 42 of them and so starts
    // at row 50.
    QCOMPARE(barTop(picture, 60), 8);
    // Bar 2 holds a clipped point; bar 3 is empty.
    QCOMPARE(at(100, 65), QStringLiteral("clipped"));
    QCOMPARE(barTop(picture, 100), 50);
    QCOMPARE(barTop(picture, 140), -1);

    // Solid frame.
    QCOMPARE(countInColumn(picture, 0, "grid"), Height);
    QCOMPARE(countInColumn(picture, Width - 1, "grid"), Height);
    QCOMPARE(countInRow(picture, 0, "grid") + countInRow(picture, 0, "bar"), Width);
    QCOMPARE(countInRow(picture, Height - 1, "grid"), Width);
    // Dashed vertical lines at 40 ... 360, none between them.
    for (int x = 40; x <= 360; x += 40) {
        // A dashed line shows both colours. No bar hides it: bar 0 ends at column 35 and bar 1
        // starts at 44, with the line at 40 between them.
        QVERIFY2(countInColumn(picture, x, "grid") >= 30, qPrintable(QString::number(x)));
        QVERIFY(countInColumn(picture, x, "black") >= 30);
    }
    // Between the vertical lines a column meets the grid only at the nine horizontal lines and the
    // two frame rows, 11 pixels at most.
    QVERIFY(countInColumn(picture, 120 + 1, "grid") <= 11);
    // Dashed horizontal lines at 10 ... 90.
    for (int y = 10; y <= 90; y += 10) {
        QVERIFY2(countInRow(picture, y, "grid") >= 100, qPrintable(QString::number(y)));
        QVERIFY(countInRow(picture, y, "black") >= 100);
    }
    QVERIFY(countInRow(picture, 15, "grid") <= 11);
    // Nothing but the listed colours.
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            QVERIFY(at(x, y) != QLatin1String("other"));
    }
}

void TestSpectrograph::withoutBars()
{
    QSignalSpy messages(m_view, &Spectrograph::infoMessage);
    // Points inside the range have no bar to go to.
    m_view->configure(0, 0.0, 1000.0);
    m_view->spectrumChanged(spectrumOf({ { 150, 1.0, true } }));
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(45, 50));
    QTest::qWait(20);
    QCOMPARE(messages.count(), 0);

    const QImage picture = image();
    for (int y = 10; y <= 90; y += 10)
        QVERIFY(countInRow(picture, y, "grid") >= 100);
    for (int x = 1; x < Width - 1; ++x) {
        QVERIFY2(countInColumn(picture, x, "grid") <= 11, qPrintable(QString::number(x)));
        QCOMPARE(countInColumn(picture, x, "highlight"), 0);
        QCOMPARE(barTop(picture, x), -1);
    }
}

void TestSpectrograph::bands_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<Point>>("points");
    // Top row of each of the 10 bars, or -1; 'c' marks clipped bars.
    QTest::addColumn<QList<int>>("tops");
    QTest::addColumn<QString>("clipped");

    const QList<int> empty { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    QList<int> tops = empty;
    tops[0] = 50;
    QTest::newRow("at the low edge")
        << 0.0 << 1000.0 << QList<Point> { { 0, 0.5, false } } << tops << "..........";
    // The range is half open: 0 belongs to the first bar, while 1000 belongs to none.
    QTest::newRow("at the high edge")
        << 0.0 << 1000.0 << QList<Point> { { 1000, 0.5, true } } << empty << "..........";
    QTest::newRow("outside the range")
        << 500.0 << 1500.0
        << QList<Point> { { -5, 1.0, true }, { 499.9, 1.0, true }, { 2000, 1.0, true } } << empty
        << "..........";
    tops = empty;
    tops[1] = 50;
    // 110 and 190 share the band from 100 to 200. The larger value sets the height, and one
    // clipped point marks the bar even if it is the smaller.
    QTest::newRow("larger point, either clipped")
        << 0.0 << 1000.0 << QList<Point> { { 110, 0.25, true }, { 190, 0.5, false } } << tops
        << ".c........";
    QTest::newRow("larger point first")
        << 0.0 << 1000.0 << QList<Point> { { 190, 0.5, false }, { 110, 0.25, false } } << tops
        << "..........";
    tops = empty;
    tops[0] = 50;
    // (550 - 500) / 100 is 0.5, so the point goes to bar 0.
    QTest::newRow("shifted range")
        << 500.0 << 1500.0 << QList<Point> { { 550, 0.5, false } } << tops << "..........";
    // 0.8999999999999999 / 0.09 rounds to 10: it goes to the last bar.
    tops = empty;
    tops[9] = 50;
    QTest::newRow("rounded past the last band")
        << 0.0 << 0.9 << QList<Point> { { std::nextafter(0.9, 0.0), 0.5, false } } << tops
        << "..........";
    tops = empty;
    tops[2] = 3;
    tops[3] = 0;
    tops[4] = 0;
    // At 84 rows for 1.0, the value 1.05 takes 88.2 and reaches up into row 3. Huge and infinite
    // values stop at row 0, while NaN and negative ones leave their bars empty.
    QTest::newRow("values beyond full")
        << 0.0 << 1000.0
        << QList<Point> { { 250, 1.05, false },
                          { 350, 1e300, false },
                          { 450, std::numeric_limits<double>::infinity(), false },
                          { 550, std::numeric_limits<double>::quiet_NaN(), false },
                          { 650, -1.0, false } }
        << tops << "..........";
}

void TestSpectrograph::bands()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<Point>, points);
    QFETCH(QList<int>, tops);
    QFETCH(QString, clipped);

    m_view->configure(10, low, high);
    m_view->spectrumChanged(spectrumOf(points));
    const QImage picture = image();
    for (int k = 0; k < 10; ++k) {
        const int x = 20 + 40 * k;
        QCOMPARE(barTop(picture, x), tops.at(k));
        if (tops.at(k) != -1) {
            // Row 91 is the lowest row of a bar, so it shows the kind whatever the height.
            const QString kind = kindOf(picture.pixelColor(x, 93 - 2));
            QCOMPARE(kind,
                     clipped.at(k) == QLatin1Char('c') ? QStringLiteral("clipped")
                                                       : QStringLiteral("bar"));
        }
    }
}

void TestSpectrograph::rebuiltFromScratch()
{
    m_view->configure(10, 0.0, 1000.0);
    m_view->spectrumChanged(spectrumOf({ { 150, 0.5, true } }));
    m_view->spectrumChanged(spectrumOf({ { 350, 0.25, false } }));
    QImage picture = image();
    QCOMPARE(barTop(picture, 60), -1);
    // 0.25 of 84 rows is 21, and 92 - 21 is 71. The first spectrum's point is gone with its
    // clipped mark.
    QCOMPARE(barTop(picture, 140), 71);

    // A new range sorts the stored spectrum again.
    m_view->configure(10, 300.0, 1300.0);
    picture = image();
    // With the range starting at 300, the point at 350 moves from bar 3 to bar 0.
    QCOMPARE(barTop(picture, 20), 71);
    QCOMPARE(barTop(picture, 140), -1);
}

void TestSpectrograph::resetEmptiesBars()
{
    m_view->configure(10, 0.0, 1000.0);
    m_view->spectrumChanged(spectrumOf({ { 50, 1.0, true }, { 950, 0.5, false } }));
    m_view->reset();
    const QImage picture = image();
    for (int x = 1; x < Width - 1; ++x)
        QCOMPARE(barTop(picture, x), -1);
    // The bars are still there, empty: their grid stays.
    QVERIFY(countInColumn(picture, 360, "grid") >= 30);
}

void TestSpectrograph::click_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("message");

    // A slot is 40 px wide, so x = 45 is in bar 1 and x = 399 in bar 9. The message shifts with
    // the low end of the range, the bar does not.
    QTest::newRow("45 px") << 0.0 << 45 << 1 << "100 - 200 Hz";
    QTest::newRow("45 px, shifted range") << 500.0 << 45 << 1 << "600 - 700 Hz";
    QTest::newRow("first column") << 0.0 << 0 << 0 << "0 - 100 Hz";
    QTest::newRow("last column") << 0.0 << Width - 1 << 9 << "900 - 1000 Hz";
}

void TestSpectrograph::click()
{
    QFETCH(double, low);
    QFETCH(int, x);
    QFETCH(int, bar);
    QFETCH(QString, message);

    m_view->configure(10, low, low + 1000.0);
    QSignalSpy messages(m_view, &Spectrograph::infoMessage);
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(x, 50));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().at(0).toString(), message);
    QCOMPARE(messages.first().at(1).toInt(), 2000);

    // The whole slot of the bar, 40 px wide, at full height.
    const QImage picture = image();
    const int left = 40 * bar;
    // Rows 5 and 95 miss the horizontal grid lines at 10 to 90, and the columns stay inside the
    // vertical lines at the slot's edges.
    QCOMPARE(kindOf(picture.pixelColor(left + 1, 5)), QStringLiteral("highlight"));
    QCOMPARE(kindOf(picture.pixelColor(left + 38, 5)), QStringLiteral("highlight"));
    QCOMPARE(kindOf(picture.pixelColor(left + 20, 95)), QStringLiteral("highlight"));
    // The outermost slots have no neighbour on one side: left - 1 or left + 41 would lie outside
    // the image.
    if (bar > 0)
        QCOMPARE(kindOf(picture.pixelColor(left - 1, 5)), QStringLiteral("black"));
    if (bar < 9)
        QCOMPARE(kindOf(picture.pixelColor(left + 41, 5)), QStringLiteral("black"));
}

void TestSpectrograph::highlightLastsTwoSecondsAfterLastClick()
{
    m_view->configure(10, 0.0, 1000.0);
    m_view->spectrumChanged(spectrumOf({ { 150, 0.5, false } }));
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(45, 50));
    QCOMPARE(kindAt(60, 5), QStringLiteral("highlight"));
    // The bar is drawn over its highlighted slot.
    QCOMPARE(kindAt(60, 65), QStringLiteral("bar"));

    // Twice 1200 ms passes the two seconds of the first click but not those of the second, so a
    // highlight still there shows that the second click started the time again.
    QTest::qWait(1200);
    QElapsedTimer sinceLastClick;
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(85, 50));
    sinceLastClick.start();
    QTest::qWait(1200);
    // Coarse timers may fire 5 % early; check only while that is ruled out.
    if (sinceLastClick.elapsed() < 1800) {
        QCOMPARE(kindAt(100, 5), QStringLiteral("highlight"));
        QCOMPARE(kindAt(60, 5), QStringLiteral("black"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(kindAt(100, 5), QStringLiteral("black"), 4000);
    // 1900 ms is the two seconds less the 5 % by which a coarse timer may be early.
    QVERIFY(sinceLastClick.elapsed() >= 1900);
    QCOMPARE(kindAt(60, 65), QStringLiteral("bar"));
}

void TestSpectrograph::fewerPixelsThanBars()
{
    m_view->configure(1000, 0.0, 1000.0);
    m_view->spectrumChanged(spectrumOf({ { 150, 1.0, true }, { 999, 1.0, false } }));
    QSignalSpy messages(m_view, &Spectrograph::infoMessage);
    // Each bar has 0.4 of a pixel, so 399 / 0.4 is 997.5 and the click belongs to bar 997.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(399, 50));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().at(0).toString(), QStringLiteral("997 - 998 Hz"));
    const QImage picture = image();
    // With slots this narrow neither a bar nor a highlight is painted, though the click above was
    // still answered.
    for (int x = 1; x < Width - 1; ++x) {
        QCOMPARE(barTop(picture, x), -1);
        QCOMPARE(countInColumn(picture, x, "highlight"), 0);
    }
}

HPD_TEST_MAIN(TestSpectrograph)
#include "tst_spectrograph.moc"
