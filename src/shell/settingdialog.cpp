/*
 * Carries the user's choice out on the settings file before the dialog closes. Each button's
 * release runs one slot, which ends with result 1, QDialog::Accepted, or returns early and leaves
 * the dialog open for another choice.
 */
#include "shell/settingdialog.h"

#include "shell/settingsfile.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SettingDialog::SettingDialog(QWidget *parent)
    : QDialog(nullptr)
    , verticalLayout(new QVBoxLayout(this))
    , buttonLayout(new QHBoxLayout())
    , restoreButton(new QPushButton(QStringLiteral("Restore Last Session"), this))
    , loadButton(new QPushButton(QStringLiteral("Load File"), this))
    , newButton(new QPushButton(QStringLiteral("Start a New Session"), this))
{
    Q_UNUSED(parent)
    verticalLayout->addWidget(
        new QLabel(QStringLiteral("Wich setting do you want to load?"), this));
    buttonLayout->addWidget(restoreButton);
    buttonLayout->addWidget(loadButton);
    buttonLayout->addWidget(newButton);
    // Created without a parent, buttonLayout gets its owner only here.
    verticalLayout->addLayout(buttonLayout);

    connect(restoreButton, &QPushButton::released, this, &SettingDialog::restoreFile);
    connect(loadButton, &QPushButton::released, this, &SettingDialog::loadFile);
    connect(newButton, &QPushButton::released, this, &SettingDialog::newFile);
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::loadFile()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Settings"), QString(), QStringLiteral("INI Files (*.ini)"));
    // The user who kept the file when its backup failed chooses again.
    if (!chosen.isEmpty() && SettingsFile::load(chosen, this) == SettingsFile::Outcome::Cancelled)
        return;
    done(1);
}

void SettingDialog::newFile()
{
    // False means the user cancelled or the file could not be deleted; either way it is still
    // there, so the last session can still be restored.
    if (!SettingsFile::remove(this))
        return;
    done(1);
}

void SettingDialog::restoreFile()
{
    // The settings file already holds the last session, so nothing is copied or deleted.
    done(1);
}
