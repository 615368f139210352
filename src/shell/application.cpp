#include "shell/application.h"

#include "link/settingsstore.h"
#include "registers/definitions.h"
#include "shell/mainwindow.h"
#include "shell/settingdialog.h"
#include "shell/settingsfile.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

namespace {

constexpr int ChipIdRevB = 66; // 'B'
constexpr int ChipIdRevC = 67; // 'C'

// Brings the settings file into the state the new pass starts from. "chipid"
// must be settled here, before the window exists: the register controller
// built inside the window picks its default register map from it. False
// when the user kept a file that its revision's clearing could not back up:
// the file does not fit the kit, so the program ends.
bool prepareSettings(QSettings &settings, int previousCode)
{
    switch (previousCode) {
    case EXIT_CODE_RESET_REV_B:
        return SettingsFile::resetForRevision(settings, ChipIdRevB);
    case EXIT_CODE_RELOAD:
        break;
    case EXIT_CODE_RESET_REV_C:
        return SettingsFile::resetForRevision(settings, ChipIdRevC);
    default: {
        SettingDialog dialog(nullptr);
        dialog.exec();
        if (!SettingsFile::setAsideIfUnreadable(nullptr))
            return false;
        // A fresh object: a file set aside is no longer the one that
        // settings has open.
        QSettings current;
        if (!current.contains(QStringLiteral("chipid"))) {
            current.setValue(QStringLiteral("chipid"), ChipIdRevC);
            SettingsStore::sync(current);
        }
        break;
    }
    }
    return true;
}

} // namespace

int runApplicationPass(int &argc, char **argv, int previousCode)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(APPLICATION_NAME);
    QApplication::setWindowIcon(QIcon(APPLICATION_ICON));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QApplication::setOrganizationName(COMPANY_NAME);
    QApplication::setOrganizationDomain(COMPANY_DOMAIN);

    // Declared in this order so that they go in the reverse one: window,
    // settings, application.
    QSettings settings;
    if (!prepareSettings(settings, previousCode))
        return 0;

    int code = 0;
    {
        MainWindow window(nullptr);
        window.show();
        code = app.exec();
    }
    // The last chance for changes that the disk did not take.
    SettingsStore::finish();
    return code;
}

bool isRestartCode(int code)
{
    return code == EXIT_CODE_RELOAD || code == EXIT_CODE_RESET_REV_B
        || code == EXIT_CODE_RESET_REV_C;
}

int runApplication(int &argc, char **argv)
{
    int code = 0;
    do {
        code = runApplicationPass(argc, argv, code);
    } while (isRestartCode(code));
    SettingsFile::endSetAside();
    return code;
}
