#ifndef DEFINITIONS_H
#define DEFINITIONS_H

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

#endif // DEFINITIONS_H
