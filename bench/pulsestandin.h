#ifndef PULSESTANDIN_H
#define PULSESTANDIN_H

#include "support/standinaudiodevice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <unistd.h>

// A stand-in for the kit's USB audio device that plays in real time, for
// benchmarks: a PulseAudio daemon of the run's own with one null sink, reached
// through an ALSA PCM that carries the kit's device name (PulseAudio's own
// sink names cannot hold blanks). ALSA's null plugin, which the tests use,
// swallows a buffer at once; the null sink paces, so the output buffers and
// notifies as it would on a device.
//
// Everything lives in one temporary folder that becomes the process's HOME,
// XDG_RUNTIME_DIR and XDG_CONFIG_HOME, so the user's own sound server and
// ALSA configuration are never touched. start() must run before the first
// audio call: ALSA reads its configuration once per process.
class PulseStandIn
{
public:
    static QString deviceName() { return QLatin1String(StandInKitDeviceName); }

    PulseStandIn() = default;
    PulseStandIn(const PulseStandIn &) = delete;
    PulseStandIn &operator=(const PulseStandIn &) = delete;
    ~PulseStandIn() { stop(); }

    // Empty when the daemon runs, else what went wrong.
    QString start()
    {
        if (!m_home.isValid())
            return QStringLiteral("could not make a temporary folder");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (daemon.isEmpty())
            return QStringLiteral("pulseaudio is not installed: the paced stand-in device needs "
                                  "the packages pulseaudio and libasound2-plugins "
                                  "(scripts/deps.sh installs them)");
        const QDir home(m_home.path());
        const QString runtime = home.filePath(QStringLiteral("run"));
        const QString config = home.filePath(QStringLiteral(".config"));
        if (!home.mkpath(QStringLiteral("run"))
            || !QFile::setPermissions(runtime,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            || !home.mkpath(QStringLiteral(".config/pulse")))
            return QStringLiteral("could not make the daemon's folders in ") + home.path();
        if (!writeText(home.filePath(QStringLiteral(".asoundrc")),
                       QStringLiteral("pcm.\"%1\" {\n"
                                      "    type pulse\n"
                                      "    device kit\n"
                                      "    hint {\n"
                                      "        show on\n"
                                      "        description \"Paced stand-in for the kit\"\n"
                                      "    }\n"
                                      "}\n")
                           .arg(deviceName()))
            // A client that lost the daemon must not start the user's own.
            || !writeText(config + QStringLiteral("/pulse/client.conf"),
                          QStringLiteral("autospawn = no\n")))
            return QStringLiteral("could not write the ALSA and PulseAudio files in ")
                + home.path();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.remove(QStringLiteral("PULSE_SERVER"));
        const QString log = home.filePath(QStringLiteral("pulseaudio.log"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With --daemonize the command returns once the daemon is ready.
        process.start(daemon,
                      { QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("-n"),
                        QStringLiteral("--load=module-null-sink sink_name=kit"),
                        QStringLiteral("--load=module-native-protocol-unix"),
                        QStringLiteral("--log-target=file:") + log });
        const bool finished = process.waitForFinished(20000);
        const QString pidFile = runtime + QStringLiteral("/pulse/pid");
        QFile pid(pidFile);
        if (pid.open(QIODevice::ReadOnly))
            s_daemonPid = pid.readAll().trimmed().toInt();
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
            || s_daemonPid <= 0)
            return QStringLiteral("pulseaudio did not start:\n") + process.readAll()
                + readText(log);

        // The clients of this process: the ALSA plugin behind the PCM and Qt's
        // own PulseAudio back end.
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        qputenv("PULSE_SERVER",
                (QStringLiteral("unix:") + runtime + "/pulse/native").toLocal8Bit());
        // A run broken off by the user must not leave the daemon behind;
        // the owner may put a gentler handler in place.
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        std::signal(SIGHUP, stopOnSignal);
        return QString();
    }

    // Ends the daemon; the folder goes with the object.
    void stop()
    {
        const pid_t daemon = s_daemonPid;
        if (daemon <= 0)
            return;
        s_daemonPid = 0;
        ::kill(daemon, SIGTERM);
        for (int i = 0; i < 100 && running(daemon); ++i)
            QThread::msleep(30);
        if (running(daemon))
            ::kill(daemon, SIGKILL);
    }

    QString folder() const { return m_home.path(); }

    // The way out when nothing else can run: ends the daemon and the
    // process, and leaves the folder. Safe in a signal handler.
    static void stopOnSignal(int signal)
    {
        if (s_daemonPid > 0)
            ::kill(s_daemonPid, SIGTERM);
        ::_exit(128 + signal);
    }

private:
    // The daemon is not this process's child: once it has ended, whoever
    // adopted it reaps it, and until then it is listed as a zombie.
    static bool running(pid_t pid)
    {
        if (::kill(pid, 0) != 0)
            return errno != ESRCH;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        // The state letter follows the command's closing parenthesis.
        const QByteArray fields = stat.readAll();
        const int end = fields.lastIndexOf(')');
        return end < 0 || fields.mid(end + 2, 1) != "Z";
    }

    static bool writeText(const QString &fileName, const QString &text)
    {
        QFile file(fileName);
        const QByteArray bytes = text.toUtf8();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
    }

    static QString readText(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    static inline volatile sig_atomic_t s_daemonPid = 0;
    QTemporaryDir m_home { QDir::tempPath() + QStringLiteral("/pulse-standin-XXXXXX") };
};

#endif // PULSESTANDIN_H
