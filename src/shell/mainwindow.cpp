#include "shell/mainwindow.h"

#include "link/serialcontroller.h"
#include "registers/definitions.h"
#include "shell/application.h"
#include "shell/settingsfile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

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

constexpr int StatusLabelWidth = 100;

QLabel *newStatusLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // Created first: its constructor renews the register lists that the
    // device controllers built right after it fill from the settings.
    serialController = new SerialController();

    centralContainer = new QWidget(this);
    setCentralWidget(centralContainer);
    centralLayout = new QVBoxLayout();
    buildMenus();
    rowLayout = new QHBoxLayout();
    centralLayout->addLayout(rowLayout);
    buildStatusLabels();
    centralContainer->setLayout(centralLayout);

    connectMenus();

    // Last: a connection found by the first poll must meet a finished window.
    serialController->startTimer();
}

MainWindow::~MainWindow()
{
    // The device controllers send through the serial controller, so it goes
    // after all of them.
    delete serialController;
    serialController = nullptr;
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

void MainWindow::buildStatusLabels()
{
    saveLabel = newStatusLabel(this);
    saveLabel->setFixedWidth(StatusLabelWidth);
    statusBar()->addPermanentWidget(saveLabel);
    setNotSaved();

    syncLabel = newStatusLabel(this);
    syncLabel->setFixedWidth(StatusLabelWidth);
    statusBar()->addPermanentWidget(syncLabel);
    setPendingChanges();

    connectionLabel = newStatusLabel(this);
    connectionLabel->setText(QStringLiteral("Not Connected"));
    connectionLabel->setStyleSheet(QLatin1String(StyleStartRed));
    // The connection handler is the first receiver of every connection
    // change; everything else that reacts to it runs after the label is set.
    connect(serialController, &SerialController::sigDeviceConnected, this,
            &MainWindow::updateConnectionStatus);
    connectionLabel->setFixedWidth(StatusLabelWidth);
    statusBar()->addPermanentWidget(connectionLabel);
}

void MainWindow::connectMenus()
{
    connect(exitAction, &QAction::triggered, this, &QCoreApplication::quit);
    connect(saveAction, &QAction::triggered, this, &MainWindow::saveSettingsFile);
    connect(openAction, &QAction::triggered, this, &MainWindow::openSettingsFile);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::updateConnectionStatus(bool connected)
{
    if (connected) {
        connectionLabel->setText(QStringLiteral("Connected"));
        connectionLabel->setStyleSheet(QLatin1String(StyleGreen));
    } else {
        connectionLabel->setText(QStringLiteral("Not Connected"));
        connectionLabel->setStyleSheet(QLatin1String(StyleDisconnectedRed));
    }
}

void MainWindow::setUpToDate()
{
    syncLabel->setText(QStringLiteral("Up To Date"));
    syncLabel->setStyleSheet(QLatin1String(StyleGreen));
}

void MainWindow::setPendingChanges()
{
    syncLabel->setText(QStringLiteral("Pending Changes"));
    syncLabel->setStyleSheet(QLatin1String(StyleYellow));
    setNotSaved();
}

void MainWindow::setSaved()
{
    saveLabel->setText(QStringLiteral("Saved"));
    saveLabel->setStyleSheet(QLatin1String(StyleGreen));
}

void MainWindow::setNotSaved()
{
    saveLabel->setText(QStringLiteral("Not Saved"));
    saveLabel->setStyleSheet(QLatin1String(StyleYellow));
}

void MainWindow::about()
{
    QMessageBox::about(this, QStringLiteral("About ") + APPLICATION_NAME, ABOUT_TEXT);
}

void MainWindow::saveSettingsFile()
{
    const QString chosen
        = QFileDialog::getSaveFileName(this, QStringLiteral("Save Settings"), QDir::currentPath(),
                                       QStringLiteral("INI File (*.ini)"));
    if (!chosen.isEmpty())
        SettingsFile::saveAs(chosen, this);
}

void MainWindow::openSettingsFile()
{
    const QString chosen
        = QFileDialog::getOpenFileName(this, QStringLiteral("Open Settings"), QDir::currentPath(),
                                       QStringLiteral("INI Files (*.ini)"));
    if (chosen.isEmpty())
        return;
    if (SettingsFile::load(chosen, this))
        QCoreApplication::exit(EXIT_CODE_RELOAD);
}
