#ifndef SETTINGDIALOG_H
#define SETTINGDIALOG_H

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// The session dialog of a program start: restore the last session, load a
// session file over the settings file, or start with an empty one.
class SettingDialog : public QDialog
{
    Q_OBJECT

public:
    // Always a top-level window: the parent is accepted and not used.
    explicit SettingDialog(QWidget *parent = nullptr);
    ~SettingDialog() override;

public slots:
    void loadFile();
    void newFile();
    void restoreFile();

private:
    QVBoxLayout *verticalLayout;
    QHBoxLayout *buttonLayout;
    QPushButton *restoreButton;
    QPushButton *loadButton;
    QPushButton *newButton;
};

#endif // SETTINGDIALOG_H
