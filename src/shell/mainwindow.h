#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>

class AudioSettingsController;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QVBoxLayout;
class RegisterController;
class SensingController;
class SerialController;
class ThresholdCalibratorController;

// The program's only window. It owns the serial controller and the device
// controllers, and shows the kit's state in three status labels. Not a
// meta-object class: its slots are plain member functions connected through
// member-function pointers.
class MainWindow : public QMainWindow
{
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void updateConnectionStatus(bool connected);

    void setUpToDate();
    void setPendingChanges();
    void setSaved();
    void setNotSaved();

    void about();
    void saveSettingsFile();
    void openSettingsFile();

private:
    void buildMenus();
    void buildStatusLabels();
    void connectMenus();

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

    QLabel *connectionLabel = nullptr;
    QLabel *syncLabel = nullptr;
    QLabel *saveLabel = nullptr;
};

#endif // MAINWINDOW_H
