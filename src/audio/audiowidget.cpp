/*
 * Connects the playback engine to the buttons, the progress bar and an info line, and hosts the
 * grid of output range settings. Clicks go to the engine, and its signals come back to move the
 * bar, show messages and refresh the buttons. Button states are not tracked here:
 * updateButtonStates asks the engine afresh each time and also tells the outside whether audio is
 * playing. Choosing a file or a tone resets engine and bar before the new source is set up. The
 * settings grid shares no data with the engine; its signals are only passed through.
 */
#include "audio/audiowidget.h"

#include "audio/audiosettingswidget.h"
#include "audio/audioutils.h"
#include "audio/engine.h"
#include "audio/progressbar.h"
#include "audio/tonegenerator.h"
#include "audio/tonegeneratordialog.h"
#include "link/serialdispatcher.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// Timer ids from startTimer are not negative, so -1 cannot be mistaken for a running timer.
const int NoTimer = -1;
const int NoTimeout = -1;
const QSize MediaButtonSize(30, 30);

// The kit's output range for audio playback: set, save and read commands,
// the settings group and the reply kind.
const char AudioSetCommand = '6';
const char AudioSaveCommand = '7';
const char AudioReadCommand = '8';
const char AudioSettingsGroup[] = "audioplayback";

} // namespace

AudioWidget::AudioWidget(QWidget *parent)
    : QWidget(parent)
    , m_mode(NoMode)
    , m_engine(new Engine(this))
    , m_progressBar(new ProgressBar(this))
    , m_fileButton(new QPushButton(this))
    , m_pauseButton(new QPushButton(this))
    , m_pauseIcon(style()->standardIcon(QStyle::SP_MediaStop))
    , m_playButton(new QPushButton(this))
    , m_playIcon(style()->standardIcon(QStyle::SP_MediaPlay))
    , m_infoMessage(new QLabel(tr("Select a file to play"), this))
    , m_infoMessageTimerId(NoTimer)
    , m_toneGeneratorDialog(new ToneGeneratorDialog(this))
    , m_modeMenu(new QMenu(this))
    , m_loadFileAction(nullptr)
    , m_generateToneAction(nullptr)
    , m_audioSettingsWidget(nullptr)
{
    // connectUi uses the settings grid, which createUi creates, so the order is fixed.
    createUi();
    connectUi();
}

AudioWidget::~AudioWidget()
{
    // The engine goes first, while the page it reports to is still whole.
    m_engine->disconnect(this);
    // Deleting the engine here also takes it off this widget's list of children, so the base class
    // does not delete it again.
    delete m_engine;
    // isPlaying and stopPlayback check for this null.
    m_engine = nullptr;
}

void AudioWidget::createUi()
{
    auto *windowLayout = new QVBoxLayout(this);

    m_infoMessage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_infoMessage->setAlignment(Qt::AlignHCenter);
    windowLayout->addWidget(m_infoMessage);

    windowLayout->addWidget(m_progressBar);

    auto *buttonPanel = new QWidget(this);
    buttonPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *buttonPanelLayout = new QHBoxLayout(buttonPanel);
    buttonPanelLayout->addStretch();

    m_fileButton->setText(tr("Play file"));
    buttonPanelLayout->addWidget(m_fileButton);

    m_pauseButton->setIcon(m_pauseIcon);
    m_pauseButton->setEnabled(false);
    m_pauseButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pauseButton->setMinimumSize(MediaButtonSize);
    buttonPanelLayout->addWidget(m_pauseButton);

    m_playButton->setIcon(m_playIcon);
    m_playButton->setEnabled(false);
    m_playButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_playButton->setMinimumSize(MediaButtonSize);
    buttonPanelLayout->addWidget(m_playButton);

    auto *buttonRow = new QHBoxLayout();
    buttonRow->addWidget(buttonPanel);
    windowLayout->addLayout(buttonRow);

    // Created without a parent; adding it to the window layout makes this widget its owner.
    m_audioSettingsWidget
        = new AudioSettingsWidget(AudioSetCommand, AudioSaveCommand, AudioReadCommand,
                                  QLatin1String(AudioSettingsGroup), ReadAudioSettings, nullptr);
    windowLayout->addWidget(m_audioSettingsWidget);

    windowLayout->addStretch();
}

void AudioWidget::connectUi()
{
    connect(m_pauseButton, &QPushButton::clicked, m_engine, &Engine::suspend);
    connect(m_playButton, &QPushButton::clicked, m_engine, &Engine::startPlayback);
    connect(m_fileButton, &QPushButton::clicked, this, &AudioWidget::showFileDialog);

    connect(m_engine, &Engine::stateChanged, this, &AudioWidget::stateChanged);
    connect(m_engine, &Engine::formatChanged, this, &AudioWidget::formatChanged);

    // The signal connected next reports only later changes, so the bar gets the current length by
    // hand.
    m_progressBar->bufferLengthChanged(m_engine->bufferLength());
    connect(m_engine, &Engine::bufferLengthChanged, this, &AudioWidget::bufferLengthChanged);
    connect(m_engine, &Engine::dataLengthChanged, this, &AudioWidget::updateButtonStates);

    connect(m_engine, &Engine::recordPositionChanged, m_progressBar,
            &ProgressBar::recordPositionChanged);
    connect(m_engine, &Engine::playPositionChanged, m_progressBar,
            &ProgressBar::playPositionChanged);
    connect(m_engine, &Engine::recordPositionChanged, this, &AudioWidget::audioPositionChanged);
    connect(m_engine, &Engine::playPositionChanged, this, &AudioWidget::audioPositionChanged);

    // qOverload picks the form with position, length and spectrum, whose first two arguments place
    // the window on the progress bar.
    connect(m_engine,
            qOverload<qint64, qint64, const FrequencySpectrum &>(&Engine::spectrumChanged), this,
            &AudioWidget::spectrumChanged);
    connect(m_engine, &Engine::infoMessage, this, &AudioWidget::infoMessage);
    connect(m_engine, &Engine::errorMessage, this, &AudioWidget::errorMessage);

    connect(this, &AudioWidget::sigUpdateUi, m_audioSettingsWidget, &AudioSettingsWidget::init);
    // Connected after the grid has loaded itself, so that first load is not relayed. A later
    // reload is, for each box whose value it changes, just like an edit by the user.
    connect(m_audioSettingsWidget, &AudioSettingsWidget::sigAudioSettingUpdated, this,
            &AudioWidget::sigAudioSettingUpdated);
}

void AudioWidget::createMenus()
{
    m_fileButton->setMenu(m_modeMenu);
    m_generateToneAction = m_modeMenu->addAction(tr("Play generated tone"));
    m_generateToneAction->setCheckable(true);
    m_loadFileAction = m_modeMenu->addAction(tr("Play file"));
    m_loadFileAction->setCheckable(true);
    connect(m_loadFileAction, &QAction::triggered, this, &AudioWidget::showFileDialog);
    connect(m_generateToneAction, &QAction::triggered, this, &AudioWidget::showToneGeneratorDialog);
}

void AudioWidget::reset()
{
    // Both are reset together, or the bar would go on showing positions of audio the engine has
    // dropped.
    m_engine->reset();
    m_progressBar->reset();
}

void AudioWidget::setMode(int mode)
{
    // Only records the mode and moves the check marks; the engine is not touched.
    m_mode = mode;
    updateModeMenu();
}

void AudioWidget::stateChanged(QAudio::Mode mode, QAudio::State state)
{
    // The arguments are not needed because updateButtonStates reads mode and state from the engine
    // itself.
    Q_UNUSED(mode)
    Q_UNUSED(state)
    updateButtonStates();
}

void AudioWidget::formatChanged(const QAudioFormat &format)
{
    // Stays until another message replaces it. A default format gives an empty text and so blanks
    // the line.
    infoMessage(formatToString(format), NoTimeout);
}

void AudioWidget::spectrumChanged(qint64 position, qint64 length, const FrequencySpectrum &spectrum)
{
    Q_UNUSED(spectrum)
    m_progressBar->windowChanged(position, length);
}

void AudioWidget::infoMessage(const QString &message, int timeoutMs)
{
    m_infoMessage->setText(message);
    // A timer left from the previous message would otherwise clear the new text too early.
    if (m_infoMessageTimerId != NoTimer) {
        killTimer(m_infoMessageTimerId);
        m_infoMessageTimerId = NoTimer;
    }
    if (timeoutMs != NoTimeout)
        m_infoMessageTimerId = startTimer(timeoutMs, Qt::CoarseTimer);
}

void AudioWidget::errorMessage(const QString &heading, const QString &detail)
{
    // Blocks until the user closes the box, so code that reports an error through a direct
    // connection waits here.
    QMessageBox::warning(this, heading, detail, QMessageBox::Close);
}

void AudioWidget::audioPositionChanged(qint64 position)
{
    Q_UNUSED(position)
}

void AudioWidget::bufferLengthChanged(qint64 length)
{
    m_progressBar->bufferLengthChanged(length);
}

void AudioWidget::setEnabled(bool enabled)
{
    m_fileButton->setEnabled(enabled);
    // With no mode set, the play button is left to updateButtonStates, which also overrides what
    // is set here the next time it runs.
    if (m_mode != NoMode)
        m_playButton->setEnabled(enabled);
}

void AudioWidget::rescanAudioDevices()
{
    m_engine->rescanAudioDevices();
}

void AudioWidget::stopPlayback()
{
    // Does the same as the button with the stop icon. The engine pointer is null once the
    // destructor has deleted it.
    if (m_engine)
        m_engine->suspend();
}

void AudioWidget::showFileDialog()
{
    // The dialog allows several files to be selected, but only the first one is loaded. Cancelling
    // gives an empty list and leaves the current audio as it is.
    const QStringList fileNames = QFileDialog::getOpenFileNames(this, tr("Open WAV file"),
                                                                QString(), QStringLiteral("*.wav"));
    if (fileNames.isEmpty())
        return;
    m_engine->reset();
    m_progressBar->reset();
    m_engine->loadFile(fileNames.front());
    updateButtonStates();
}

void AudioWidget::outputDeviceChanged(int index)
{
    Q_UNUSED(index)
}

void AudioWidget::showToneGeneratorDialog()
{
    if (m_toneGeneratorDialog->exec() != QDialog::Accepted) {
        // Triggering a checkable action has already flipped its check mark, so after a cancel the
        // marks are set again from the unchanged mode.
        updateModeMenu();
        return;
    }
    m_engine->reset();
    m_progressBar->reset();
    m_mode = GenerateToneMode;
    updateModeMenu();
    const double amplitude = m_toneGeneratorDialog->amplitude();
    if (m_toneGeneratorDialog->isFrequencySweepEnabled()) {
        m_engine->generateFrequencySweep(amplitude);
    } else {
        m_engine->generateTone(Tone { m_toneGeneratorDialog->frequency(), amplitude });
        updateButtonStates();
    }
}

void AudioWidget::updateModeMenu()
{
    // Both actions stay null until createMenus has run, while setMode may be called before that.
    if (m_loadFileAction)
        m_loadFileAction->setChecked(m_mode == LoadFileMode);
    if (m_generateToneAction)
        m_generateToneAction->setChecked(m_mode == GenerateToneMode);
}

bool AudioWidget::isPlaying() const
{
    if (!m_engine)
        return false;
    const QAudio::State state = m_engine->state();
    // Idle counts as playing, because the output is still open and only waiting for data;
    // suspended and stopped do not.
    return state == QAudio::ActiveState || state == QAudio::IdleState;
}

void AudioWidget::updateButtonStates()
{
    // Read once so that both buttons and the signal agree. After a suspend this is false: stop is
    // disabled, play is enabled if there is an output device, and true is emitted.
    const bool playing = isPlaying();
    m_pauseButton->setEnabled(playing);
    // Without a device to play to, play would do nothing.
    m_playButton->setEnabled(m_engine->hasOutputDevice()
                             && (m_engine->mode() == QAudio::AudioInput || !playing));
    // Emitted on every call, even when nothing has changed, so receivers have to cope with
    // repeats.
    emit sigUpdateEnable(!playing);
}

void AudioWidget::timerEvent(QTimerEvent *event)
{
    // startTimer repeats until killed, so the first tick ends it. The event's id is not compared:
    // this relies on the info timer being the only one started on this widget.
    Q_UNUSED(event)
    if (m_infoMessageTimerId != NoTimer)
        killTimer(m_infoMessageTimerId);
    m_infoMessageTimerId = NoTimer;
    m_infoMessage->setText(QString());
}
