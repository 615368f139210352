// Runs the program's own start-up loop with a simulated kit plugged in, for
// trying the program without hardware and for screenshots.
//
//     launcher [--rev B|C] [--firmware TEXT] [Qt options...]
//
// The launcher's options are taken out; everything else goes on to the
// application object, as the program itself would get it.

#include "shell/application.h"
#include "support/simulatedkit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

// True when the argument names a launcher option; valueFollows tells whether
// the option's value is the next argument.
bool isLauncherOption(const QString &argument, bool *valueFollows)
{
    static const QStringList withValue = { "--rev", "-rev", "--firmware", "-firmware" };
    static const QStringList flags = { "--help", "-help", "-h", "-?" };
    *valueFollows = withValue.contains(argument);
    if (*valueFollows || flags.contains(argument))
        return true;
    for (const QString &option : withValue) {
        if (argument.startsWith(option + QLatin1Char('=')))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList launcherArguments = { QString::fromLocal8Bit(argv[0]) };
    std::vector<char *> passOn = { argv[0] };
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool valueFollows = false;
        if (!isLauncherOption(argument, &valueFollows)) {
            passOn.push_back(argv[i]);
            continue;
        }
        launcherArguments << argument;
        if (valueFollows && i + 1 < argc)
            launcherArguments << QString::fromLocal8Bit(argv[++i]);
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the HPD5520-KIT Controller with a simulated kit plugged in."));
    const QCommandLineOption helpOption({ "h", "help" }, QStringLiteral("Shows this help."));
    const QCommandLineOption revisionOption(
        "rev", QStringLiteral("Chip revision of the simulated kit: B or C (default C)."),
        QStringLiteral("B|C"), QStringLiteral("C"));
    const QCommandLineOption firmwareOption(
        "firmware", QStringLiteral("Firmware version the kit reports (default 2.3)."),
        QStringLiteral("TEXT"), QStringLiteral("2.3"));
    parser.addOption(helpOption);
    parser.addOption(revisionOption);
    parser.addOption(firmwareOption);
    if (!parser.parse(launcherArguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        // The help text names the program through the application object;
        // this one lives only for the help.
        int helpArgc = 1;
        QCoreApplication helpApp(helpArgc, argv);
        parser.showHelp(0);
    }
    const QString revision = parser.value(revisionOption).toUpper();
    if (revision != QLatin1String("B") && revision != QLatin1String("C")) {
        std::fprintf(stderr, "--rev takes B or C, not %s\n", qPrintable(revision));
        return 2;
    }

    // Built before any application object and kept across every pass of the
    // restart loop: it serves from its own thread, not from Qt's event loop.
    SimulatedKit kit(revision == QLatin1String("B") ? SimulatedKit::RevisionB
                                                    : SimulatedKit::RevisionC);
    kit.setChipId(revision == QLatin1String("B") ? 0x2466 : 0x246A);
    kit.setFirmwareVersion(parser.value(firmwareOption).toLatin1());

    int passOnCount = static_cast<int>(passOn.size());
    passOn.push_back(nullptr);
    return runApplication(passOnCount, passOn.data());
}
