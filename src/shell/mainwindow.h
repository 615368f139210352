#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class AudioSettingsController;
class AudioWidget;
class RegisterController;
class RegisterWidget;
class SensingController;
class SensingWidget;
class SerialController;
class ThresholdCalibratorController;
class ThresholdCalibratorWidget;

// The program's only window. It owns the serial controller and the device
// controllers, and shows the kit's state in three status labels. Not a
// meta-object class: its slots are plain member functions connected through
// member-function pointers.
class MainWindow : public QMainWindow
{
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Device controls and toggles.
    void setControlsEnabled(bool enable);
    void toggleSensing();
    void activateSensing();
    void deactivateSensing();
    void toggleSdoOscillator();
    void toggleOutput();
    void togglePower();
    void setActivatedChannels(QString activatedChannels);

    // The kit as a whole.
    void updateConnectionStatus(bool connected);
    // True when the kit stayed connected throughout and answered every read.
    bool loadFromDevice();
    void sendToDevice();
    void sendAndSaveToEeprom();
    void setFirmwareId(QString firmwareId);
    void setChipId(QByteArray ChipId);
    void handleFirstBoot();
    static void restartWithChipRevision(char revision);

    void setUpToDate();
    void setPendingChanges();
    void setSaved();
    void setNotSaved();

    void about();
    void saveSettingsFile();
    void openSettingsFile();

private:
    void fitToScreen();
    void buildMenus();
    void buildControlColumn();
    void buildTabs();
    void buildChannelLamps();
    void buildStatusLabels();
    void connectComponents();
    void connectMenus();
    // The one place that decides which device controls the state allows:
    // none without the kit or while audio plays, only the power button when
    // powered down, only the oscillator button while it runs, and all but
    // the Audio page's file button while the outputs are disabled.
    void enableControlsForState();
    // Send to Device's steps; false when the register page refused to send
    // or the kit did not stay connected throughout.
    bool sendConfiguration();
    // Whether the kit stayed connected since disconnectionCount() read
    // `disconnections`: connected now, and no loss announced in between.
    bool stayedConnectedSince(quint64 disconnections);

    RegisterController *registerController = nullptr;
    SensingController *sensingController = nullptr;
    SerialController *serialController = nullptr;
    AudioSettingsController *audioSettingsController = nullptr;
    ThresholdCalibratorController *thresholdCalibratorController = nullptr;

    QWidget *centralContainer = nullptr;
    QVBoxLayout *centralLayout = nullptr;
    QMenuBar *mainMenuBar = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QAction *exitAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *openAction = nullptr;
    QAction *aboutAction = nullptr;
    QHBoxLayout *rowLayout = nullptr;
    QVBoxLayout *columnLayout = nullptr;
    QPushButton *loadButton = nullptr;
    QPushButton *sendButton = nullptr;
    QPushButton *sendAndSaveButton = nullptr;
    QLabel *firmwareLabel = nullptr;
    QLabel *chipLabel = nullptr;
    QPushButton *powerButton = nullptr;
    QPushButton *sensingButton = nullptr;
    QHBoxLayout *oscillatorLayout = nullptr;
    QComboBox *channelSelector = nullptr;
    QPushButton *oscillatorButton = nullptr;
    QPushButton *outputButton = nullptr;
    QTabWidget *tabWidget = nullptr;
    AudioWidget *audioWidget = nullptr;
    RegisterWidget *registerWidget = nullptr;
    SensingWidget *sensingWidget = nullptr;
    ThresholdCalibratorWidget *thresholdCalibratorWidget = nullptr;

    QLabel *connectionLabel = nullptr;
    QLabel *syncLabel = nullptr;
    QLabel *saveLabel = nullptr;
    // Recoloured on every change but never placed in the window; deleted by
    // the window itself.
    QLabel *channelALamp = nullptr;
    QLabel *channelBLamp = nullptr;

    // Set once the firmware check has ended the program or the chip check
    // has asked for a restart: the pass is over as soon as the event loop
    // gets control back.
    bool ending = false;
};

#endif // MAINWINDOW_H
