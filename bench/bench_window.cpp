// Wall time of the main window's Load from Device and Send to Device against
// the simulated kit on a line paced at 9600 baud, each beside its floor: the
// 100 ms of silence that ends every read exchange, every byte of request and
// reply on the wire, and the page's 1 ms pause after each register write.
//
//     bench_window [runs]

#include "benchfigures.h"

#include "shell/kitwindow.h"

#include "support/testmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double ByteMs = 10.0 * 1000.0 / 9600.0; // 8N1: ten bit times
constexpr double SilenceMs = 100.0;
constexpr double RegisterPauseMs = 1.0;

struct Floor {
    double silences = 0;
    double wire = 0;
    double pauses = 0;
    double total() const { return silences + wire + pauses; }
};

// What one run of the operation cannot go below, from the requests the kit
// received and the replies its state gives them.
Floor floorOf(const SimulatedKit &kit, const QList<QByteArray> &requests)
{
    Floor floor;
    int bytes = 0;
    for (const QByteArray &request : requests) {
        bytes += request.size();
        switch (request.at(0)) {
        case '4':
            bytes += 3 * (kit.registers(0).size() + kit.registers(1).size());
            floor.silences += SilenceMs;
            break;
        case '5':
            bytes += 4 * (kit.sensing(0).size() + kit.sensing(1).size());
            floor.silences += SilenceMs;
            break;
        case '8':
            bytes += 13 * kit.audio().size();
            floor.silences += SilenceMs;
            break;
        case '0':
            floor.pauses += RegisterPauseMs;
            break;
        default:
            break;
        }
    }
    floor.wire = bytes * ByteMs;
    return floor;
}

void report(const char *what, const std::vector<double> &wall, const Floor &floor, double goal)
{
    const double mid = median(wall);
    const double ratio = mid / floor.total();
    std::printf("%-36s median %8.1f ms (min %.1f, max %.1f, n %zu)\n", what, mid,
                *std::min_element(wall.begin(), wall.end()),
                *std::max_element(wall.begin(), wall.end()), wall.size());
    std::printf("%-36s floor  %8.1f ms (silences %.1f + wire %.1f + pauses %.1f)\n", "",
                floor.total(), floor.silences, floor.wire, floor.pauses);
    std::printf("%-36s ratio  %8.3f   goal <= %.2f: %s\n", "", ratio, goal,
                ratio <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    // A settings file of its own, never the user's.
    QTemporaryDir configHome;
    if (!usePrivateEnvironment(configHome))
        return 2;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    {
        QSettings settings;
        settings.setValue(QStringLiteral("chipid"), 67);
        settings.setValue(QStringLiteral("first_boot"), false);
    }
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 5;

    SimulatedKit kit;
    kit.setLinePacing(true);
    // The paced line hands replies over a byte or two at a time; should a
    // box come up all the same (an identity check that failed), it must not
    // stop the run. The last line counts them.
    ModalBoxCloser closer;
    KitWindow window;
    if (!window.complete() || !window.waitForConnection(6000)) {
        std::fprintf(stderr, "the window did not connect to the simulated kit\n");
        return 1;
    }

    std::vector<double> loadWall;
    Floor loadFloor;
    for (int i = 0; i < runs; ++i) {
        kit.clearRequests();
        QElapsedTimer clock;
        clock.start();
        window.window->loadFromDevice();
        loadWall.push_back(clock.nsecsElapsed() / 1e6);
        loadFloor = floorOf(kit, kit.requests());
    }

    // A write returns once the bytes are with the kernel, not on the wire,
    // so Send is done when the kit has received its last request.
    std::vector<double> sendWall;
    std::vector<double> sendReturn;
    Floor sendFloor;
    int sendRequests = 0;
    for (int i = 0; i < runs; ++i) {
        kit.clearRequests();
        // Let the line drain, so each run starts on an idle one.
        QTest::qWait(50);
        const qint64 startNs = kit.elapsedNs();
        QElapsedTimer clock;
        clock.start();
        window.window->sendToDevice();
        sendReturn.push_back(clock.nsecsElapsed() / 1e6);
        if (i == 0) {
            // The first run tells how many requests make one Send.
            QTest::qWait(1000);
            sendRequests = kit.requests().size();
        } else if (!kit.waitForRequests(sendRequests, 5000)) {
            std::fprintf(stderr, "the kit did not receive the whole Send\n");
            return 1;
        }
        const QList<SimulatedKit::Request> log = kit.requestLog();
        sendWall.push_back((log.at(sendRequests - 1).receivedNs - startNs) / 1e6);
        sendFloor = floorOf(kit, kit.requests());
    }

    std::printf("simulated kit at 9600 baud, %d runs each\n", runs);
    report("Load from Device", loadWall, loadFloor, 1.10);
    report("Send to Device (kit has it all)", sendWall, sendFloor, 1.10);
    std::printf("%-36s the window returned after a median %.1f ms (%d requests)\n", "",
                median(sendReturn), sendRequests);
    const QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    std::printf("message boxes closed during the run: %d\n", boxes.size());
    for (const ModalBoxCloser::Record &box : boxes)
        std::printf("  %s\n", qPrintable(QString(box.text).replace(QLatin1Char('\n'), " | ")));
    return 0;
}
