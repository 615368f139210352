/*
 * Exercises the spectrum value type, the window weights and the analyser's request cycle through
 * Qt Test data tables. The state cases replay a list of named steps on one analyser, note after
 * each whether it is ready, and compare that string and the number of results signalled. Two
 * further cases look at side effects: Qt warnings caught by a message handler, and the process's
 * thread count around an analyser's life.
 */
#include "audio/frequencyspectrum.h"
#include "audio/pcmformat.h"
#include "audio/spectrumanalyser.h"
#include "audio/windowfunction.h"
#include "support/testmain.h"
#include "support/threadcount.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <algorithm>

namespace {

// Holds for an empty spectrum as well, so callers check the count separately.
bool isZero(const FrequencySpectrum &spectrum)
{
    return std::all_of(spectrum.begin(), spectrum.end(), [](const FrequencySpectrum::Element &e) {
        return e.frequency == 0.0 && e.amplitude == 0.0 && !e.clipped;
    });
}

QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
}

} // namespace

class TestSpectrumAnalyser : public QObject
{
    Q_OBJECT

private slots:
    void spectrumCount_data();
    void spectrumCount();
    void spectrumResetAndCopies();
    void window_data();
    void window();
    void hannWindow();
    void states_data();
    void states();
    void resultIsZeroSpectrum();
    void queuedCallsCarryTheirTypes();
    void threadEndsWithAnalyser();
};

// The value -1 is a marker: spectrumCount() takes it as the default constructor, so the negative
// size is tested with -5.
void TestSpectrumAnalyser::spectrumCount_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("count");
    QTest::newRow("default") << -1 << 0;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("4096") << 4096 << 4096;
}

void TestSpectrumAnalyser::spectrumCount()
{
    QFETCH(int, points);
    QFETCH(int, count);
    const FrequencySpectrum spectrum
        = points == -1 ? FrequencySpectrum() : FrequencySpectrum(points);
    QCOMPARE(spectrum.count(), count);
    QCOMPARE(int(std::distance(spectrum.begin(), spectrum.end())), count);
    QVERIFY(isZero(spectrum));
}

void TestSpectrumAnalyser::spectrumResetAndCopies()
{
    FrequencySpectrum spectrum(3);
    spectrum[1].frequency = 100.0;
    spectrum[1].amplitude = 0.5;
    spectrum[2].clipped = true;

    const FrequencySpectrum copy = spectrum;
    spectrum.reset();
    QCOMPARE(spectrum.count(), 3);
    QVERIFY(isZero(spectrum));
    // A copy is a value of its own.
    QCOMPARE(copy[1].frequency, 100.0);
    QCOMPARE(copy[1].amplitude, 0.5);
    QVERIFY(copy[2].clipped);
}

// The unknown type 7 has to give a full-length window of zeros, while no window gives ones. Both
// are constants, so window() can compare them exactly.
void TestSpectrumAnalyser::window_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("weight");
    QTest::newRow("none") << int(NoWindow) << 1.0;
    QTest::newRow("unknown") << 7 << 0.0;
}

void TestSpectrumAnalyser::window()
{
    QFETCH(int, type);
    QFETCH(double, weight);
    const QVector<double> weights = windowWeights(WindowFunction(type), 4096);
    QCOMPARE(weights.size(), 4096);
    QVERIFY(std::all_of(weights.begin(), weights.end(), [=](double w) { return w == weight; }));
}

// The weights are expected to be symmetrical with both ends at zero, as in 0.5 * (1 - cos(2 * pi *
// i / 4095)). Dividing by 4096 instead would leave the last weight near 5.9e-7 and fail the 1e-12
// limit.
void TestSpectrumAnalyser::hannWindow()
{
    const QVector<double> w = windowWeights(HannWindow, 4096);
    QCOMPARE(w.size(), 4096);
    QCOMPARE(w.first(), 0.0);
    QVERIFY(qAbs(w.last()) < 1e-12);
    for (int i = 0; i < 4096; ++i)
        QVERIFY2(qAbs(w.at(i) - w.at(4095 - i)) < 1e-12, qPrintable(QString::number(i)));
    const auto peak = std::max_element(w.begin(), w.end());
    const int peakIndex = int(peak - w.begin());
    // The true peak lies at 2047.5, between two samples, so both middle weights are just under 1
    // (about 1 - 1.5e-7) and rounding decides which of them max_element finds.
    QVERIFY(peakIndex == 2047 || peakIndex == 2048);
    QVERIFY(qAbs(w.at(2047) - w.at(2048)) < 1e-12);
    QVERIFY(*peak < 1.0);
    QVERIFY(*peak > 0.9999);
    QVERIFY(w.at(1024) < w.at(1500));
}

// The steps calculate, cancel, settle give "--R", because cancelling alone doesn't make the
// analyser ready; it has to settle first. Its dropped result leaves the signal count at 0.
void TestSpectrumAnalyser::states_data()
{
    // After each step, whether the analyser is ready ('R') or not ('-').
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("readiness");
    QTest::addColumn<int>("emitted");

    QTest::newRow("idle request") << QStringList { "calculate", "settle" } << "-R" << 1;
    QTest::newRow("request while busy dropped")
        << QStringList { "calculate", "calculate", "settle", "calculate", "settle" } << "--R-R"
        << 2;
    QTest::newRow("cancelled result dropped")
        << QStringList { "calculate", "cancel", "settle" } << "--R" << 0;
    QTest::newRow("request while cancelled dropped")
        << QStringList { "calculate", "cancel", "calculate", "settle" } << "---R" << 0;
    QTest::newRow("ready again after a cancel")
        << QStringList { "calculate", "cancel", "settle", "calculate", "settle" } << "--R-R" << 1;
    QTest::newRow("cancel while idle")
        << QStringList { "cancel", "calculate", "settle", "cancel" } << "R-RR" << 1;
}

void TestSpectrumAnalyser::states()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, readiness);
    QFETCH(int, emitted);

    SpectrumAnalyser analyser;
    QSignalSpy spy(&analyser, &SpectrumAnalyser::spectrumChanged);
    QVERIFY(analyser.isReady());

    const QByteArray samples(8192, '\x40');
    QString seen;
    for (const QString &step : steps) {
        if (step == QLatin1String("calculate")) {
            analyser.calculate(samples, pcmFormat(8000, 1));
        } else if (step == QLatin1String("cancel")) {
            analyser.cancelCalculation();
        } else {
            QTRY_VERIFY(analyser.isReady());
            // Room for a result that should never have been asked for.
            QTest::qWait(50);
        }
        // Taken straight after a request, before the event loop runs again, so the mark shows the
        // busy state.
        seen += analyser.isReady() ? QLatin1Char('R') : QLatin1Char('-');
    }
    QCOMPARE(seen, readiness);
    QCOMPARE(spy.count(), emitted);
}

// Random bytes go in, so the zeros that come out don't just mirror a silent input. 8192 bytes are
// 4096 16-bit mono samples, which is the expected element count. The fixed seed repeats the same
// noise on each run.
void TestSpectrumAnalyser::resultIsZeroSpectrum()
{
    SpectrumAnalyser analyser;
    QSignalSpy spy(&analyser, &SpectrumAnalyser::spectrumChanged);
    QByteArray noise(8192, '\0');
    QRandomGenerator generator(5520);
    for (char &byte : noise)
        byte = char(generator.bounded(256));
    analyser.calculate(noise, pcmFormat(8000, 1));
    QTRY_COMPARE(spy.count(), 1);
    const FrequencySpectrum spectrum = spy.first().first().value<FrequencySpectrum>();
    QCOMPARE(spectrum.count(), 4096);
    QVERIFY(isZero(spectrum));
}

// Qt warns at run time when a queued call has an argument type it doesn't know, and then drops the
// call. Setting the window function and starting a calculation must both pass without a warning.
void TestSpectrumAnalyser::queuedCallsCarryTheirTypes()
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    {
        // The inner scope destroys the analyser while the handler is still in place, so warnings
        // from its shutdown count too.
        SpectrumAnalyser analyser;
        analyser.setWindowFunction(HannWindow);
        analyser.calculate(QByteArray(8192, '\0'), pcmFormat(8000, 1));
        QTest::qWait(100);
    }
    // Restored before the check, because a failing QVERIFY2 returns from the function at once.
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TestSpectrumAnalyser::threadEndsWithAnalyser()
{
    const int before = settledThreadCount();
    // Guards the comparisons below: a running process has at least one thread.
    QVERIFY(before > 0);
    {
        SpectrumAnalyser analyser;
        QCOMPARE(processThreadCount(), before + 1);
        // Destroyed with a request still under way.
        analyser.calculate(QByteArray(8192, '\0'), pcmFormat(8000, 1));
    }
    QTRY_COMPARE(processThreadCount(), before);

    for (int i = 0; i < 20; ++i) {
        // Deleting by hand also takes the analyser out of its parent's child list. One thread left
        // behind per round would end at before + 20.
        auto *analyser = new SpectrumAnalyser(this);
        delete analyser;
    }
    QTRY_COMPARE(processThreadCount(), before);
}

HPD_TEST_MAIN(TestSpectrumAnalyser)
#include "tst_spectrumanalyser.moc"
