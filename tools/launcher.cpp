// Runs the program's own start-up loop with a simulated kit plugged in, for
// trying the program without hardware and for screenshots.
//
//     launcher [--rev B|C] [--firmware TEXT] [Qt options...]
//
// The launcher's options are taken out; everything else goes on to the
// application object, as the program itself would get it.
//
// Its standard input takes one command a line, to try what the program does
// when the kit misbehaves: "unplug" pulls the cable, "plug" plugs it back at
// a new node, "silent" makes the kit take requests without answering,
// "answer" lets it answer again. Each is acknowledged on standard output.

#include "shell/application.h"
#include "support/simulatedkit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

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

// Reads the commands from standard input on a thread of its own: the
// program's GUI thread blocks in every exchange and in every modal box, and
// the kit is thread-safe.
class KitConsole
{
public:
    explicit KitConsole(SimulatedKit &kit)
        : kit(kit)
    {
        if (::pipe(stopPipe) != 0) {
            stopPipe[0] = stopPipe[1] = -1;
            return;
        }
        reader = std::thread(&KitConsole::run, this);
    }

    ~KitConsole()
    {
        if (stopPipe[1] >= 0) {
            const char stop = 0;
            const ssize_t written = ::write(stopPipe[1], &stop, 1);
            Q_UNUSED(written)
        }
        if (reader.joinable())
            reader.join();
        for (int fd : stopPipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    KitConsole(const KitConsole &) = delete;
    KitConsole &operator=(const KitConsole &) = delete;

private:
    void run()
    {
        std::string line;
        for (;;) {
            pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            if (!fds[0].revents)
                continue;
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                return; // end of input: the program runs on without commands
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] != '\n') {
                    line += buffer[i];
                    continue;
                }
                perform(QString::fromLocal8Bit(line.c_str()).trimmed().toLower());
                line.clear();
            }
        }
    }

    void perform(const QString &command)
    {
        if (command.isEmpty())
            return;
        QString said;
        if (command == QLatin1String("unplug")) {
            const QString node = kit.portName();
            if (kit.isPluggedIn()) {
                kit.unplug();
                said = QStringLiteral("unplug: cable pulled, %1 gone").arg(node);
            } else {
                said = QStringLiteral("unplug: already unplugged");
            }
        } else if (command == QLatin1String("plug")) {
            if (kit.isPluggedIn())
                said = QStringLiteral("plug: already plugged in at %1").arg(kit.portName());
            else if (kit.plugIn())
                said = QStringLiteral("plug: plugged in at %1").arg(kit.portName());
            else
                said = QStringLiteral("plug: no pseudo-terminal could be opened");
        } else if (command == QLatin1String("silent")) {
            kit.setSilent(true);
            said = QStringLiteral("silent: requests are taken, none is answered");
        } else if (command == QLatin1String("answer")) {
            kit.setSilent(false);
            said = QStringLiteral("answer: requests are answered again");
        } else {
            said = QStringLiteral("not understood: %1 (commands: %2)").arg(command, CommandList);
        }
        std::printf("%s\n", qPrintable(said));
        std::fflush(stdout);
    }

    static constexpr const char *CommandList = "unplug, plug, silent, answer";

    SimulatedKit &kit;
    int stopPipe[2] = { -1, -1 };
    std::thread reader;
};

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
    std::printf("Simulated kit plugged in at %s. Commands, one a line: unplug, plug, silent, "
                "answer.\n",
                qPrintable(kit.portName()));
    std::fflush(stdout);
    const KitConsole console(kit);

    int passOnCount = static_cast<int>(passOn.size());
    passOn.push_back(nullptr);
    return runApplication(passOnCount, passOn.data());
}
