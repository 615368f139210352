#ifndef DEFINITIONS_H
#define DEFINITIONS_H

#include "registers/register.h"
#include "registers/sensingpreset.h"

#include <QList>
#include <QString>

// The program's process-wide constants. Built before main runs, never
// changed, destroyed at exit.
extern const QString APPLICATION_NAME;
extern const QString APPLICATION_VERSION;
extern const QString APPLICATION_ICON;
extern const QString COMPANY_NAME_ACCENTED;
extern const QString COMPANY_NAME;
extern const QString COMPANY_DOMAIN;
extern const QString RELEASE_YEAR;
extern const QString IDE_NAME;
extern const QString IDE_VERSION;
extern const QString ABOUT_TEXT;
extern const QString COMPATIBLE_FIRMWARE_VERSION;

// The built-in sensing presets; they seed entries 2 and 3 of a new "sensing"
// settings array.
extern const QList<SensingPreset> ACTUATOR_PRESETS;

// The default register maps of the two chip revisions; they seed the
// settings file the first time.
extern const QList<Register> REGISTER_MAP_REV_B;
extern const QList<Register> REGISTER_MAP_REV_C;

#endif // DEFINITIONS_H
