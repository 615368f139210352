// What one exchange costs beyond the 100 ms of silence that ends it, against
// the simulated kit; the CPU time of one connection poll step with the
// platform's real port list, served from its cache while /dev stays as it
// is; and, for comparison, the CPU time of one full scan of that list.
//
//     bench_link [exchanges] [poll steps]

#include "benchfigures.h"

#include "link/serialcontroller.h"
#include "link/serialdispatcher.h"
#include "link/serialportlistcache.h"
#include "link/serialportlister.h"
#include "support/simulatedkit.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds each exchange of the request lasted beyond the silence.
std::vector<double> exchangeOverheads(SerialController &serial, const QByteArray &request,
                                      int recordSize, ReadType type, int exchanges)
{
    std::vector<double> overheads;
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer clock;
        clock.start();
        serial.sendData(request, request.size(), recordSize, type);
        overheads.push_back(clock.nsecsElapsed() / 1e6 - SerialController::ReplySilenceMs);
    }
    return overheads;
}

void report(const char *what, const std::vector<double> &values, double goal)
{
    const double mid = median(values);
    std::printf("%-52s median %8.3f ms  (min %.3f, max %.3f, n %zu)", what, mid,
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()), values.size());
    // A figure printed for comparison has no goal of its own.
    if (goal > 0)
        std::printf("  goal < %.0f ms: %s", goal, mid < goal ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int exchanges = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 50;
    const int pollSteps = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 200;

    {
        SimulatedKit kit;
        SerialController serial;
        if (!serial.isConnected()) {
            std::fprintf(stderr, "the simulated kit did not open\n");
            return 1;
        }
        // A few to settle the line before measuring.
        exchangeOverheads(serial, "=", 3, ReadFirmwareId, 3);
        report("exchange '=' (3-byte reply), overhead",
               exchangeOverheads(serial, "=", 3, ReadFirmwareId, exchanges), 5);
        report("exchange '4' (96-byte reply), overhead",
               exchangeOverheads(serial, "4", 3, ReadRegister, exchanges), 5);
        kit.setLinePacing(true);
        report("exchange '=' at 9600 baud (line time included)",
               exchangeOverheads(serial, "=", 3, ReadFirmwareId, exchanges / 2 + 1), 0);
    }

    // No lister: the platform's own list, as the program polls it. The first
    // steps scan until the list has held still for the settle interval; the
    // rest are served from the cache.
    setSerialPortLister(SerialPortLister());
    SerialController serial;
    std::vector<double> cpu;
    std::vector<double> wall;
    for (int i = 0; i < pollSteps; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double before = threadCpuMs();
        serial.isConnected();
        cpu.push_back(threadCpuMs() - before);
        wall.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::vector<double> scanCpu;
    for (int i = 0; i < qMin(pollSteps, 20); ++i) {
        const double before = threadCpuMs();
        scanPlatformSerialPorts();
        scanCpu.push_back(threadCpuMs() - before);
    }
    const bool watched
        = SerialPortListCache(scanPlatformSerialPorts, QStringLiteral("/dev")).isWatching();
    std::printf("platform port list: %d entries, /dev %s\n", availableSerialPorts().size(),
                watched ? "watched: a scan only after it changed"
                        : "not watched: a scan every step");
    report("poll step isConnected(), CPU time", cpu, 1);
    report("poll step isConnected(), wall time", wall, 0);
    report("one full scan of the platform's ports, CPU time", scanCpu, 0);
    return 0;
}
