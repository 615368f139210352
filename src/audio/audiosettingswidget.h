#ifndef AUDIOSETTINGSWIDGET_H
#define AUDIOSETTINGSWIDGET_H

#include <QList>
#include <QString>
#include <QWidget>

class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

// The "SW1" grid of the kit's output range for audio playback: amplitude,
// offset, Vmin and Vmax per channel, for the rows "OFF" and "ON". It talks to
// nobody but the settings group: edits are written there, and the grid
// reloads from there whenever values have come from the kit.
class AudioSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    // The command characters and the reply kind are kept but not used: the
    // controller, not the grid, talks to the kit.
    AudioSettingsWidget(char setCommand, char saveCommand, char readCommand, const QString &group,
                        int readType, QWidget *parent);
    ~AudioSettingsWidget() override;

signals:
    // An edit has been written into the settings group.
    void sigAudioSettingUpdated();

public slots:
    // Writes the defaults when the group is missing, then loads every box.
    void init();
    // Stores the value of the box that sent the signal; the argument is not
    // used.
    void updateSettings(double value);

private:
    void createUi();

    char setCommand;
    char saveCommand;
    char readCommand;
    QString group;
    int readType;

    QHBoxLayout *horizontalLayout = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QGridLayout *gridLayout = nullptr;
    // Row "OFF" columns 1 to 8, then row "ON" columns 1 to 8.
    QList<QDoubleSpinBox *> boxes;
};

#endif // AUDIOSETTINGSWIDGET_H
