// libFuzzer entry for the settings readers: every input becomes the settings
// file, on which the register controller, the sensing store and both pages
// are built, fed a kit's reply, sent and written back (settingscheck.h).

#include "shell/settingscheck.h"
#include "support/testmain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir configHome;
    if (!usePrivateEnvironment(configHome))
        std::abort();
    static QApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString failure = checkSettingsFile(bytes);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "settings: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
