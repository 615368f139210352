#ifndef AUDIOWIDGET_H
#define AUDIOWIDGET_H

#include "audio/frequencyspectrum.h"

#include <QAudio>
#include <QAudioFormat>
#include <QIcon>
#include <QWidget>

class AudioSettingsWidget;
class Engine;
class ProgressBar;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class ToneGeneratorDialog;

// The "Audio" tab: picks a WAV file, plays it to the kit's audio device and
// stops it, with a progress bar, and holds the grid of the kit's output range
// for audio playback. While audio plays it asks the window, through
// sigUpdateEnable, to lock the device controls.
class AudioWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AudioWidget(QWidget *parent = nullptr);
    ~AudioWidget() override;

    // The tone path: nothing in the program offers it.
    void createMenus();
    void reset();
    void setMode(int mode);
    // The engine is active or waits for data: the device controls are locked.
    bool isPlaying() const;

signals:
    // Relayed to the output range grid, which reloads from the settings.
    void sigUpdateUi();
    void sigAudioSettingUpdated();
    // False while audio plays.
    void sigUpdateEnable(bool enable);

public slots:
    void stateChanged(QAudio::Mode mode, QAudio::State state);
    void formatChanged(const QAudioFormat &format);
    void spectrumChanged(qint64 position, qint64 length, const FrequencySpectrum &spectrum);
    // Replaces the info text; unless timeoutMs is -1 it is cleared after
    // that many milliseconds.
    void infoMessage(const QString &message, int timeoutMs);
    void errorMessage(const QString &heading, const QString &detail);
    void audioPositionChanged(qint64 position);
    void bufferLengthChanged(qint64 length);
    // Switches the file button only (and the play button in a mode that
    // nothing selects); hides QWidget::setEnabled.
    void setEnabled(bool enabled);
    void rescanAudioDevices();
    void stopPlayback();

private slots:
    void showFileDialog();
    void outputDeviceChanged(int index);
    void showToneGeneratorDialog();
    void updateModeMenu();
    void updateButtonStates();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum Mode { NoMode, GenerateToneMode, LoadFileMode };

    void createUi();
    void connectUi();

    int m_mode;
    Engine *m_engine;
    ProgressBar *m_progressBar;
    QPushButton *m_fileButton;
    QPushButton *m_pauseButton;
    QIcon m_pauseIcon;
    QPushButton *m_playButton;
    QIcon m_playIcon;
    QLabel *m_infoMessage;
    int m_infoMessageTimerId;
    ToneGeneratorDialog *m_toneGeneratorDialog;
    QMenu *m_modeMenu;
    QAction *m_loadFileAction;
    QAction *m_generateToneAction;
    AudioSettingsWidget *m_audioSettingsWidget;
};

#endif // AUDIOWIDGET_H
