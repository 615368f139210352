#ifndef SIMULATEDKIT_H
#define SIMULATEDKIT_H

#include "link/serialportlister.h"
#include "registers/register.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The evaluation kit, simulated behind a real pseudo-terminal.
//
// Construction opens a pseudo-terminal pair, serves its master side on a
// thread of its own and lists the slave device (/dev/pts/N) in the program's
// serial port list with the kit's USB identity, so a SerialController finds
// and opens it like the real kit. No Q(Core)Application is needed: the kit
// never uses Qt's event loop, and it may outlive several applications (the
// development launcher keeps one across the passes of the restart loop).
//
//     SimulatedKit kit;                       // revision C, plugged in
//     SerialController serial;
//     QVERIFY(serial.isConnected());
//     serial.sendData("=", 1, 3, ReadFirmwareId);   // receivers get "2.3"
//     QVERIFY(kit.waitForRequests(1));
//     QCOMPARE(kit.requests(), QList<QByteArray>{"="});
//
// The kit splits the byte stream by the length of each command and answers
// from its own state, which tests may read and set at any time (every
// accessor is thread-safe). Replies:
//   '4'  3-byte records: channel byte (0/1), address in bits 7-4 of the next
//        byte with data bits 11-8 below, then data bits 7-0; channel A's
//        registers in address order, then channel B's
//   '5'  4-byte records: channel byte, parameter code, 16-bit word; channel A's
//        nineteen parameters, then channel B's
//   '8'  13-byte records: the key "ch<c>sw<s>type<t>" (11 characters), then
//        the value x 100 as a signed 16-bit word
//   '='  the firmware text, "2.3" by default
//   'H'  the chip identity, high byte, low byte, then a zero byte
//   'B'  the measured force as decimal text, padded with zero bytes to three
// Every multi-byte number is big-endian. Other commands get no reply.
//
// Several kits may exist at once; each is listed after those plugged in
// before it, so the one plugged in last is the last entry of the list.
// When the last kit is destroyed the platform's port list is restored.
class SimulatedKit
{
public:
    enum Revision { RevisionB, RevisionC };

    static constexpr quint16 KitVendorIdentifier = 0x04B4;
    static constexpr quint16 KitProductIdentifier = 0x033A;
    static constexpr quint16 DefaultChipId = 0x246A;

    // One request as the kit split it off the stream.
    struct Request {
        QByteArray bytes;
        qint64 receivedNs = 0; // on the kit's clock, when the last byte arrived
        bool recognised = true; // false for a byte that starts no known command
        qint64 receivedMs() const { return receivedNs / 1000000; }
    };

    // The kit's switches, as the last commands left them.
    struct Switches {
        bool powered = true; // '<' powers up, '>' down
        bool outputEnabled = true; // 'G' enables, 'F' disables
        bool sensingEnabled = false; // 'D' '1' / 'D' '0'
        bool oscillator[2] = { false, false }; // 'C' channel '1' / '0'
        int measurementsStarted = 0; // 'A'
    };

    // Plugs in at once, with registers seeded from the revision's default map.
    explicit SimulatedKit(Revision revision = RevisionC);
    ~SimulatedKit();

    SimulatedKit(const SimulatedKit &) = delete;
    SimulatedKit &operator=(const SimulatedKit &) = delete;

    // --- the port ---

    // The slave device while plugged in (a new one after every plug-in).
    QString portName() const;
    bool isPluggedIn() const;
    // Leaves the port list, then closes the master on the serving thread, so
    // the program's next write to the port fails. Returns once it is closed.
    // With a listing lag the port leaves the list only that long after it
    // closed.
    void unplug();
    // A new pseudo-terminal, listed last, at another node than the one the
    // kit had before (as the platform gives a device plugged back while the
    // program still holds its old node). Returns false if none could be made.
    bool plugIn();
    // Keeps a pulled kit's port listed for this long, as the platform does
    // while it removes a device's node; 0 (the default) delists it at once.
    void setListingLag(int ms);
    // The identity this kit is listed with (the kit's own by default); a kit
    // with another product id stands for a foreign USB serial device.
    void setUsbIdentity(quint16 vendor, quint16 product);

    // A listed port that belongs to no kit (nothing behind it need exist);
    // listed after the entries present now. Removed when the last kit goes.
    static void addForeignPort(const SerialPortEntry &entry);
    static void clearForeignPorts();
    // What the program's port list shows now.
    static QList<SerialPortEntry> listedPorts();

    // --- what the kit received ---

    QList<Request> requestLog() const;
    QList<QByteArray> requests() const;
    void clearRequests();
    // Waits until at least n requests were logged; spins the Qt event loop
    // meanwhile when called on the application's thread.
    bool waitForRequests(int n, int timeoutMs = 2000) const;
    // The kit's clock, which the request time stamps use.
    qint64 elapsedNs() const;
    qint64 elapsedMs() const { return elapsedNs() / 1000000; }

    // --- state ---

    // Both channels get the map's registers, each field's default value
    // joined into the 12-bit word. An empty map gives all sixteen addresses
    // with the word 0.
    void seedRegisters(const QList<Register> &map);
    void seedRegisters(Revision revision);
    // The 12-bit word of a register; setting one adds it to the channel.
    void setRegisterWord(int channel, int address, quint16 word);
    quint16 registerWord(int channel, int address) const;
    // address -> word, for the registers the channel has.
    QMap<int, quint16> registers(int channel) const;

    // Sensing parameters by their one-character code, as the 16-bit word the
    // wire carries (x 100 for the decimal ones).
    void setSensingWord(int channel, char code, quint16 word);
    quint16 sensingWord(int channel, char code) const;
    QMap<char, quint16> sensing(int channel) const;

    // Audio output range by channel, row (0 OFF, 1 ON) and type (0
    // amplitude, 1 offset, 2 maximum, 3 minimum), as the value x 100.
    void setAudioWord(int channel, int sw, int type, qint16 word);
    qint16 audioWord(int channel, int sw, int type) const;
    QMap<QByteArray, qint16> audio() const;

    void setFirmwareVersion(const QByteArray &text);
    QByteArray firmwareVersion() const;
    void setChipId(quint16 id);
    quint16 chipId() const;
    void setMeasuredForce(int force);
    int measuredForce() const;
    Switches switches() const;

    // What the save commands stored; empty until the first save.
    QMap<int, quint16> savedRegisters(int channel) const;
    QMap<char, quint16> savedSensing(int channel) const;
    QMap<QByteArray, qint16> savedAudio() const;

    // --- faults; each holds until changed ---

    // Requests are logged but never answered.
    void setSilent(bool silent);
    // Puts bytes on the line that answer nothing (a late reply, noise), and
    // returns once they wait in the port's input, or after the timeout.
    bool sendStrayBytes(const QByteArray &bytes, int timeoutMs = -1);
    // Every reply goes out in bursts of this many bytes with this gap
    // between them (0 bytes: all at once).
    void setReplyBursts(int bytesPerBurst, int gapMs);
    // Every reply pauses before the bytes at these offsets, for the mapped
    // number of ms, so it goes out in bursts of any sizes; on top of the
    // bursts above. Offset 0 and offsets past the end do nothing.
    void setReplyPauses(const QMap<int, int> &pauseMsBeforeByte);
    // Time between a request's last byte and its reply's first byte.
    void setFirstByteDelay(int ms);
    // Every reply is cut by -delta bytes or grown by delta filler bytes
    // (0xEE), so it no longer holds whole records.
    void setReplyLengthDelta(int delta);
    // Answers this command with exactly these bytes instead (an empty array
    // still answers, with nothing). The other faults still apply.
    void setReplyOverride(char command, const QByteArray &reply);
    void clearReplyOverrides();
    // About 1.04 ms per byte each way, as the kit's 9600-baud line takes.
    void setLinePacing(bool paced);
    // Pulls the cable in the middle of an operation: once n more requests
    // have been logged, the kit leaves the port list and closes its master
    // from the serving thread, so the program's next write fails. The n-th
    // request takes effect but gets no reply; later bytes are never read.
    // 0 disarms it.
    void setUnplugAfterRequests(int n);

    // Length of the request that starts with this command byte; 0 for a
    // byte that is no command.
    static int requestLength(char command);
    // A register's field values joined into its 12-bit word, first field
    // most significant.
    static quint16 joinFields(const Register &reg);

private:
    struct Scheduled {
        QByteArray bytes;
        qint64 dueNs = 0;
    };

    void serve();
    bool openTerminal(); // serving thread
    void closeTerminal(); // serving thread
    void unplugSelf(); // serving thread
    void wake() const;
    void readMaster(qint64 now);
    void processInput(qint64 now);
    void handleRequest(const QByteArray &request, qint64 at);
    // Applies a request to the kit's state; true when the command is one
    // that is answered, with the answer in reply. mutex held.
    bool apply(const QByteArray &request, QByteArray *reply);
    void scheduleReply(QByteArray reply, qint64 at);
    void writeDue(qint64 now);
    qint64 nextDueNs(bool includeOutbox) const;
    void listSelf();
    // With lingerMs, the entry stays listed that much longer.
    void delistSelf(int lingerMs = 0);
    int strayBytesWaiting() const; // serving thread

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::thread thread;
    int wakeFd = -1;
    QElapsedTimer clock;

    // Serving thread only.
    int masterFd = -1;
    int slaveFd = -1;
    std::deque<std::pair<char, qint64>> inbox; // byte, when the line delivers it
    QByteArray pending; // an incomplete request
    std::deque<Scheduled> outbox;
    qint64 inboxFreeNs = 0;
    qint64 outboxFreeNs = 0;

    // Under mutex.
    bool stopRequested = false;
    bool unplugRequested = false;
    bool plugRequested = false;
    bool plugged = false;
    bool plugFailed = false;
    QString slavePath;
    QString lastSlavePath;
    int listingLagMs = 0;
    QByteArray strayOut; // to write on the serving thread
    bool strayRequested = false;
    quint16 usbVendor = KitVendorIdentifier;
    quint16 usbProduct = KitProductIdentifier;
    QList<Request> log;

    QMap<int, quint16> regs[2];
    QMap<char, quint16> sensingWords[2];
    QMap<QByteArray, qint16> audioWords;
    QByteArray firmware = "2.3";
    quint16 chip = DefaultChipId;
    int force = 100;
    Switches state;
    QMap<int, quint16> eepromRegs[2];
    QMap<char, quint16> eepromSensing[2];
    QMap<QByteArray, qint16> eepromAudio;

    bool silent = false;
    int burstBytes = 0;
    int burstGapMs = 0;
    QMap<int, int> pausesMs;
    int firstByteDelayMs = 0;
    int lengthDelta = 0;
    QMap<char, QByteArray> overrides;
    bool paced = false;
    int unplugCountdown = 0;

    // Serving thread only: the armed countdown ran out on this request.
    bool unplugDue = false;
};

#endif // SIMULATEDKIT_H
