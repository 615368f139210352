#include "shell/mainwindow.h"

#include "audio/audiosettingscontroller.h"
#include "audio/audiowidget.h"
#include "link/serialcontroller.h"
#include "link/settingsstore.h"
#include "link/settingsvalue.h"
#include "link/valuecodec.h"
#include "registers/definitions.h"
#include "registers/registercontroller.h"
#include "registers/registerwidget.h"
#include "sensing/sensingcontroller.h"
#include "sensing/sensingwidget.h"
#include "sensing/thresholdcalibratorcontroller.h"
#include "sensing/thresholdcalibratorwidget.h"
#include "shell/application.h"
#include "shell/pagescrollarea.h"
#include "shell/settingsfile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Kept character for character, the differences in spacing included.
const char StyleGreen[] = "QLabel { background-color : #5DFC0A; color : black; padding: 5px 5px "
                          "5px 5px; }";
const char StyleYellow[] = "QLabel { background-color : yellow; color : black;padding: 5px 5px "
                           "5px 5px; }";
const char StyleStartRed[] = "QLabel { background-color : red; color : white;padding: 5px 5px "
                             "5px 5px; }";
const char StyleDisconnectedRed[] = "QLabel { background-color : \t#FF0000; color : white; "
                                    "padding: 5px 5px 5px 5px; }";
const char StyleLampGreen[] = "QLabel { background-color : #5DFC0A; color : black;padding: 5px "
                              "5px 5px 5px; }";
const char StyleLampRed[] = "QLabel { background-color : red; color : black;padding: 5px 5px 5px "
                            "5px; }";

// Button captions: each toggle's caption is the only record of its state.
const char CaptionLoad[] = "Load from Device";
const char CaptionSend[] = "Send to Device";
const char CaptionSendAndSave[] = "Send to Device && Save to EEPROM";
const char CaptionStartOscillator[] = "Start Oscillator on SDO";
const char CaptionStopOscillator[] = "Stop Oscillator on SDO";
const char CaptionDisableOutput[] = "Disable All Output";
const char CaptionEnableOutput[] = "Enable All Output";
const char CaptionDeactivateSensing[] = "Deactivate Sensing";
const char CaptionActivateSensing[] = "Activate Sensing";
const char CaptionPowerDown[] = "Power Down";
const char CaptionPowerUp[] = "Power Up";

const char StatusSaved[] = "Saved";
const char StatusNotSaved[] = "Not Saved";
const char StatusUpToDate[] = "Up To Date";
const char StatusPendingChanges[] = "Pending Changes";
const char StatusConnected[] = "Connected";
const char StatusNotConnected[] = "Not Connected";

const char FirmwareLabelText[] = "Firmware ID: ";
const char ChipLabelText[] = "Chip ID: ";

constexpr quint16 CHIP_ID_REV_B = 0x2466;
constexpr quint16 CHIP_ID_REV_C = 0x246A;

constexpr int ConnectionSettleMs = 200;
constexpr char CommandReadFirmwareId = '=';
constexpr char CommandReadChipId = 'H';
constexpr int IdentityRecordSize = 3;

constexpr int StatusLabelWidth = 100;
constexpr int LampWidth = 100;
constexpr int FirmwareLabelWidth = 200;

bool captionIs(const QPushButton *button, const char *caption)
{
    return button->text() == QLatin1String(caption);
}

void showWarning(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok);
    box.exec();
}

QLabel *newLamp(const QString &text)
{
    auto *lamp = new QLabel(text);
    lamp->setStyleSheet(QLatin1String(StyleLampRed));
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setFixedWidth(LampWidth);
    return lamp;
}

// Every page scrolls inside its tab: the window then fits small screens
// however tall or wide its pages are.
void addPage(QTabWidget *tabs, QWidget *page, const QString &text)
{
    tabs->addTab(new PageScrollArea(page), text);
}

QLabel *newStatusLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The status labels keep their common width unless the font needs more for
// the longest text a label can show. Measured once the label has its style,
// whose padding lies between the label's edge and its text.
void fitStatusLabel(QLabel *label, std::initializer_list<const char *> texts)
{
    label->ensurePolished();
    int textWidth = 0;
    for (const char *text : texts)
        textWidth = qMax(textWidth, label->fontMetrics().horizontalAdvance(QLatin1String(text)));
    const int padding = label->width() - label->contentsRect().width() + 2 * label->margin();
    label->setFixedWidth(qMax(StatusLabelWidth, textWidth + padding));
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // Queued: a write fails inside a kit exchange as well, and the box must
    // not open in the middle of it.
    SettingsStore::setFailureHandler([this](const QString &file, const QString &reason) {
        QTimer::singleShot(0, this, [file, reason] {
            showWarning(QStringLiteral("The settings could not be written to \"%1\":\n%2\n\n"
                                       "Changes are not kept until the settings file can be "
                                       "written again.")
                            .arg(QDir::toNativeSeparators(file), reason));
        });
    });
    // Created first: its constructor renews the register lists that the
    // register controller built right after it fills from the settings.
    serialController = new SerialController();
    // Construction order is the order in which every reply piece reaches the
    // controllers.
    registerController = new RegisterController(serialController);
    sensingController = new SensingController(serialController, nullptr);
    audioSettingsController = new AudioSettingsController(serialController, nullptr);
    thresholdCalibratorController = new ThresholdCalibratorController(serialController, nullptr);

    centralContainer = new QWidget(this);
    setCentralWidget(centralContainer);
    centralLayout = new QVBoxLayout();
    buildMenus();
    rowLayout = new QHBoxLayout();
    centralLayout->addLayout(rowLayout);
    buildControlColumn();
    buildTabs();
    buildChannelLamps();
    buildStatusLabels();
    centralContainer->setLayout(centralLayout);

    fitToScreen();

    setControlsEnabled(false);
    connectComponents();
    connectMenus();

    const QStringList repaired = registerController->repairedRegisters();
    if (!repaired.isEmpty())
        showWarning(QStringLiteral("The fields stored for these registers cannot form their data "
                                   "word, so their defaults were taken:\n")
                    + repaired.join(QLatin1Char('\n')));

    // Last: a connection found by the first poll must meet a finished window.
    serialController->startTimer();
}

MainWindow::~MainWindow()
{
    SettingsStore::setFailureHandler({});
    // Qt's audio back end runs the pending events while it closes an output.
    // The Audio page therefore goes first, while every widget is whole, and
    // with the connection handlers cut off, so that a poll running among
    // those events cannot reach the page or the window.
    serialController->disconnect(this);
    delete audioWidget;
    audioWidget = nullptr;
    delete registerController;
    registerController = nullptr;
    delete sensingController;
    sensingController = nullptr;
    delete audioSettingsController;
    audioSettingsController = nullptr;
    delete thresholdCalibratorController;
    thresholdCalibratorController = nullptr;
    // The device controllers send through the serial controller, so it goes
    // after all of them.
    delete serialController;
    serialController = nullptr;
    delete channelALamp;
    channelALamp = nullptr;
    delete channelBLamp;
    channelBLamp = nullptr;
}

void MainWindow::fitToScreen()
{
    // Left alone, a window opens at no more than two thirds of its screen,
    // which on a large screen scrolls pages that would fit whole. Ask for
    // what the pages want, within the screen's free area less a title bar.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize room = screen->availableSize()
        - QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));
}

void MainWindow::buildMenus()
{
    // The layout's own menu bar, not the window's: it sits at the top of the
    // central widget.
    mainMenuBar = new QMenuBar();
    fileMenu = mainMenuBar->addMenu(QStringLiteral("&File"));
    openAction = fileMenu->addAction(QStringLiteral("Open"));
    saveAction = fileMenu->addAction(QStringLiteral("Save"));
    exitAction = fileMenu->addAction(QStringLiteral("Exit"));
    helpMenu = mainMenuBar->addMenu(QStringLiteral("&Help"));
    aboutAction = helpMenu->addAction(QStringLiteral("About"));
    centralLayout->setMenuBar(mainMenuBar);
}

void MainWindow::buildControlColumn()
{
    columnLayout = new QVBoxLayout();

    firmwareLabel = new QLabel(QLatin1String(FirmwareLabelText), centralContainer);
    firmwareLabel->setFixedWidth(FirmwareLabelWidth);
    columnLayout->addWidget(firmwareLabel);
    chipLabel = new QLabel(QLatin1String(ChipLabelText), centralContainer);
    columnLayout->addWidget(chipLabel);

    loadButton = new QPushButton(QLatin1String(CaptionLoad), centralContainer);
    columnLayout->addWidget(loadButton);
    sendButton = new QPushButton(QLatin1String(CaptionSend), centralContainer);
    columnLayout->addWidget(sendButton);
    sendAndSaveButton = new QPushButton(QLatin1String(CaptionSendAndSave), centralContainer);
    columnLayout->addWidget(sendAndSaveButton);

    columnLayout->addStretch();

    oscillatorLayout = new QHBoxLayout();
    channelSelector = new QComboBox(centralContainer);
    channelSelector->addItems({ QStringLiteral("A"), QStringLiteral("B") });
    channelSelector->setCurrentIndex(0);
    oscillatorLayout->addWidget(channelSelector);
    oscillatorButton = new QPushButton(QLatin1String(CaptionStartOscillator), centralContainer);
    oscillatorLayout->addWidget(oscillatorButton);
    columnLayout->addLayout(oscillatorLayout);

    auto *line = new QFrame(centralContainer);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    columnLayout->addWidget(line);

    outputButton = new QPushButton(QLatin1String(CaptionDisableOutput), centralContainer);
    columnLayout->addWidget(outputButton);
    sensingButton = new QPushButton(QLatin1String(CaptionDeactivateSensing), centralContainer);
    columnLayout->addWidget(sensingButton);
    powerButton = new QPushButton(QLatin1String(CaptionPowerDown), centralContainer);
    columnLayout->addWidget(powerButton);

    rowLayout->addLayout(columnLayout);
}

void MainWindow::buildTabs()
{
    tabWidget = new QTabWidget(centralContainer);
    audioWidget = new AudioWidget(nullptr);
    addPage(tabWidget, audioWidget, QStringLiteral("Audio"));
    registerWidget = new RegisterWidget(nullptr);
    addPage(tabWidget, registerWidget, QStringLiteral("Register Config"));
    sensingWidget = new SensingWidget(nullptr);
    addPage(tabWidget, sensingWidget, QStringLiteral("Sensing Config"));
    thresholdCalibratorWidget = new ThresholdCalibratorWidget(nullptr);
    addPage(tabWidget, thresholdCalibratorWidget, QStringLiteral("Force Measurement"));
    rowLayout->addWidget(tabWidget);
}

void MainWindow::buildChannelLamps()
{
    channelALamp = newLamp(QStringLiteral("Channel A"));
    channelBLamp = newLamp(QStringLiteral("Channel B"));
}

void MainWindow::buildStatusLabels()
{
    saveLabel = newStatusLabel(this);
    statusBar()->addPermanentWidget(saveLabel);
    setNotSaved();
    fitStatusLabel(saveLabel, { StatusNotSaved, StatusSaved });

    syncLabel = newStatusLabel(this);
    statusBar()->addPermanentWidget(syncLabel);
    setPendingChanges();
    fitStatusLabel(syncLabel, { StatusPendingChanges, StatusUpToDate });

    connectionLabel = newStatusLabel(this);
    connectionLabel->setText(QLatin1String(StatusNotConnected));
    connectionLabel->setStyleSheet(QLatin1String(StyleStartRed));
    // The connection handler is the first receiver of every connection
    // change; everything else that reacts to it runs after the label is set.
    connect(serialController, &SerialController::sigDeviceConnected, this,
            &MainWindow::updateConnectionStatus);
    fitStatusLabel(connectionLabel, { StatusNotConnected, StatusConnected });
    statusBar()->addPermanentWidget(connectionLabel);
}

void MainWindow::connectComponents()
{
    SerialController *serial = serialController;
    // The connection handler runs first and talks to the kit; when the kit
    // goes away in the middle, its disconnection has been handled already,
    // and enabling the controls for the connection would undo that.
    connect(serial, &SerialController::sigDeviceConnected, this,
            &MainWindow::enableControlsForState);
    connect(registerController, &RegisterController::sigActivatedChannels, this,
            &MainWindow::setActivatedChannels);

    connect(registerWidget, &RegisterWidget::sigReadRegisters, registerController,
            &RegisterController::readRegisters);
    connect(registerWidget, &RegisterWidget::sigSendRegister, registerController,
            &RegisterController::sendRegister);
    connect(registerWidget, &RegisterWidget::sigSendRegisterVoid, this,
            &MainWindow::deactivateSensing);
    connect(registerWidget, &RegisterWidget::sigRegisterUpdated, registerController,
            &RegisterController::updateSettings);
    connect(registerWidget, &RegisterWidget::sigRegisterUpdated, this,
            &MainWindow::setPendingChanges);
    connect(registerController, &RegisterController::sigSetFirmwareId, this,
            &MainWindow::setFirmwareId);
    connect(registerController, &RegisterController::sigSetChipId, this, &MainWindow::setChipId);

    connect(sensingWidget, &SensingWidget::sigSend, sensingController,
            &SensingController::sendSettings);
    connect(sensingController, &SensingController::sigUpdateUi, sensingWidget,
            &SensingWidget::updateUi);
    connect(sensingWidget, &SensingWidget::sigValueChanged, this, &MainWindow::setPendingChanges);

    connect(audioSettingsController, &AudioSettingsController::sigUpdateUi, audioWidget,
            &AudioWidget::sigUpdateUi);
    connect(audioWidget, &AudioWidget::sigAudioSettingUpdated, this,
            &MainWindow::setPendingChanges);
    // While audio plays the device controls are locked; its end gives back
    // what the kit's state allows, not everything.
    connect(audioWidget, &AudioWidget::sigUpdateEnable, this, &MainWindow::enableControlsForState);

    connect(thresholdCalibratorWidget, &ThresholdCalibratorWidget::sigCalibrateThreshold,
            thresholdCalibratorController, &ThresholdCalibratorController::setMaxThreshold);
    connect(thresholdCalibratorWidget, &ThresholdCalibratorWidget::sigGetMaxThreshold,
            thresholdCalibratorController, &ThresholdCalibratorController::getMaxThreshold);
    connect(thresholdCalibratorController, &ThresholdCalibratorController::sigSetMaxThreshold,
            thresholdCalibratorWidget, &ThresholdCalibratorWidget::setMaxThreshold);
    connect(thresholdCalibratorWidget, &ThresholdCalibratorWidget::sigEnableSensing, this,
            &MainWindow::activateSensing);

    connect(loadButton, &QPushButton::released, this, &MainWindow::loadFromDevice);
    connect(sendButton, &QPushButton::released, this, &MainWindow::sendToDevice);
    connect(sendAndSaveButton, &QPushButton::released, this, &MainWindow::sendAndSaveToEeprom);
    connect(powerButton, &QPushButton::released, this, &MainWindow::togglePower);
    connect(oscillatorButton, &QPushButton::released, this, &MainWindow::toggleSdoOscillator);
    connect(sensingButton, &QPushButton::released, this, &MainWindow::toggleSensing);
    connect(outputButton, &QPushButton::released, this, &MainWindow::toggleOutput);
}

void MainWindow::connectMenus()
{
    connect(exitAction, &QAction::triggered, this, &QCoreApplication::quit);
    connect(saveAction, &QAction::triggered, this, &MainWindow::saveSettingsFile);
    connect(openAction, &QAction::triggered, this, &MainWindow::openSettingsFile);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::setControlsEnabled(bool enable)
{
    loadButton->setEnabled(enable);
    sendButton->setEnabled(enable);
    sendAndSaveButton->setEnabled(enable);
    powerButton->setEnabled(enable);
    oscillatorButton->setEnabled(enable);
    channelSelector->setEnabled(enable);
    sensingButton->setEnabled(enable);
    registerWidget->setEnabled(enable);
    audioWidget->setEnabled(enable);
    outputButton->setEnabled(enable);
    thresholdCalibratorWidget->setEnabled(enable);
}

void MainWindow::enableControlsForState()
{
    // The captions are the only record of the toggles' states.
    const bool ready = serialController->connectionAnnounced() && !audioWidget->isPlaying();
    const bool poweredDown = captionIs(powerButton, CaptionPowerUp);
    const bool oscillating = captionIs(oscillatorButton, CaptionStopOscillator);
    setControlsEnabled(ready && !poweredDown && !oscillating);
    if (!ready)
        return;
    if (poweredDown)
        powerButton->setEnabled(true);
    else if (oscillating)
        oscillatorButton->setEnabled(true);
    else if (captionIs(outputButton, CaptionEnableOutput))
        audioWidget->setEnabled(false);
}

void MainWindow::toggleSensing()
{
    if (captionIs(sensingButton, CaptionDeactivateSensing)) {
        sensingController->enableSensing(0);
        sensingButton->setText(QLatin1String(CaptionActivateSensing));
    } else if (captionIs(sensingButton, CaptionActivateSensing)) {
        sensingController->enableSensing(1);
        sensingButton->setText(QLatin1String(CaptionDeactivateSensing));
    }
}

void MainWindow::activateSensing()
{
    if (!captionIs(sensingButton, CaptionActivateSensing))
        return;
    sensingController->enableSensing(1);
    sensingButton->setText(QLatin1String(CaptionDeactivateSensing));
}

void MainWindow::deactivateSensing()
{
    if (!captionIs(sensingButton, CaptionDeactivateSensing))
        return;
    sensingController->enableSensing(0);
    sensingButton->setText(QLatin1String(CaptionActivateSensing));
}

void MainWindow::toggleSdoOscillator()
{
    if (captionIs(oscillatorButton, CaptionStartOscillator)) {
        deactivateSensing();
        oscillatorButton->setText(QLatin1String(CaptionStopOscillator));
        registerController->sdoOscillator(channelSelector->currentIndex(), 1);
        enableControlsForState();
    } else if (captionIs(oscillatorButton, CaptionStopOscillator)) {
        oscillatorButton->setText(QLatin1String(CaptionStartOscillator));
        registerController->sdoOscillator(channelSelector->currentIndex(), 0);
        enableControlsForState();
    }
}

void MainWindow::toggleOutput()
{
    if (captionIs(outputButton, CaptionDisableOutput)) {
        deactivateSensing();
        outputButton->setText(QLatin1String(CaptionEnableOutput));
        registerController->setOutput(false);
        enableControlsForState();
    } else if (captionIs(outputButton, CaptionEnableOutput)) {
        outputButton->setText(QLatin1String(CaptionDisableOutput));
        registerController->setOutput(true);
        enableControlsForState();
    }
}

void MainWindow::togglePower()
{
    if (captionIs(powerButton, CaptionPowerDown)) {
        deactivateSensing();
        powerButton->setText(QLatin1String(CaptionPowerUp));
        registerController->powerDown();
        enableControlsForState();
    } else if (captionIs(powerButton, CaptionPowerUp)) {
        powerButton->setText(QLatin1String(CaptionPowerDown));
        registerController->powerUp();
        enableControlsForState();
    }
}

void MainWindow::setActivatedChannels(QString activatedChannels)
{
    const bool channelA = activatedChannels.startsWith(QLatin1Char('1'));
    const bool channelB = activatedChannels.endsWith(QLatin1Char('1'));
    channelALamp->setStyleSheet(QLatin1String(channelA ? StyleLampGreen : StyleLampRed));
    channelBLamp->setStyleSheet(QLatin1String(channelB ? StyleLampGreen : StyleLampRed));
}

void MainWindow::updateConnectionStatus(bool connected)
{
    if (connected) {
        connectionLabel->setText(QLatin1String(StatusConnected));
        connectionLabel->setStyleSheet(QLatin1String(StyleGreen));

        // The kit needs a moment after opening before it answers.
        QThread::msleep(ConnectionSettleMs);
        // Once the pass has asked to end or restart (exit takes effect only
        // when this handler has returned), it sends the kit nothing more and
        // leaves the settings file as it is: no chip check after a refused
        // firmware, no first-boot fill of a file about to be cleared.
        serialController->sendData(QByteArray(1, CommandReadFirmwareId), 1, IdentityRecordSize,
                                   ReadFirmwareId);
        if (ending)
            return;
        serialController->sendData(QByteArray(1, CommandReadChipId), 1, IdentityRecordSize,
                                   ReadChipId);
        if (ending)
            return;
        setPendingChanges();
        setNotSaved();

        // The window never asks the kit for these states: a new connection
        // starts from the kit's power-on defaults.
        oscillatorButton->setText(QLatin1String(CaptionStartOscillator));
        sensingButton->setText(QLatin1String(CaptionDeactivateSensing));
        powerButton->setText(QLatin1String(CaptionPowerDown));
        outputButton->setText(QLatin1String(CaptionDisableOutput));

        handleFirstBoot();
        // The kit's audio device may have appeared with it.
        audioWidget->rescanAudioDevices();
    } else {
        audioWidget->stopPlayback();
        connectionLabel->setText(QLatin1String(StatusNotConnected));
        connectionLabel->setStyleSheet(QLatin1String(StyleDisconnectedRed));
        firmwareLabel->setText(QLatin1String(FirmwareLabelText));
        chipLabel->setText(QLatin1String(ChipLabelText));
        setPendingChanges();
        setNotSaved();
        channelALamp->setStyleSheet(QLatin1String(StyleLampRed));
        channelBLamp->setStyleSheet(QLatin1String(StyleLampRed));
    }
}

void MainWindow::handleFirstBoot()
{
    const QString key = QStringLiteral("first_boot");
    {
        QSettings settings;
        if (!settings.contains(key)) {
            settings.setValue(key, true);
            SettingsStore::sync(settings);
        }
        if (!settings.value(key).toBool())
            return;
    }
    if (!serialController->isConnected())
        return;
    // A fill cut short leaves the default registers and zeroed sensing
    // entries in the file; the next connection must fill it again.
    if (!loadFromDevice())
        return;
    QSettings settings;
    settings.setValue(key, false);
    SettingsStore::sync(settings);
}

bool MainWindow::loadFromDevice()
{
    const quint64 disconnections = serialController->disconnectionCount();
    const quint64 unanswered = serialController->unansweredReadCount();
    setCursor(Qt::WaitCursor);
    sensingController->readSettings();
    audioSettingsController->read();
    registerWidget->readAll();
    const bool connected = stayedConnectedSince(disconnections);
    // A kit that took a read request and sent nothing back left that part
    // of the file as it was. A lost kit has had its own box already.
    const bool answered = serialController->unansweredReadCount() == unanswered;
    if (connected && answered)
        setUpToDate();
    setCursor(Qt::ArrowCursor);
    if (connected && !answered)
        showWarning(QStringLiteral("The dev kit did not answer"));
    return connected && answered;
}

bool MainWindow::sendConfiguration()
{
    const quint64 disconnections = serialController->disconnectionCount();
    setCursor(Qt::WaitCursor);
    deactivateSensing();
    sensingWidget->sendAll();
    audioSettingsController->send();
    const bool registersSent = registerWidget->sendAll();
    const bool connected = stayedConnectedSince(disconnections);
    if (connected) {
        // A refused register send left the kit out of step with the page:
        // not up to date, but sensing goes back on all the same.
        if (registersSent)
            setUpToDate();
        activateSensing();
    }
    setCursor(Qt::ArrowCursor);
    return registersSent && connected;
}

void MainWindow::sendToDevice()
{
    sendConfiguration();
}

void MainWindow::sendAndSaveToEeprom()
{
    const quint64 disconnections = serialController->disconnectionCount();
    // Saving what the kit did not get would store a stale configuration.
    if (!sendConfiguration())
        return;
    deactivateSensing();
    setCursor(Qt::WaitCursor);
    sensingController->saveSettings();
    audioSettingsController->save();
    registerController->saveToEeprom();
    if (stayedConnectedSince(disconnections)) {
        setUpToDate();
        setSaved();
        activateSensing();
    }
    setCursor(Qt::ArrowCursor);
}

bool MainWindow::stayedConnectedSince(quint64 disconnections)
{
    // A kit plugged back in while a failed write's error box was open is
    // connected again by now, yet it missed the rest of the operation; and
    // asking isConnected() first would greet it from inside the operation.
    return serialController->disconnectionCount() == disconnections
        && serialController->isConnected();
}

void MainWindow::setFirmwareId(QString firmwareId)
{
    // A reply in several pieces is checked piece by piece; the program is
    // ended once, with one box.
    if (firmwareId != COMPATIBLE_FIRMWARE_VERSION && !ending) {
        showWarning(QStringLiteral("Firmware version not compatible \nCurrent version: ")
                    + firmwareId + QStringLiteral("\nCompatible version: ")
                    + COMPATIBLE_FIRMWARE_VERSION);
        ending = true;
        QCoreApplication::exit(0);
    }
    firmwareLabel->setText(QLatin1String(FirmwareLabelText) + firmwareId);
}

void MainWindow::setChipId(QByteArray ChipId)
{
    const quint16 value = bytesToUInt16(ChipId);
    QString text = QStringLiteral("0x")
        + QString::number(value, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    char revision = 0;
    if (value == CHIP_ID_REV_B) {
        text += QStringLiteral(" (Rev B)");
        revision = 'B';
    } else if (value == CHIP_ID_REV_C) {
        text += QStringLiteral(" (Rev C)");
        revision = 'C';
    }
    chipLabel->setText(QLatin1String(ChipLabelText) + text);
    if (ending)
        return;

    if (revision == 0) {
        // Clearing the file for a chip that matches neither revision would
        // only bring the same question back at the next connection and lose
        // the user's settings each time.
        showWarning(QStringLiteral("Chip ID not recognised: ") + text);
        return;
    }

    const int stored = SettingsValue::toInt(QSettings().value(QStringLiteral("chipid"), 0));
    if (revision != (stored & 0xFFFF)) {
        showWarning(QStringLiteral("Chip ID revision has changed\nCurrent Revision: ")
                    + QChar(QLatin1Char(revision)) + QStringLiteral("\nPrevious Revision: ")
                    + QChar(ushort(stored & 0xFFFF)));
        ending = true;
        restartWithChipRevision(revision);
    }
    chipLabel->setText(QLatin1String(ChipLabelText) + text);
}

void MainWindow::restartWithChipRevision(char revision)
{
    QCoreApplication::exit(revision == 'B' ? EXIT_CODE_RESET_REV_B : EXIT_CODE_RESET_REV_C);
}

void MainWindow::setUpToDate()
{
    syncLabel->setText(QLatin1String(StatusUpToDate));
    syncLabel->setStyleSheet(QLatin1String(StyleGreen));
}

void MainWindow::setPendingChanges()
{
    syncLabel->setText(QLatin1String(StatusPendingChanges));
    syncLabel->setStyleSheet(QLatin1String(StyleYellow));
    setNotSaved();
}

void MainWindow::setSaved()
{
    saveLabel->setText(QLatin1String(StatusSaved));
    saveLabel->setStyleSheet(QLatin1String(StyleGreen));
}

void MainWindow::setNotSaved()
{
    saveLabel->setText(QLatin1String(StatusNotSaved));
    saveLabel->setStyleSheet(QLatin1String(StyleYellow));
}

void MainWindow::about()
{
    QMessageBox::about(this, QStringLiteral("About ") + APPLICATION_NAME, ABOUT_TEXT);
}

void MainWindow::saveSettingsFile()
{
    QFileDialog dialog(this, QStringLiteral("Save Settings"), QDir::currentPath(),
                       QStringLiteral("INI File (*.ini)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The open dialogs list only "*.ini" files: a session saved under a bare
    // name would be hidden from them. The dialog adds the suffix before it
    // asks about replacing a file, so it asks about the file really written.
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty())
        return;
    // A platform dialog may ignore the default suffix.
    if (!QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        chosen += QStringLiteral(".ini");
    SettingsFile::saveAs(chosen, this);
}

void MainWindow::openSettingsFile()
{
    const QString chosen
        = QFileDialog::getOpenFileName(this, QStringLiteral("Open Settings"), QDir::currentPath(),
                                       QStringLiteral("INI Files (*.ini)"));
    if (chosen.isEmpty())
        return;
    if (SettingsFile::load(chosen, this) == SettingsFile::Outcome::Done)
        QCoreApplication::exit(EXIT_CODE_RELOAD);
}
