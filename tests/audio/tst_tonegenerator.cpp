/*
 * Checks the tone generator's samples and the dialog for frequency, amplitude and sweep. The
 * sample cases fill a buffer with a marker byte, let the generator write over it, and then read
 * the 16-bit little-endian words back or look for surviving markers. The dialog cases find the
 * child widgets by type, operate them and compare them with the dialog's getters. The two groups
 * share no state.
 */
#include "audio/pcmformat.h"
#include "audio/tonegenerator.h"
#include "audio/tonegeneratordialog.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtEndian>

#include <algorithm>

// Lets a ToneSweep travel in a QVariant, which the test table's column needs; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(ToneSweep)

namespace {

// The sample at byteOffset of every whole frame.
QVector<qint16> channelSamples(const QByteArray &buffer, int frameBytes, int byteOffset = 0)
{
    // A trailing partial frame is skipped. byteOffset + 2 must not exceed frameBytes, or the last
    // read could run past the buffer: with 4-byte stereo frames, offset 2 gives the second
    // channel.
    QVector<qint16> samples;
    for (int i = 0; i + frameBytes <= buffer.size(); i += frameBytes)
        samples.append(qFromLittleEndian<qint16>(buffer.constData() + i + byteOffset));
    return samples;
}

// Zeros are passed over, so 5, 0, -3 counts as one change and 5, 0, 3 as none. Zeros before the
// first signed sample don't count either.
int signChanges(const QVector<qint16> &samples)
{
    int changes = 0;
    int lastSign = 0;
    for (const qint16 sample : samples) {
        const int sign = sample > 0 ? 1 : (sample < 0 ? -1 : 0);
        if (sign != 0 && lastSign != 0 && sign != lastSign)
            ++changes;
        if (sign != 0)
            lastSign = sign;
    }
    return changes;
}

// The 0x5A filling makes bytes that the generator left alone recognisable afterwards.
QByteArray tone(const ToneSweep &sweep, const QAudioFormat &format, int bytes)
{
    QByteArray buffer(bytes, '\x5A');
    generateToneSamples(sweep, format, buffer);
    return buffer;
}
} // namespace

class TestToneGenerator : public QObject
{
    Q_OBJECT

private slots:
    void fixedTone();
    void zeroCrossings_data();
    void zeroCrossings();
    void zeroAmplitudeIsSilence();
    void zeroStartPlaysAsOneHertz();
    void everyChannelCarriesTheSample();
    void widerSlotsGetOneWordEach();
    void bytesOutsideFramesUntouched_data();
    void bytesOutsideFramesUntouched();

    void dialogDefaults();
    void frequencyControlsFollowEachOther();
    void sweepDisablesFrequency();
    void buttons_data();
    void buttons();
};

// At 8000 Hz a 100 Hz period is 80 frames, so the crest falls on frame 20 and the trough on frame
// 60. Full amplitude is 32767 both ways; -32768 is not used. The buffer holds 80000 samples, ten
// seconds.
void TestToneGenerator::fixedTone()
{
    const ToneSweep sweep { 100.0, 100.0, 1.0 };
    const QByteArray buffer = tone(sweep, pcmFormat(8000, 1), 160000);
    QCOMPARE(buffer.size(), 160000);
    const QVector<qint16> samples = channelSamples(buffer, 2);
    QCOMPARE(samples.first(), qint16(0));
    QCOMPARE(samples.at(20), qint16(32767));
    QCOMPARE(samples.at(60), qint16(-32767));
    QCOMPARE(*std::max_element(samples.begin(), samples.end()), qint16(32767));
    QCOMPARE(*std::min_element(samples.begin(), samples.end()), qint16(-32767));
    // One period is 80 frames, all the way through the 1000 periods.
    for (int i = 0; i + 80 < samples.size(); ++i)
        QVERIFY2(qAbs(samples.at(i) - samples.at(i + 80)) <= 1, qPrintable(QString::number(i)));
}

// The counts cover ten seconds: 1 to 300 Hz averages 150.5 Hz, which gives 150.5 * 10 * 2 = 3010.
// The last row sweeps up to 200 Hz, half its sample rate of 400.
void TestToneGenerator::zeroCrossings_data()
{
    QTest::addColumn<ToneSweep>("sweep");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("crossings");

    // Two crossings per cycle; a linear sweep averages its two ends.
    QTest::newRow("100 Hz for 10 s") << ToneSweep { 100.0, 100.0, 1.0 } << 8000 << 2000;
    QTest::newRow("1 to 300 Hz at 48 kHz") << ToneSweep { 1.0, 300.0, 0.5 } << 48000 << 3010;
    QTest::newRow("1 to 200 Hz at 400 Hz") << ToneSweep { 1.0, 200.0, 0.5 } << 400 << 2010;
}

void TestToneGenerator::zeroCrossings()
{
    QFETCH(ToneSweep, sweep);
    QFETCH(int, rate);
    QFETCH(int, crossings);
    const QByteArray buffer = tone(sweep, pcmFormat(rate, 1), rate * 2 * 10);
    // A start on zero is not a change, so 1000 full cycles give about 1999; the margin of 2 covers
    // the edges.
    QVERIFY(qAbs(signChanges(channelSamples(buffer, 2)) - crossings) <= 2);
}

// Silence has to be written: the 0x5A filling would show wherever the generator skipped a byte.
void TestToneGenerator::zeroAmplitudeIsSilence()
{
    const QByteArray buffer = tone(ToneSweep { 1.0, 300.0, 0.0 }, pcmFormat(8000, 2), 32000);
    QCOMPARE(buffer, QByteArray(32000, '\0'));
}

// A start of 0 Hz is raised to 1 Hz, so both buffers must match byte for byte.
void TestToneGenerator::zeroStartPlaysAsOneHertz()
{
    const QAudioFormat format = pcmFormat(8000, 1);
    QCOMPARE(tone(ToneSweep { 0.0, 300.0, 0.8 }, format, 16000),
             tone(ToneSweep { 1.0, 300.0, 0.8 }, format, 16000));
}

// The sweep is spread over the buffer's frames, so the buffers are sized alike in frames: 16000 /
// 2 and 32000 / 4 are both 8000. Only then can mono and stereo be compared sample for sample.
void TestToneGenerator::everyChannelCarriesTheSample()
{
    const ToneSweep sweep { 1.0, 300.0, 1.0 };
    const QByteArray mono = tone(sweep, pcmFormat(8000, 1), 16000);
    const QByteArray stereo = tone(sweep, pcmFormat(8000, 2), 32000);
    const QVector<qint16> left = channelSamples(stereo, 4);
    const QVector<qint16> right = channelSamples(stereo, 4, 2);
    QCOMPARE(left, channelSamples(mono, 2));
    QCOMPARE(right, left);
}

// 48000 bytes in 6-byte frames are again 8000 frames, the same as the mono reference, and the
// second channel starts at byte 3 of a frame.
void TestToneGenerator::widerSlotsGetOneWordEach()
{
    const ToneSweep sweep { 1.0, 300.0, 1.0 };
    const QVector<qint16> mono = channelSamples(tone(sweep, pcmFormat(8000, 1), 16000), 2);
    // 24-bit stereo: each 3-byte slot carries the 16-bit word in its first
    // two bytes; the third byte is not part of it.
    const QByteArray wide = tone(sweep, pcmFormat(8000, 2, 24), 48000);
    QCOMPARE(channelSamples(wide, 6), mono);
    QCOMPARE(channelSamples(wide, 6, 3), mono);
    for (int i = 2; i < wide.size(); i += 3)
        QVERIFY2(wide.at(i) == '\x5A', qPrintable(QString::number(i)));
}

// 4003 bytes are 1000 frames of 4 bytes and a tail of 3. In the other rows the tail is as long as
// the buffer, so nothing at all may be written.
void TestToneGenerator::bytesOutsideFramesUntouched_data()
{
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("untouchedTail");

    // Three bytes after the last whole 4-byte frame.
    QTest::newRow("partial frame") << pcmFormat(8000, 2) << 4003 << QByteArray(3, '\x5A');
    // A 16-bit word does not fit an 8-bit slot; the last one would run past.
    QTest::newRow("8-bit slots") << pcmFormat(8000, 2, 8) << 4000 << QByteArray(4000, '\x5A');
    QTest::newRow("no rate") << pcmFormat(0, 1) << 4000 << QByteArray(4000, '\x5A');
    QTest::newRow("no channels") << pcmFormat(8000, 0) << 4000 << QByteArray(4000, '\x5A');
    QTest::newRow("shorter than a frame") << pcmFormat(8000, 2) << 3 << QByteArray(3, '\x5A');
}

void TestToneGenerator::bytesOutsideFramesUntouched()
{
    QFETCH(QAudioFormat, format);
    QFETCH(int, bytes);
    QFETCH(QByteArray, untouchedTail);
    const QByteArray buffer = tone(ToneSweep { 100.0, 100.0, 1.0 }, format, bytes);
    QCOMPARE(buffer.size(), bytes);
    QCOMPARE(buffer.right(untouchedTail.size()), untouchedTail);
}

void TestToneGenerator::dialogDefaults()
{
    ToneGeneratorDialog dialog;
    QVERIFY(dialog.windowTitle().isEmpty());
    QCOMPARE(dialog.isFrequencySweepEnabled(), false);
    QCOMPARE(dialog.frequency(), 100.0);
    QCOMPARE(dialog.amplitude(), 1.0);

    const auto check = dialog.findChild<QCheckBox *>();
    QVERIFY(check);
    QCOMPARE(check->text(), QStringLiteral("Frequency sweep"));
    const auto slider = dialog.findChild<QSlider *>();
    QVERIFY(slider);
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 300);
    // QDoubleSpinBox doesn't derive from QSpinBox, so this search can't pick the amplitude box by
    // mistake.
    const auto spin = dialog.findChild<QSpinBox *>();
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 300);
    QCOMPARE(spin->value(), 100);
    const auto amplitude = dialog.findChild<QDoubleSpinBox *>();
    QVERIFY(amplitude);
    QCOMPARE(amplitude->minimum(), 0.0);
    QCOMPARE(amplitude->maximum(), 1.0);
    QCOMPARE(amplitude->decimals(), 2);
    QCOMPARE(amplitude->singleStep(), 0.1);

    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    // Sorted so that the comparison doesn't depend on the order in which the labels were created.
    labels.sort();
    QCOMPARE(labels, QStringList({ "Amplitude", "Frequency (Hz)" }));
}

// The slider and the spin box are each set once and the other read back, so a link in one
// direction only would fail. 0.25 fits the amplitude box's two decimals and comes back unrounded.
void TestToneGenerator::frequencyControlsFollowEachOther()
{
    ToneGeneratorDialog dialog;
    const auto slider = dialog.findChild<QSlider *>();
    const auto spin = dialog.findChild<QSpinBox *>();
    slider->setValue(250);
    QCOMPARE(spin->value(), 250);
    QCOMPARE(dialog.frequency(), 250.0);
    spin->setValue(7);
    QCOMPARE(slider->value(), 7);
    QCOMPARE(dialog.frequency(), 7.0);
    dialog.findChild<QDoubleSpinBox *>()->setValue(0.25);
    QCOMPARE(dialog.amplitude(), 0.25);
}

void TestToneGenerator::sweepDisablesFrequency()
{
    ToneGeneratorDialog dialog;
    dialog.show();
    const auto check = dialog.findChild<QCheckBox *>();
    const auto slider = dialog.findChild<QSlider *>();
    const auto spin = dialog.findChild<QSpinBox *>();
    QLabel *frequencyLabel = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("Frequency (Hz)"))
            frequencyLabel = label;
    }
    QVERIFY(frequencyLabel);
    const auto amplitude = dialog.findChild<QDoubleSpinBox *>();

    // click() toggles the box as a user would, signals included. The second click below checks
    // that the controls come back.
    check->click();
    QVERIFY(dialog.isFrequencySweepEnabled());
    QVERIFY(!slider->isEnabled());
    QVERIFY(!spin->isEnabled());
    QVERIFY(!frequencyLabel->isEnabled());
    QVERIFY(amplitude->isEnabled());

    check->click();
    QVERIFY(!dialog.isFrequencySweepEnabled());
    QVERIFY(slider->isEnabled());
    QVERIFY(spin->isEnabled());
    QVERIFY(frequencyLabel->isEnabled());
}

void TestToneGenerator::buttons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
}

void TestToneGenerator::buttons()
{
    QFETCH(int, button);
    QFETCH(int, result);
    ToneGeneratorDialog dialog;
    // open() returns at once, whereas exec() would block here in its own event loop before the
    // click could be sent.
    dialog.open();
    const auto box = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QTest::mouseClick(box->button(QDialogButtonBox::StandardButton(button)), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
}

HPD_TEST_MAIN(TestToneGenerator)
#include "tst_tonegenerator.moc"
