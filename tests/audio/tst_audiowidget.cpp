/*
 * Drives the audio page the way a user would, with clicks, dialogs and menu actions, and checks
 * its widgets against the engine behind it. Most tests build an AudioPage, give a ModalBoxCloser
 * its answers first and then click, because the click that opens a dialog returns only once that
 * dialog is closed. Playback is asynchronous, so the tests wait for an engine state, a signal or
 * the unlocking of the page before they compare. Helpers in the unnamed namespace record button
 * states, fill in dialogs and build WAV bytes; the tests share nothing but a temporary directory
 * and three files written at the start.
 */
#include "audio/audiopagecontrols.h"
#include "audio/audiosettingswidget.h"
#include "audio/audiowidget.h"
#include "audio/engine.h"
#include "audio/pcmformat.h"
#include "audio/playbackfixture.h"
#include "audio/progressbar.h"
#include "audio/tonegenerator.h"
#include "audio/tonegeneratordialog.h"
#include "audio/wavfile.h"
#include "support/modalboxcloser.h"
#include "support/standinaudiodevice.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

// Lets a ToneSweep travel in a QVariant, which is how addColumn and QFETCH pass it from
// tonePath_data to tonePath.
Q_DECLARE_METATYPE(ToneSweep)

namespace {

// What the buttons showed each time the page told the window whether to
// enable its device controls, beside the engine's state at that moment.
struct ButtonRecord {
    QAudio::State state;
    QAudio::Mode mode;
    bool stopEnabled;
    bool playEnabled;
    bool enable;
};

// The list belongs to the context object and is deleted with it, so the returned pointer is good
// only as long as the context lives. The page is captured by reference and has to outlive the
// context too.
QList<ButtonRecord> *recordButtons(AudioPage &audio, QObject *context)
{
    auto *records = new QList<ButtonRecord>;
    // The slot runs inside the emit, so a record shows the buttons as they are at that instant.
    // The page must therefore have switched them before it tells the window.
    QObject::connect(audio.page, &AudioWidget::sigUpdateEnable, context, [&audio, records](bool e) {
        records->append({ audio.engine->state(), audio.engine->mode(), audio.stop->isEnabled(),
                          audio.play->isEnabled(), e });
    });
    QObject::connect(context, &QObject::destroyed, [records] { delete records; });
    return records;
}

// Answers the file dialog with several names typed at once, as a user who
// selects them does.
ModalBoxCloser::Handler chooseFiles(const QString &directory, const QStringList &names,
                                    QString *title, QStringList *filters,
                                    QFileDialog::FileMode *mode)
{
    // The names are copied into the handler, but title, filters and mode are the caller's
    // variables: they must still exist when the dialog opens. Returning false leaves a modal
    // widget to the closer.
    return [=](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        *title = dialog->windowTitle();
        *filters = dialog->nameFilters();
        *mode = dialog->fileMode();
        // No names stands for a user who cancels. The title, filters and mode have been noted by
        // then, so a test can check them in this case as well.
        if (names.isEmpty()) {
            dialog->reject();
            return true;
        }
        dialog->setDirectory(directory);
        QStringList quoted;
        // A file dialog that takes several files reads them from one line as quoted names with
        // spaces between: "first.wav" "second.wav".
        for (const QString &name : names)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        // This is the object name of the line edit in Qt's own file dialog. A native dialog has no
        // such child, and the handler then declines.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return false;
        edit->setText(quoted.join(QLatin1Char(' ')));
        // QFileDialog's accept() is protected, so it is called by name through the meta-object.
        // The direct connection closes the dialog before the handler reports it as answered.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        return true;
    };
}

// Sets the tone dialog and accepts it.
ModalBoxCloser::Handler answerToneDialog(bool sweep, int frequency, double amplitude)
{
    return [=](QWidget *modal) {
        auto *dialog = qobject_cast<ToneGeneratorDialog *>(modal);
        if (!dialog)
            return false;
        // The children are found by type alone, which depends on the dialog having one of each
        // kind. QSpinBox and QDoubleSpinBox are unrelated below QAbstractSpinBox, so neither
        // lookup can return the other's box.
        dialog->findChild<QCheckBox *>()->setChecked(sweep);
        dialog->findChild<QSpinBox *>()->setValue(frequency);
        dialog->findChild<QDoubleSpinBox *>()->setValue(amplitude);
        dialog->accept();
        return true;
    };
}

// The samples of a mono or stereo 8000 Hz file, counting up.
QByteArray countingSamples(int bytes)
{
    QByteArray samples(bytes, '\0');
    // The value wraps after 256 bytes: byte 255 is 0xFF and byte 256 is 0 again.
    for (int i = 0; i < bytes; ++i)
        samples[i] = char(i);
    return samples;
}

// Builds a whole file in memory. The trailer follows the samples, and only the size field at
// offset 4 is rewritten for it: it counts everything after the first 8 bytes, so 4000 sample bytes
// behind the 44-byte header give 4036.
QByteArray wavBytes(quint16 channels, const QByteArray &samples, const QByteArray &trailer = {})
{
    WavFixture wav;
    wav.channelCount = channels;
    wav.samples = samples;
    QByteArray bytes = wav.bytes() + trailer;
    // The RIFF size covers a trailing chunk too.
    qToLittleEndian(quint32(bytes.size() - 8), reinterpret_cast<uchar *>(bytes.data()) + 4);
    return bytes;
}

// Tags that an editor writes after the samples: 26 bytes.
QByteArray listChunk()
{
    QByteArray chunk("LIST");
    uchar size[4];
    // The chunk size leaves out the 8 bytes of tag and size: 8 for INFOISFT, 4 for the inner size
    // and 6 for the text make 18, and 26 with those 8.
    qToLittleEndian(quint32(18), size);
    chunk.append(reinterpret_cast<const char *>(size), 4);
    chunk.append("INFOISFT");
    qToLittleEndian(quint32(6), size);
    chunk.append(reinterpret_cast<const char *>(size), 4);
    // The length is given because the text holds null bytes, at the first of which a plain append
    // would stop.
    chunk.append("Tone\0\0", 6);
    return chunk;
}

// Finds an action anywhere below the page by its exact text. It gives null when there is none,
// which newPage relies on to show that the menus are not built by default.
QAction *actionNamed(const AudioPage &audio, const char *text)
{
    const auto actions = audio.page->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == QLatin1String(text))
            return action;
    }
    return nullptr;
}

} // namespace

// The slots ending in _data supply the rows for the test of the same name, which then runs once
// for each row with a page of its own.
class TestAudioWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newPage();
    void buttonsFollowTheEngine();
    void setEnabledSwitchesTheFileButtonOnly();
    void infoMessageTimers();
    void threeFilesLoadTheFirst();
    void cancelledDialogChangesNothing();
    void loadErrorShowsAWarningBox();
    void deviceChangeDuringTheErrorBox_data();
    void deviceChangeDuringTheErrorBox();
    void progressFollowsPlayback();
    void everyFileEnds_data();
    void everyFileEnds();
    void fileCutWhilePlayingEnds_data();
    void fileCutWhilePlayingEnds();
    void playClickedInsideTheEndOfFileStop();
    void tonePath_data();
    void tonePath();
    void cancelledToneDialogLeavesTheEngine();
    void gridSignalsRelayed();

private:
    // Removed with all its files when the test object goes.
    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;
    QString m_third;
};

void TestAudioWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    registerPlaybackMetaTypes();
    // One second each. The three differ in rate or channels, so the engine's format alone tells
    // which of them was loaded.
    m_first = writePlaybackFile(m_dir, QStringLiteral("first.wav"), 1000, 8000, 1);
    m_second = writePlaybackFile(m_dir, QStringLiteral("second.wav"), 1000, 11025, 1);
    m_third = writePlaybackFile(m_dir, QStringLiteral("third.wav"), 1000, 22050, 2);
    QVERIFY(!m_first.isEmpty() && !m_second.isEmpty() && !m_third.isEmpty());
}

void TestAudioWidget::newPage()
{
    AudioPage audio;
    QVERIFY(audio.complete());
    QCOMPARE(audio.info->text(), QStringLiteral("Select a file to play"));
    QVERIFY(audio.file->isEnabled());
    QVERIFY(!audio.stop->isEnabled());
    QVERIFY(!audio.play->isEnabled());
    QVERIFY(!audio.stop->icon().isNull());
    QVERIFY(!audio.play->icon().isNull());
    QVERIFY(audio.page->findChild<AudioSettingsWidget *>());
    // The tone path's menu is there but empty: nothing offers a tone.
    QVERIFY(!audio.file->menu());
    QVERIFY(!actionNamed(audio, "Play generated tone"));
}

void TestAudioWidget::buttonsFollowTheEngine()
{
    AudioPage audio;
    QVERIFY(audio.complete());
    // Declared after the page so that it is destroyed first, which ends the recording while the
    // page still exists.
    QObject context;
    QList<ButtonRecord> *records = recordButtons(audio, &context);
    // The spies start together with the recording and before the load; otherwise the counts
    // compared at the end would not cover the same signals.
    QSignalSpy states(audio.engine, &Engine::stateChanged);
    QSignalSpy dataLengths(audio.engine, &Engine::dataLengthChanged);

    ModalBoxCloser closer;
    closer.queueFileName(m_first);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QVERIFY(!audio.stop->isEnabled());
    QVERIFY(audio.play->isEnabled());

    QTest::mouseClick(audio.play, Qt::LeftButton);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::ActiveState));
    QVERIFY(audio.stop->isEnabled());
    QVERIFY(!audio.play->isEnabled());
    QTest::mouseClick(audio.stop, Qt::LeftButton);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::StoppedState));
    // Played again, this time to the end of the file.
    QTest::mouseClick(audio.play, Qt::LeftButton);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::ActiveState));
    QVERIFY(waitForEngineState(*audio.engine, QAudio::StoppedState));

    // One signal on every run, whether or not anything changed: each state
    // change, each data length change and once after the load.
    QCOMPARE(records->size(), states.count() + dataLengths.count() + 1);
    int playing = 0;
    for (const ButtonRecord &record : qAsConst(*records)) {
        // An idle output counts as playing: it has run out of data for the moment but has not been
        // stopped.
        const bool active
            = record.state == QAudio::ActiveState || record.state == QAudio::IdleState;
        playing += active ? 1 : 0;
        QCOMPARE(record.stopEnabled, active);
        // Before the first playback the engine is in input mode, where play stays enabled whatever
        // the state. In output mode it is the opposite of stop.
        QCOMPARE(record.playEnabled, record.mode == QAudio::AudioInput || !active);
        QCOMPARE(record.enable, !active);
    }
    // Guards against a loop that proves nothing: both playbacks must have left at least one record
    // in a playing state.
    QVERIFY(playing >= 2);
    QVERIFY(records->last().enable);
}

void TestAudioWidget::setEnabledSwitchesTheFileButtonOnly()
{
    AudioPage audio;
    ModalBoxCloser closer;
    closer.queueFileName(m_first);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QVERIFY(audio.play->isEnabled());

    audio.page->setEnabled(false);
    QVERIFY(!audio.file->isEnabled());
    QVERIFY(audio.play->isEnabled());
    QVERIFY(!audio.stop->isEnabled());
    // The page's setEnabled does not disable the widget itself. If it did, its children would go
    // grey with it and stop could not be used during playback.
    QVERIFY(audio.page->isEnabled());
    audio.page->setEnabled(true);
    QVERIFY(audio.file->isEnabled());
    QVERIFY(audio.play->isEnabled());
    QVERIFY(!audio.stop->isEnabled());
}

void TestAudioWidget::infoMessageTimers()
{
    AudioPage audio;
    // A timeout of -1 sets no timer, so the text is still there after the wait.
    audio.page->infoMessage(QStringLiteral("stays"), -1);
    QTest::qWait(150);
    QCOMPARE(audio.info->text(), QStringLiteral("stays"));

    audio.page->infoMessage(QStringLiteral("brief"), 50);
    QCOMPARE(audio.info->text(), QStringLiteral("brief"));
    QTRY_COMPARE_WITH_TIMEOUT(audio.info->text(), QString(), testTimeout(1000));

    // A second message kills the first one's timer: only its own clears.
    audio.page->infoMessage(QStringLiteral("first"), 100);
    audio.page->infoMessage(QStringLiteral("second"), 600);
    // 300 ms lies between the two timeouts. A surviving first timer would have cleared the label
    // at 100 ms, while the second is not due until 600 ms.
    QTest::qWait(300);
    QCOMPARE(audio.info->text(), QStringLiteral("second"));
    QTRY_COMPARE_WITH_TIMEOUT(audio.info->text(), QString(), testTimeout(2000));

    // A message without a timeout ends a running one.
    audio.page->infoMessage(QStringLiteral("timed"), 100);
    audio.page->infoMessage(QStringLiteral("kept"), -1);
    // Waits well past the 100 ms of the message that was replaced, so a timer left running would
    // have emptied the label by now.
    QTest::qWait(300);
    QCOMPARE(audio.info->text(), QStringLiteral("kept"));
}

void TestAudioWidget::threeFilesLoadTheFirst()
{
    AudioPage audio;
    QSignalSpy enables(audio.page, &AudioWidget::sigUpdateEnable);
    QString title;
    QStringList filters;
    // Starts as a value the page does not use, so the comparison below also shows that the handler
    // ran and wrote to it.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    ModalBoxCloser closer;
    closer.setHandler(chooseFiles(
        m_dir.path(),
        { QStringLiteral("first.wav"), QStringLiteral("second.wav"), QStringLiteral("third.wav") },
        &title, &filters, &mode));
    QTest::mouseClick(audio.file, Qt::LeftButton);

    QCOMPARE(title, QStringLiteral("Open WAV file"));
    QCOMPARE(filters, QStringList { QStringLiteral("*.wav") });
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    // 8000 Hz mono is the first file; the second has 11025 Hz and the third is stereo at 22050 Hz.
    QCOMPARE(audio.engine->format(), pcmFormat(8000, 1));
    // The buffer length of a loaded file is its full size, header included.
    QCOMPARE(audio.engine->bufferLength(), QFileInfo(m_first).size());
    QCOMPARE(audio.info->text(), QStringLiteral("8000 Hz 16 bit signed LE mono"));
    QVERIFY(audio.play->isEnabled());
    QVERIFY(enables.count() >= 1);
    QVERIFY(enables.last().at(0).toBool());
}

void TestAudioWidget::cancelledDialogChangesNothing()
{
    AudioPage audio;
    ModalBoxCloser closer;
    // The third file's format is not the 8000 Hz mono an engine without a source settles on, so a
    // reset caused by the cancelled dialog would show.
    closer.queueFileName(m_third);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QCOMPARE(audio.engine->format(), pcmFormat(22050, 2));

    // The spies are created after the load, so that anything they count comes from the cancelled
    // dialog.
    QSignalSpy enables(audio.page, &AudioWidget::sigUpdateEnable);
    QSignalSpy states(audio.engine, &Engine::stateChanged);
    QSignalSpy formats(audio.engine, &Engine::formatChanged);
    QString title;
    QStringList filters;
    QFileDialog::FileMode mode;
    closer.setHandler(chooseFiles(m_dir.path(), {}, &title, &filters, &mode));
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Open WAV file"));
    QCOMPARE(audio.engine->format(), pcmFormat(22050, 2));
    QCOMPARE(audio.engine->bufferLength(), QFileInfo(m_third).size());
    QCOMPARE(audio.info->text(), QStringLiteral("22050 Hz 16 bit signed LE stereo"));
    QVERIFY(audio.play->isEnabled());
    QCOMPARE(enables.count(), 0);
    QCOMPARE(states.count(), 0);
    QCOMPARE(formats.count(), 0);
}

void TestAudioWidget::loadErrorShowsAWarningBox()
{
    AudioPage audio;
    const QString text = QDir(m_dir.path()).filePath(QStringLiteral("text.wav"));
    QVERIFY(writeFile(text, "plain text, no header"));
    ModalBoxCloser closer;
    closer.queueFileName(text);
    QTest::mouseClick(audio.file, Qt::LeftButton);

    const QList<ModalBoxCloser::Record> boxes = closer.messageBoxes();
    // The file dialog was answered as well but is not in this list, which holds message boxes
    // only.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Could not open file"));
    QCOMPARE(boxes.at(0).text, text);
    QCOMPARE(boxes.at(0).buttons, QStringList { QStringLiteral("Close") });
    QVERIFY(boxes.at(0).hasParent);
    // The engine has no format after the failed load: the label is empty.
    QCOMPARE(audio.info->text(), QString());
}

void TestAudioWidget::deviceChangeDuringTheErrorBox_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QAudioFormat>("fileFormat");
    // The device the engine plays to when the file is chosen: while the box
    // is open the engine moves to the other one, which takes the file's
    // format.
    QTest::addColumn<QString>("deviceBefore");

    // A connection of the kit rescans the devices from inside the box.
    QTest::newRow("8-bit, then the kit's device")
        << writePlaybackFile(m_dir, QStringLiteral("u8.wav"), 1000, 8000, 1, 8)
        << pcmFormat(8000, 1, 8, QAudioFormat::UnSignedInt)
        << QString::fromLatin1(StandInAnyRateDeviceName);
    QTest::newRow("refused by the kit's device, then another")
        << writePlaybackFile(m_dir, QStringLiteral("1000Hz.wav"), 1000, 1000) << pcmFormat(1000, 1)
        << QString::fromLatin1(StandInKitDeviceName);
}

void TestAudioWidget::deviceChangeDuringTheErrorBox()
{
    QFETCH(QString, fileName);
    QFETCH(QAudioFormat, fileFormat);
    QFETCH(QString, deviceBefore);

    QAudioDeviceInfo before;
    QAudioDeviceInfo other;
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &device : devices) {
        if (device.deviceName() == deviceBefore)
            before = device;
        else if (device.deviceName() == QLatin1String(StandInKitDeviceName)
                 || device.deviceName() == QLatin1String(StandInAnyRateDeviceName))
            other = device;
    }
    QVERIFY(!before.isNull() && !other.isNull());
    // Without this the test would prove little: the engine could end up without the file's format
    // simply because the second device refuses it too.
    QVERIFY(other.isFormatSupported(fileFormat));

    AudioPage audio;
    audio.engine->setAudioOutputDevice(before);
    ModalBoxCloser closer;
    closer.queueFileName(fileName);
    // Called for the file dialog and then for the error box. The device changes while the box is
    // still open, so the engine is set up again from inside the failing load.
    closer.setHandler([&](QWidget *modal) {
        if (qobject_cast<QMessageBox *>(modal)) {
            // Both ways to change the device are covered: a rescan, which picks the kit's device
            // by itself, and a direct choice for the other one.
            if (other.deviceName() == QLatin1String(StandInKitDeviceName))
                audio.page->rescanAudioDevices();
            else
                audio.engine->setAudioOutputDevice(other);
        }
        return false; // the closer answers it
    });
    QTest::mouseClick(audio.file, Qt::LeftButton);

    const QList<ModalBoxCloser::Record> boxes = closer.messageBoxes();
    // A single box also means that setting the engine up again inside it raised no second error.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Audio format not supported"));
    QCOMPARE(audio.engine->outputDevice().deviceName(), other.deviceName());
    // The device change found no file to take up: the engine holds the
    // silent buffer in the format it searched for, none of the file's.
    QVERIFY(audio.engine->findChildren<WavFile *>().isEmpty());
    QVERIFY(audio.engine->format() != fileFormat);
    QVERIFY(audio.engine->bufferLength() != QFileInfo(fileName).size());
}

void TestAudioWidget::progressFollowsPlayback()
{
    AudioPage audio;
    auto *bar = audio.page->findChild<ProgressBar *>();
    QVERIFY(bar);
    // Gives the bar enough columns to show partial progress: the file's 16044 bytes over 400
    // pixels are about 40 bytes a column.
    bar->resize(400, 30);
    ModalBoxCloser closer;
    closer.queueFileName(m_first);
    QTest::mouseClick(audio.file, Qt::LeftButton);

    QTest::mouseClick(audio.play, Qt::LeftButton);
    // Counts the pure blue pixels along the middle row. grab() renders the widget into an image,
    // so the bar need not be on screen.
    const auto blueColumns = [bar] {
        const QImage image = bar->grab().toImage();
        int blue = 0;
        for (int x = 0; x < image.width(); ++x)
            blue += image.pixel(x, image.height() / 2) == qRgb(0, 0, 255) ? 1 : 0;
        return blue;
    };
    QVERIFY(QTest::qWaitFor([&] { return blueColumns() > 0; }, testTimeout(5000)));
    // Progress is partial here, so the bar is filling up and has not simply turned blue as a
    // whole.
    QVERIFY(blueColumns() < bar->width());
    // At the end the play position goes back to 0: black again.
    QVERIFY(waitForEngineState(*audio.engine, QAudio::StoppedState));
    QCOMPARE(blueColumns(), 0);
}

void TestAudioWidget::everyFileEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The sample bytes that play: whole frames only.
    QTest::addColumn<qint64>("playedBytes");

    QTest::newRow("mono, whole frames") << wavBytes(1, countingSamples(4000)) << qint64(4000);
    // A mono frame is 2 bytes, so 4001 bytes hold 2000 frames and the last byte is dropped. A
    // stereo frame is 4 bytes, so 8002 bytes also give 2000 frames, and 8000 bytes with the 26 of
    // the chunk give 2006 frames, or 8024 bytes.
    QTest::newRow("mono, odd byte count") << wavBytes(1, countingSamples(4001)) << qint64(4000);
    QTest::newRow("stereo, 2 stray bytes") << wavBytes(2, countingSamples(8002)) << qint64(8000);
    // The chunk's bytes play as samples, as far as they make whole frames.
    QTest::newRow("stereo, LIST chunk after the samples")
        << wavBytes(2, countingSamples(8000), listChunk()) << qint64(8024);
    // Less than one frame: nothing can be played, yet playback still has to end and unlock the
    // page.
    QTest::newRow("one sample byte") << wavBytes(1, QByteArray(1, '\x7f')) << qint64(0);
}

void TestAudioWidget::everyFileEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, playedBytes);

    const QString fileName = QDir(m_dir.path()).filePath(QStringLiteral("ends.wav"));
    QVERIFY(writeFile(fileName, bytes));
    AudioPage audio;
    ModalBoxCloser closer;
    closer.queueFileName(fileName);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QCOMPARE(closer.messageBoxes().size(), 0);
    // The bar spans what plays.
    QCOMPARE(audio.engine->bufferLength(), 44 + playedBytes);

    QVERIFY(playUntilThePageUnlocks(audio, testTimeout(5000)));
    // An engine that resets falls back to input mode. Output mode shows that playback came to an
    // ordinary stop with the file still loaded.
    QCOMPARE(audio.engine->mode(), QAudio::AudioOutput);
    // And again: the file is ready to play once more.
    QVERIFY(playUntilThePageUnlocks(audio, testTimeout(5000)));
}

void TestAudioWidget::fileCutWhilePlayingEnds_data()
{
    QTest::addColumn<qint64>("cutTo");
    // Cut to 44 bytes, no sample is left. Cut to 1001 bytes, 957 remain after the header, which
    // are 478 frames and one stray byte.
    QTest::newRow("to its header") << qint64(44);
    QTest::newRow("to 1001 bytes") << qint64(1001);
}

void TestAudioWidget::fileCutWhilePlayingEnds()
{
    QFETCH(qint64, cutTo);

    // A minute of audio, which the stand-in plays in many seconds.
    const QString fileName
        = writePlaybackFile(m_dir, QStringLiteral("cut%1.wav").arg(cutTo), 60000);
    QVERIFY(!fileName.isEmpty());
    AudioPage audio;
    ModalBoxCloser closer;
    closer.queueFileName(fileName);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    // Set up before the click on play, so that it is already watching when playback locks the
    // page.
    const EnableWatch watch(audio.page);
    QSignalSpy positions(audio.engine, &Engine::playPositionChanged);
    QTest::mouseClick(audio.play, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return positions.count() >= 3; }, testTimeout(5000)));
    // The play position must be beyond the cut before the file shrinks, so the output is left
    // reading past the new end.
    QVERIFY(positions.last().at(0).toLongLong() > cutTo);

    // Another program saves a shorter file over it.
    QVERIFY(QFile::resize(fileName, cutTo));
    // The limit is far shorter than the minute of audio, so it is the cut that ends playback and
    // not the natural end of the file.
    QVERIFY(QTest::qWaitFor([&] { return pageUnlocked(audio, watch); }, testTimeout(5000)));
    QCOMPARE(audio.engine->mode(), QAudio::AudioOutput);
}

void TestAudioWidget::playClickedInsideTheEndOfFileStop()
{
    AudioPage audio;
    ModalBoxCloser closer;
    closer.queueFileName(m_first);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QSignalSpy states(audio.engine, &Engine::stateChanged);
    QTest::mouseClick(audio.play, Qt::LeftButton);
    QCOMPARE(audio.engine->state(), QAudio::ActiveState);

    // The end of the file unlocks the page from inside the engine's stop,
    // which then handles the events waiting: among them a click on play.
    const EnableWatch watch(audio.page);
    bool clicked = false;
    // The context of the connection below. Being declared after the flag, it is destroyed first,
    // and the lambda cannot run once the flag is gone.
    QObject clicker;
    connect(audio.page, &AudioWidget::sigUpdateEnable, &clicker, [&](bool enable) {
        // Only the first unlock posts a click. Without the flag the end of the second playback
        // would start a third, and so on.
        if (enable && !clicked) {
            clicked = true;
            // Queued, so play is not pressed inside the signal itself but when events are next
            // handled, which is still within the engine's stop.
            QMetaObject::invokeMethod(audio.play, "click", Qt::QueuedConnection);
        }
    });
    // Counts the changes to the active state; the second argument of stateChanged is the new
    // state.
    const auto starts = [&] {
        int active = 0;
        for (int i = 0; i < states.count(); ++i)
            active += states.at(i).at(1).value<QAudio::State>() == QAudio::ActiveState ? 1 : 0;
        return active;
    };
    // The second playback ends and unlocks the page by itself.
    QVERIFY(QTest::qWaitFor([&] { return starts() >= 2 && pageUnlocked(audio, watch); },
                            testTimeout(5000)));
    QVERIFY(clicked);
    // Exactly two: the click on play and the one posted from the unlock.
    QCOMPARE(starts(), 2);
    // The engine still hears its output: stop ends the next playback.
    QTest::mouseClick(audio.play, Qt::LeftButton);
    QCOMPARE(audio.engine->state(), QAudio::ActiveState);
    QTest::mouseClick(audio.stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return pageUnlocked(audio, watch); }, testTimeout(5000)));
}

void TestAudioWidget::tonePath_data()
{
    QTest::addColumn<bool>("sweep");
    QTest::addColumn<ToneSweep>("expected");
    // The fields are start frequency, end frequency and amplitude. A fixed tone is a sweep that
    // starts and ends at 200 Hz; the real sweep runs from 1 to 300 Hz and ignores the 200 Hz
    // entered in the dialog.
    QTest::newRow("fixed tone") << false << ToneSweep { 200.0, 200.0, 0.5 };
    QTest::newRow("sweep") << true << ToneSweep { 1.0, 300.0, 0.5 };
}

void TestAudioWidget::tonePath()
{
    QFETCH(bool, sweep);
    QFETCH(ToneSweep, expected);

    AudioPage audio;
    audio.page->createMenus();
    QAction *tone = actionNamed(audio, "Play generated tone");
    QAction *file = actionNamed(audio, "Play file");
    QVERIFY(tone && file);
    // The file button has a menu only after createMenus(), with the tone entry first.
    QCOMPARE(audio.file->menu()->actions(), QList<QAction *>({ tone, file }));
    QVERIFY(tone->isCheckable() && file->isCheckable());

    QSignalSpy buffers(audio.engine, &Engine::bufferChanged);
    ModalBoxCloser closer;
    closer.setHandler(answerToneDialog(sweep, 200, 0.5));
    // Returns after the dialog has been accepted and the tone generated, so the results can be
    // checked at once.
    tone->trigger();

    QVERIFY(tone->isChecked());
    QVERIFY(!file->isChecked());
    QCOMPARE(buffers.count(), 1);
    // Ten seconds at 8000 Hz with 2 bytes a sample: 10 * 8000 * 2 = 160000.
    QByteArray samples(160000, '\0');
    generateToneSamples(expected, pcmFormat(8000, 1), samples);
    QVERIFY(buffers.at(0).at(2).toByteArray() == samples);

    // In tone mode the play button follows the page's enabling too.
    audio.page->setEnabled(false);
    // With a file loaded, play keeps its state when the page is disabled; here it goes off
    // together with the file button.
    QVERIFY(!audio.play->isEnabled());
    audio.page->setEnabled(true);
    QVERIFY(audio.play->isEnabled());
}

void TestAudioWidget::cancelledToneDialogLeavesTheEngine()
{
    AudioPage audio;
    ModalBoxCloser closer;
    closer.queueFileName(m_first);
    // The file has to be loaded before the menus exist, while a click still opens the file dialog
    // directly.
    QTest::mouseClick(audio.file, Qt::LeftButton);
    // With the menus the file button opens the mode menu instead.
    audio.page->createMenus();
    QSignalSpy states(audio.engine, &Engine::stateChanged);
    QSignalSpy dataLengths(audio.engine, &Engine::dataLengthChanged);

    // The closer rejects any dialog it has no answer for.
    actionNamed(audio, "Play generated tone")->trigger();
    // The file dialog and the tone dialog. This shows that the tone dialog really opened and was
    // then rejected.
    QCOMPARE(closer.count(), 2);
    // Triggering a checkable action checks it at once, so after a cancel the page has to take the
    // mark back.
    QVERIFY(!actionNamed(audio, "Play generated tone")->isChecked());
    QCOMPARE(states.count(), 0);
    QCOMPARE(dataLengths.count(), 0);
    QCOMPARE(audio.engine->bufferLength(), QFileInfo(m_first).size());
}

void TestAudioWidget::gridSignalsRelayed()
{
    AudioPage audio;
    auto *grid = audio.page->findChild<AudioSettingsWidget *>();
    QVERIFY(grid);
    QSignalSpy updated(audio.page, &AudioWidget::sigAudioSettingUpdated);
    emit grid->sigAudioSettingUpdated();
    QCOMPARE(updated.count(), 1);

    // A reload from the settings: a value stored behind the grid's back shows.
    auto *box = grid->findChild<QDoubleSpinBox *>();
    QVERIFY(box);
    const double stored = box->value();
    // With its signals blocked the box changes only what it displays. The grid hears nothing and
    // so does not store the new value.
    box->blockSignals(true);
    // Takes the end of the range that differs from the stored value: the maximum if the minimum is
    // stored, the minimum otherwise.
    box->setValue(stored == box->minimum() ? box->maximum() : box->minimum());
    box->blockSignals(false);
    emit audio.page->sigUpdateUi();
    // Only a fresh read of the settings can bring the old value back, since the box itself no
    // longer held it.
    QCOMPARE(box->value(), stored);
}

HPD_TEST_MAIN_PREPARED(TestAudioWidget, useStandInAudioDevice(KitAudioDevice::Present))
#include "tst_audiowidget.moc"
