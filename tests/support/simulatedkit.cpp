/*
 * Plays the serial device for tests: a serving thread owns the master side of a pseudo-terminal,
 * while test threads read and set the kit's state under its mutex. Bytes from the master enter the
 * inbox with a delivery time, processInput cuts them into requests, apply changes the state and
 * builds any answer, and scheduleReply queues it in the outbox for writeDue to send. Other threads
 * ask for a plug, an unplug or a stray write by setting a flag, calling wake() and waiting until
 * the serving thread clears it. The published port list is shared by all kits under a separate
 * lock.
 */
#include "support/simulatedkit.h"

#include "link/valuecodec.h"
#include "registers/definitions.h"
#include "support/testtimeout.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One byte of 8N1 at 9600 baud: ten bit times.
constexpr qint64 BytePeriodNs = 1000000000LL * 10 / 9600;
constexpr qint64 NsPerMs = 1000000;

// The sensing parameter codes in the order the kit reports them, with the
// values of the TDK preset as their starting point.
struct SensingDefault {
    char code;
    // True when the wire carries the value times 100, false when it carries the plain integer.
    bool decimal;
    float value;
};
// The '5' reply walks this table, so its order is the record order on the wire, and isSensingCode
// accepts just the codes found here.
const SensingDefault SENSING_DEFAULTS[] = {
    { '0', true, 0.75f }, { '1', true, 1.0f },  { '2', true, 0.75f },  { '3', false, 100 },
    { '4', false, 180 },  { '5', false, 12 },   { '6', false, 15 },    { 'A', false, 0 },
    { 'B', false, 0 },    { '7', false, 1 },    { '9', false, 10 },    { ':', true, 60.0f },
    { ';', true, 0.0f },  { '<', true, 60.0f }, { '>', true, -10.0f }, { '?', true, 60.0f },
    { '!', true, 0.0f },  { '#', true, 60.0f }, { '@', true, -10.0f },
};

bool isSensingCode(char code)
{
    return std::any_of(std::begin(SENSING_DEFAULTS), std::end(SENSING_DEFAULTS),
                       [code](const SensingDefault &d) { return d.code == code; });
}

// With one-digit arguments the key has eleven characters, such as "ch0sw1type2", and sorts by
// channel, then row, then type. The '8' reply relies on both.
QByteArray audioKey(int channel, int sw, int type)
{
    return QStringLiteral("ch%1sw%2type%3").arg(channel).arg(sw).arg(type).toLatin1();
}

// Channel digits in requests are ASCII; -1 for anything but '0' and '1'.
int channelOf(char digit)
{
    return digit == '0' ? 0 : digit == '1' ? 1 : -1;
}

// The caller must make sure that two bytes exist at this offset; in apply the lengths from
// requestLength guarantee it.
quint16 wordAt(const QByteArray &bytes, int at)
{
    return bytesToUInt16(bytes.mid(at, 2));
}

// Guards every index into the two-element per-channel arrays that comes in through a public
// accessor.
bool validChannel(int channel)
{
    return channel == 0 || channel == 1;
}

void setRaw(int fd)
{
    termios tio {};
    if (tcgetattr(fd, &tio) != 0)
        return;
    cfmakeraw(&tio);
    // The speed is only what the terminal reports; a pseudo-terminal does not slow down to it.
    // Line timing comes from BytePeriodNs in readMaster and scheduleReply.
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(fd, TCSANOW, &tio);
}

// A raw pseudo-terminal pair, the slave held open by the kit too.
bool openPseudoTerminal(int *masterFd, int *slaveFd, QString *slavePath)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    char name[128] = {};
    // The slave can't be opened before it is granted and unlocked. ptsname_r fills a local buffer,
    // so several kits' threads may do this at the same time.
    if (grantpt(master) != 0 || unlockpt(master) != 0
        || ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    setRaw(master);
    // Non-blocking, so that readMaster can read until nothing is left and writeDue gets EAGAIN
    // instead of stalling the serving thread.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Holding the slave open keeps the master from reporting a hang-up
    // whenever the program has the port closed, and makes the line raw
    // before anyone opens it, so no reply is ever echoed back as a request.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    setRaw(slave);
    *masterFd = master;
    *slaveFd = slave;
    *slavePath = QString::fromLocal8Bit(name);
    return true;
}

// The port list the kits publish. Kept apart from each kit's own lock so the
// lister, which the program calls from its GUI thread, never waits on a kit.
struct Listing {
    // Only compared, never followed, so an entry needs no access to the kit itself.
    const SimulatedKit *owner; // null for a foreign port
    SerialPortEntry entry;
    // A pulled kit's entry the platform has not removed yet, until then.
    bool lingering = false;
    // Has a meaning only while lingering is true.
    std::chrono::steady_clock::time_point lingersUntil;
};

// Guards the three variables below. No method holds it together with a kit's own mutex, which
// rules out a deadlock between the two; keep it that way.
std::mutex registryMutex;
QList<Listing> registry;
int kitCount = 0;
bool listerInstalled = false;

// Puts our lister in place for the first kit or foreign port and hands back an empty one after the
// last. Call it after each change that can move kitCount or the registry to or from empty.
void updateLister() // registryMutex held
{
    const bool wanted = kitCount > 0 || !registry.isEmpty();
    if (wanted == listerInstalled)
        return;
    setSerialPortLister(wanted ? SerialPortLister(&SimulatedKit::listedPorts) : SerialPortLister());
    listerInstalled = wanted;
}

} // namespace

// The order matters: the clock and wakeFd must exist before the thread that uses them, and plugIn
// comes last because it waits for that thread to open the terminal. The tables filled here without
// the lock are not yet visible to another thread.
SimulatedKit::SimulatedKit(Revision revision)
{
    clock.start();
    seedRegisters(revision);
    for (const SensingDefault &d : SENSING_DEFAULTS) {
        // A decimal 0.75 is stored as 75, a plain 180 as 180, the same words that the '2' command
        // would deliver.
        const quint16 word
            = d.decimal ? bytesToUInt16(floatToBytes(d.value)) : static_cast<quint16>(d.value);
        sensingWords[0].insert(d.code, word);
        sensingWords[1].insert(d.code, word);
    }
    // amplitude, offset, maximum, minimum
    const qint16 range[4] = { 6000, 0, 6000, -1000 };
    // Gives sixteen entries (2 x 2 x 4), the same range for each channel and row. The words are
    // times 100, so 6000 stands for 60.00 and -1000 for -10.00.
    for (int channel = 0; channel < 2; ++channel)
        for (int sw = 0; sw < 2; ++sw)
            for (int type = 0; type < 4; ++type)
                audioWords.insert(audioKey(channel, sw, type), range[type]);

    {
        std::lock_guard<std::mutex> lock(registryMutex);
        ++kitCount;
        updateLister();
    }
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread = std::thread(&SimulatedKit::serve, this);
    plugIn();
}

// Leaves the port list first, so nobody finds a port that is about to close. wakeFd may be closed
// only after the join, since the thread polls it until it ends.
SimulatedKit::~SimulatedKit()
{
    delistSelf();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wake();
    if (thread.joinable())
        thread.join();
    if (wakeFd >= 0)
        ::close(wakeFd);
    std::lock_guard<std::mutex> lock(registryMutex);
    --kitCount;
    // Foreign ports go with the last kit, so one test's entries don't reach the next.
    if (kitCount == 0)
        registry.clear();
    updateLister();
}

// --- the port ---

QString SimulatedKit::portName() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return slavePath;
}

bool SimulatedKit::isPluggedIn() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return plugged;
}

// Must not be called from the serving thread, because it waits for that thread to do the closing;
// unplugSelf is the variant for use there.
void SimulatedKit::unplug()
{
    int lagMs;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // On a kit already pulled the lag counts as 0, so a second unplug() drops an entry that
        // still lingers.
        lagMs = plugged ? listingLagMs : 0;
    }
    delistSelf(lagMs);
    std::unique_lock<std::mutex> lock(mutex);
    if (!plugged)
        return;
    unplugRequested = true;
    wake();
    // The wait releases the mutex, which the serving thread needs to see the flag and clear it.
    changed.wait(lock, [this] { return !unplugRequested; });
}

// On a kit already plugged in it opens nothing and just makes sure that the port is listed. The
// registers and other live values survive a pull, since closing the terminal clears only the
// line's buffers.
bool SimulatedKit::plugIn()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!plugged) {
            plugRequested = true;
            plugFailed = false;
            wake();
            changed.wait(lock, [this] { return !plugRequested; });
            if (plugFailed)
                return false;
        }
    }
    // Called after the mutex is released, because listSelf takes it again and it is not recursive.
    listSelf();
    return true;
}

// Applies to later pulls; an entry that already lingers keeps its deadline. Negative values count
// as 0.
void SimulatedKit::setListingLag(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    listingLagMs = qMax(0, ms);
}

void SimulatedKit::setUsbIdentity(quint16 vendor, quint16 product)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        usbVendor = vendor;
        usbProduct = product;
    }
    // The members above serve the next plug-in; entries already published are changed in place, so
    // they keep their position in the list.
    std::lock_guard<std::mutex> lock(registryMutex);
    for (Listing &listing : registry) {
        if (listing.owner == this) {
            listing.entry.vendorIdentifier = vendor;
            listing.entry.productIdentifier = product;
        }
    }
}

void SimulatedKit::listSelf()
{
    SerialPortEntry entry;
    entry.hasIdentifiers = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The kit may have been pulled between plugIn's wait and this point; then there is no path
        // to publish.
        if (!plugged)
            return;
        entry.portName = slavePath;
        entry.vendorIdentifier = usbVendor;
        entry.productIdentifier = usbProduct;
    }
    std::lock_guard<std::mutex> lock(registryMutex);
    // A lingering entry doesn't count as listed, so after a quick replug the old path and the new
    // one can both appear until the lag ends.
    for (const Listing &listing : qAsConst(registry)) {
        if (listing.owner == this && !listing.lingering)
            return;
    }
    registry.append({ this, entry, false, {} });
}

void SimulatedKit::delistSelf(int lingerMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lingerMs);
    std::lock_guard<std::mutex> lock(registryMutex);
    // Backwards, so that removing an entry doesn't shift those still to be visited.
    for (int i = registry.size() - 1; i >= 0; --i) {
        Listing &listing = registry[i];
        if (listing.owner != this)
            continue;
        if (lingerMs <= 0) {
            registry.removeAt(i);
        } else if (!listing.lingering) {
            // Only the first call sets the deadline; a later one with a lag does not extend it.
            listing.lingering = true;
            listing.lingersUntil = until;
        }
    }
}

void SimulatedKit::addForeignPort(const SerialPortEntry &entry)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.append({ nullptr, entry, false, {} });
    updateLister();
}

void SimulatedKit::clearForeignPorts()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    for (int i = registry.size() - 1; i >= 0; --i) {
        if (!registry.at(i).owner)
            registry.removeAt(i);
    }
    updateLister();
}

QList<SerialPortEntry> SimulatedKit::listedPorts()
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(registryMutex);
    QList<SerialPortEntry> entries;
    // Lingering entries have no timer: each expired one is dropped here, when the list is next
    // read.
    for (int i = registry.size() - 1; i >= 0; --i) {
        if (registry.at(i).lingering && registry.at(i).lingersUntil <= now)
            registry.removeAt(i);
    }
    for (const Listing &listing : qAsConst(registry))
        entries.append(listing.entry);
    return entries;
}

// --- what the kit received ---

QList<SimulatedKit::Request> SimulatedKit::requestLog() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

QList<QByteArray> SimulatedKit::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QList<QByteArray> bytes;
    for (const Request &request : log)
        bytes.append(request.bytes);
    return bytes;
}

void SimulatedKit::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    log.clear();
}

// Counts what the log holds now, including requests from before the call, so use clearRequests()
// first to wait for new ones. A negative timeout means the default from testTimeout, and 0 checks
// once without waiting.
bool SimulatedKit::waitForRequests(int n, int timeoutMs) const
{
    if (timeoutMs < 0)
        timeoutMs = testTimeout(2000);
    QElapsedTimer elapsed;
    elapsed.start();
    // On the application's thread the program's timers keep running while
    // the test waits for the kit.
    const QCoreApplication *app = QCoreApplication::instance();
    const bool pumpEvents = app && QThread::currentThread() == app->thread();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (log.size() >= n)
                return true;
            const qint64 left = timeoutMs - elapsed.elapsed();
            if (left <= 0)
                return false;
            // Wakes when a request is logged. On the application's thread it sleeps at most 2 ms
            // at a time, so that events are handled in between.
            changed.wait_for(lock,
                             std::chrono::milliseconds(pumpEvents ? qMin<qint64>(left, 2) : left));
            if (log.size() >= n)
                return true;
        }
        // Outside the lock, because handlers run here may call the kit's accessors, which would
        // otherwise block on the same mutex.
        if (pumpEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

qint64 SimulatedKit::elapsedNs() const
{
    return clock.nsecsElapsed();
}

// --- state ---

quint16 SimulatedKit::joinFields(const Register &reg)
{
    quint16 word = 0;
    int used = 0;
    for (const Field &field : reg.fields) {
        if (field.length == 0)
            continue;
        // The first field that would pass twelve bits ends the join, and those after it are
        // ignored as well.
        if (used + field.length > 12)
            break;
        used += field.length;
        // Cuts the value to its field's width, so an oversized one can't spill into the field
        // before it.
        const quint16 mask = static_cast<quint16>((1u << field.length) - 1);
        word |= static_cast<quint16>((field.value & mask) << (12 - used));
    }
    return word;
}

// Replaces the live registers of both channels under one lock, so a '4' reply never shows a
// half-seeded map. The saved copies are left alone.
void SimulatedKit::seedRegisters(const QList<Register> &map)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto &channel : regs) {
        channel.clear();
        if (map.isEmpty()) {
            for (int address = 0; address < 16; ++address)
                channel.insert(address, 0);
        }
        for (const Register &reg : map)
            channel.insert(reg.address, joinFields(reg));
    }
}

void SimulatedKit::seedRegisters(Revision revision)
{
    seedRegisters(revision == RevisionB ? REGISTER_MAP_REV_B : REGISTER_MAP_REV_C);
}

void SimulatedKit::setRegisterWord(int channel, int address, quint16 word)
{
    if (!validChannel(channel) || address < 0 || address > 15)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // Keeps the low twelve bits, as the '0' command does: 0x1234 is stored as 0x234.
    regs[channel].insert(address, word & 0x0FFF);
}

quint16 SimulatedKit::registerWord(int channel, int address) const
{
    if (!validChannel(channel))
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    // An address the channel doesn't have also reads as 0; registers() tells the two apart.
    return regs[channel].value(address);
}

QMap<int, quint16> SimulatedKit::registers(int channel) const
{
    if (!validChannel(channel))
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    return regs[channel];
}

void SimulatedKit::setSensingWord(int channel, char code, quint16 word)
{
    // Unknown codes are dropped, as in the '2' command.
    if (!validChannel(channel) || !isSensingCode(code))
        return;
    std::lock_guard<std::mutex> lock(mutex);
    sensingWords[channel].insert(code, word);
}

quint16 SimulatedKit::sensingWord(int channel, char code) const
{
    if (!validChannel(channel))
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    return sensingWords[channel].value(code);
}

QMap<char, quint16> SimulatedKit::sensing(int channel) const
{
    if (!validChannel(channel))
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    return sensingWords[channel];
}

// Unlike the '6' command this checks no range: an unusual channel, row or type adds one more
// record to the '8' reply.
void SimulatedKit::setAudioWord(int channel, int sw, int type, qint16 word)
{
    std::lock_guard<std::mutex> lock(mutex);
    audioWords.insert(audioKey(channel, sw, type), word);
}

qint16 SimulatedKit::audioWord(int channel, int sw, int type) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return audioWords.value(audioKey(channel, sw, type));
}

QMap<QByteArray, qint16> SimulatedKit::audio() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return audioWords;
}

void SimulatedKit::setFirmwareVersion(const QByteArray &text)
{
    std::lock_guard<std::mutex> lock(mutex);
    firmware = text;
}

QByteArray SimulatedKit::firmwareVersion() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return firmware;
}

void SimulatedKit::setChipId(quint16 id)
{
    std::lock_guard<std::mutex> lock(mutex);
    chip = id;
}

quint16 SimulatedKit::chipId() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return chip;
}

void SimulatedKit::setMeasuredForce(int value)
{
    std::lock_guard<std::mutex> lock(mutex);
    force = value;
}

int SimulatedKit::measuredForce() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return force;
}

SimulatedKit::Switches SimulatedKit::switches() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return state;
}

// The saved copies are written by '1', '3' and '7' and never loaded back into the live values, so
// they show exactly what was live at the last save.
QMap<int, quint16> SimulatedKit::savedRegisters(int channel) const
{
    if (!validChannel(channel))
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    return eepromRegs[channel];
}

QMap<char, quint16> SimulatedKit::savedSensing(int channel) const
{
    if (!validChannel(channel))
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    return eepromSensing[channel];
}

QMap<QByteArray, qint16> SimulatedKit::savedAudio() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return eepromAudio;
}

// --- faults ---

void SimulatedKit::setSilent(bool value)
{
    std::lock_guard<std::mutex> lock(mutex);
    silent = value;
}

// The bytes bypass the outbox, so pacing, delays and bursts don't apply to them. Returns false at
// once when the kit is unplugged.
bool SimulatedKit::sendStrayBytes(const QByteArray &bytes, int timeoutMs)
{
    if (timeoutMs < 0)
        timeoutMs = testTimeout(2000);
    int target;
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!plugged)
            return false;
        // Counts what already waits unread: with 3 bytes waiting and 2 sent, the target is 5. If
        // the program reads in the meantime the count may never get there, and the call times out.
        target = strayBytesWaiting() + bytes.size();
        strayOut = bytes;
        strayRequested = true;
        wake();
        changed.wait(lock, [this] { return !strayRequested; });
    }
    // The line discipline takes them from the master a moment later; the
    // program reads nothing meanwhile unless this thread runs its events.
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        {
            // Holding the mutex keeps the serving thread from closing slaveFd during the check.
            std::lock_guard<std::mutex> lock(mutex);
            if (strayBytesWaiting() >= target)
                return true;
        }
        if (elapsed.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Asks the kit's own descriptor of the slave, which shares its input queue with the program's.
// Without a terminal, or when the query fails, the answer is 0.
int SimulatedKit::strayBytesWaiting() const
{
    int waiting = 0;
    if (slaveFd < 0 || ::ioctl(slaveFd, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

void SimulatedKit::setReplyBursts(int bytesPerBurst, int gapMs)
{
    std::lock_guard<std::mutex> lock(mutex);
    burstBytes = qMax(0, bytesPerBurst);
    burstGapMs = qMax(0, gapMs);
}

void SimulatedKit::setReplyPauses(const QMap<int, int> &pauseMsBeforeByte)
{
    std::lock_guard<std::mutex> lock(mutex);
    pausesMs = pauseMsBeforeByte;
}

void SimulatedKit::setFirstByteDelay(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    firstByteDelayMs = qMax(0, ms);
}

void SimulatedKit::setReplyLengthDelta(int delta)
{
    std::lock_guard<std::mutex> lock(mutex);
    lengthDelta = delta;
}

void SimulatedKit::setReplyOverride(char command, const QByteArray &reply)
{
    std::lock_guard<std::mutex> lock(mutex);
    overrides.insert(command, reply);
}

void SimulatedKit::clearReplyOverrides()
{
    std::lock_guard<std::mutex> lock(mutex);
    overrides.clear();
}

void SimulatedKit::setLinePacing(bool value)
{
    std::lock_guard<std::mutex> lock(mutex);
    paced = value;
}

// Counts recognised requests from now on and replaces an earlier count; stray unknown bytes don't
// count. With 1 the very next request pulls the kit.
void SimulatedKit::setUnplugAfterRequests(int n)
{
    std::lock_guard<std::mutex> lock(mutex);
    unplugCountdown = qMax(0, n);
}

// The length includes the command byte: '0' is command, channel and a 16-bit word, so 4. It must
// cover each index that apply reads for the command, since apply does no size checks of its own
// beyond the channel byte.
int SimulatedKit::requestLength(char command)
{
    switch (command) {
    case '0':
        return 4;
    case '1':
    case '3':
    case 'D':
        return 2;
    case '2':
        return 5;
    case '6':
        return 6;
    case 'C':
        return 3;
    case '4':
    case '5':
    case '7':
    case '8':
    case '<':
    case '=':
    case '>':
    case 'A':
    case 'B':
    case 'F':
    case 'G':
    case 'H':
        return 1;
    default:
        return 0;
    }
}

// --- the serving thread ---

void SimulatedKit::wake() const
{
    const quint64 one = 1;
    if (wakeFd >= 0) {
        // The eventfd keeps a counter, so a wake sent before the thread starts to poll isn't lost
        // and several merge into one. The result can be ignored: a full counter already means a
        // pending wake.
        const ssize_t written = ::write(wakeFd, &one, sizeof one);
        Q_UNUSED(written)
    }
}

bool SimulatedKit::openTerminal()
{
    int master = -1;
    int slave = -1;
    QString name;
    if (!openPseudoTerminal(&master, &slave, &name))
        return false;
    if (name == lastSlavePath) {
        // Freed by everyone since the kit was pulled. Holding it while the
        // next pair opens gives that pair another number.
        int otherMaster = -1;
        int otherSlave = -1;
        QString otherName;
        const bool other = openPseudoTerminal(&otherMaster, &otherSlave, &otherName);
        ::close(master);
        ::close(slave);
        if (!other)
            return false;
        master = otherMaster;
        slave = otherSlave;
        name = otherName;
    }
    // Set only once everything succeeded, so a failed open leaves the kit as it was.
    masterFd = master;
    slaveFd = slave;
    slavePath = name;
    // Kept when the kit is pulled, unlike slavePath, so that the next open can compare against it.
    lastSlavePath = name;
    return true;
}

// Called with the mutex held, as sendStrayBytes reads slaveFd from another thread. Calling it
// again closes nothing.
void SimulatedKit::closeTerminal()
{
    // The master goes first: that hangs up the program's side of the line.
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    masterFd = -1;
    slaveFd = -1;
    inbox.clear();
    pending.clear();
    outbox.clear();
    // Otherwise a paced backlog on the old line would delay the first bytes on the new one.
    inboxFreeNs = 0;
    outboxFreeNs = 0;
}

// Each round takes the requests of other threads, handles bytes and replies that are due, then
// sleeps until the next deadline, traffic on the master or a wake().
void SimulatedKit::serve()
{
    bool wantWrite = false;
    qint64 hangupUntilNs = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopRequested)
                break;
            if (unplugRequested) {
                closeTerminal();
                plugged = false;
                slavePath.clear();
                unplugRequested = false;
                changed.notify_all();
            }
            if (plugRequested) {
                plugged = openTerminal();
                plugFailed = !plugged;
                plugRequested = false;
                changed.notify_all();
            }
            if (strayRequested) {
                if (masterFd >= 0) {
                    const ssize_t written
                        = ::write(masterFd, strayOut.constData(), size_t(strayOut.size()));
                    Q_UNUSED(written)
                }
                strayRequested = false;
                changed.notify_all();
            }
        }

        qint64 now = clock.nsecsElapsed();
        processInput(now);
        // processInput may just have pulled the kit and closed the master.
        if (masterFd >= 0)
            writeDue(now);
        // Something still due after writeDue means the terminal took no more, so the poll below
        // also waits for room.
        wantWrite = masterFd >= 0 && !outbox.empty() && outbox.front().dueNs <= now;

        // ppoll skips an entry with descriptor -1, which covers both an unplugged kit and a pause
        // after a hang-up.
        pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { -1, 0, 0 } };
        now = clock.nsecsElapsed();
        const bool watchMaster = masterFd >= 0 && now >= hangupUntilNs;
        if (watchMaster)
            fds[1] = { masterFd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0 };
        qint64 waitNs = -1;
        // A write that would block waits for POLLOUT, not for its due time.
        const qint64 due = nextDueNs(!wantWrite);
        // A deadline already past gives 0, so the poll only looks and returns.
        if (due >= 0)
            waitNs = qMax<qint64>(0, due - now);
        if (masterFd >= 0 && !watchMaster)
            waitNs = waitNs < 0 ? hangupUntilNs - now : qMin(waitNs, hangupUntilNs - now);
        timespec timeout {};
        if (waitNs >= 0) {
            timeout.tv_sec = waitNs / 1000000000LL;
            timeout.tv_nsec = waitNs % 1000000000LL;
        }
        // ppoll takes nanoseconds, which a byte time of 1,041,666 ns needs; poll's whole
        // milliseconds would be too coarse. Without a deadline it sleeps until an event.
        const int ready = ppoll(fds, 2, waitNs >= 0 ? &timeout : nullptr, nullptr);
        if (ready < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            quint64 count = 0;
            // Resets the counter to zero; left unread, it would make each following poll return at
            // once.
            const ssize_t got = ::read(wakeFd, &count, sizeof count);
            Q_UNUSED(got)
        }
        if (watchMaster && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const qint64 before = clock.nsecsElapsed();
            readMaster(before);
            // Nobody holds the other side: wait instead of spinning on the
            // hang-up.
            if ((fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN))
                hangupUntilNs = before + 10 * NsPerMs;
        }
    }
    // Reached only by the break above, after the lock of that round was released.
    std::lock_guard<std::mutex> lock(mutex);
    closeTerminal();
    plugged = false;
}

// Bytes are read at once but stamped with the time a real line would deliver them. Paced, three
// bytes read at time 0 on an idle line become due at 1,041,666, 2,083,332 and 3,124,998 ns.
void SimulatedKit::readMaster(qint64 now)
{
    bool linePaced;
    {
        std::lock_guard<std::mutex> lock(mutex);
        linePaced = paced;
    }
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(masterFd, buffer, sizeof buffer);
        // Normally EAGAIN, meaning that everything was read; a hang-up ends the loop the same way
        // and serve handles it.
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            qint64 at = now;
            if (linePaced) {
                // Starts after the last byte queued, so bytes from separate reads line up behind
                // each other.
                at = qMax(inboxFreeNs, now) + BytePeriodNs;
                inboxFreeNs = at;
            }
            inbox.emplace_back(buffer[i], at);
        }
    }
}

void SimulatedKit::processInput(qint64 now)
{
    while (!inbox.empty() && inbox.front().second <= now) {
        const char byte = inbox.front().first;
        const qint64 at = inbox.front().second;
        inbox.pop_front();
        // Only a byte at the start of a request can be unknown; within one, each value is taken as
        // data.
        if (pending.isEmpty() && requestLength(byte) == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            log.append({ QByteArray(1, byte), at, false });
            changed.notify_all();
            continue;
        }
        pending.append(byte);
        // An incomplete request stays in pending for as long as it takes, with no timeout.
        if (pending.size() >= requestLength(pending.at(0))) {
            handleRequest(pending, at);
            pending.clear();
        }
        // Done here because handleRequest sets the flag under the mutex, while unplugSelf has to
        // take both locks itself. It also empties the inbox, so the loop must end.
        if (unplugDue) {
            unplugDue = false;
            unplugSelf();
            return;
        }
    }
}

// Does the work of unplug() directly, since the serving thread can't wait for itself.
void SimulatedKit::unplugSelf()
{
    // Off the list first, as unplug() does: a program that finds its write
    // failed must not find the port still listed, unless the platform's lag
    // is what a test asks for.
    int lagMs;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lagMs = listingLagMs;
    }
    delistSelf(lagMs);
    std::lock_guard<std::mutex> lock(mutex);
    closeTerminal();
    plugged = false;
    slavePath.clear();
    changed.notify_all();
}

void SimulatedKit::handleRequest(const QByteArray &request, qint64 at)
{
    QByteArray reply;
    qint64 delayNs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Runs even when the kit is silent or the reply is overridden, so the state follows each
        // request regardless of the faults.
        bool answers = apply(request, &reply);
        const char command = request.at(0);
        // An override also makes a command answer that normally gets no reply.
        if (overrides.contains(command)) {
            answers = true;
            reply = overrides.value(command);
        }
        if (answers && !silent) {
            // A delta of -1 turns the three-byte 'H' reply into two bytes; a cut longer than the
            // reply leaves nothing to send.
            if (lengthDelta < 0)
                reply.chop(qMin(reply.size(), -lengthDelta));
            else if (lengthDelta > 0)
                reply.append(QByteArray(lengthDelta, '\xEE'));
        } else {
            reply.clear();
        }
        delayNs = firstByteDelayMs * NsPerMs;
        if (unplugCountdown > 0 && --unplugCountdown == 0) {
            unplugDue = true;
            reply.clear();
        }
        // Logged after the state changed, so a test that saw the request
        // also sees its effect.
        log.append({ request, at, true });
        changed.notify_all();
    }
    // Outside the block above, as scheduleReply locks the mutex itself.
    if (!reply.isEmpty())
        scheduleReply(reply, at + delayNs);
}

bool SimulatedKit::apply(const QByteArray &request, QByteArray *reply)
{
    const char command = request.at(0);
    // Stays -1 for one-byte commands and for a channel byte other than '0' or '1'; commands that
    // need a channel then change nothing, though they are still logged as recognised.
    const int channel = request.size() > 1 ? channelOf(request.at(1)) : -1;
    QByteArray &out = *reply;
    out.clear();
    switch (command) {
    case '0':
        if (channel >= 0) {
            const quint16 word = wordAt(request, 2);
            // The top four bits are the address and the rest is the data: 0x35A2 sets register 3
            // to 0x5A2.
            regs[channel].insert(word >> 12, word & 0x0FFF);
        }
        break;
    case '1':
        if (channel >= 0)
            eepromRegs[channel] = regs[channel];
        break;
    case '2':
        if (channel >= 0 && isSensingCode(request.at(2)))
            sensingWords[channel].insert(request.at(2), wordAt(request, 3));
        break;
    case '3':
        if (channel >= 0)
            eepromSensing[channel] = sensingWords[channel];
        break;
    case '4':
        for (int ch = 0; ch < 2; ++ch) {
            // The map iterates in address order. Register 3 of channel 1 with the word 0x5A2 goes
            // out as 01 35 A2.
            for (auto it = regs[ch].cbegin(); it != regs[ch].cend(); ++it) {
                out.append(static_cast<char>(ch));
                out.append(static_cast<char>((it.key() << 4) | ((it.value() >> 8) & 0x0F)));
                out.append(static_cast<char>(it.value() & 0xFF));
            }
        }
        break;
    case '5':
        for (int ch = 0; ch < 2; ++ch) {
            // Goes through the table and not the map, which would sort the codes by character
            // value.
            for (const SensingDefault &d : SENSING_DEFAULTS) {
                if (!sensingWords[ch].contains(d.code))
                    continue;
                out.append(static_cast<char>(ch));
                out.append(d.code);
                out.append(uint16ToBytes(sensingWords[ch].value(d.code)));
            }
        }
        break;
    case '6': {
        const int sw = request.at(2) - '0';
        const int type = request.at(3) - '0';
        // A byte that is no digit gives a number out of range here and is ignored.
        if (channel >= 0 && (sw == 0 || sw == 1) && type >= 0 && type <= 3)
            audioWords.insert(audioKey(channel, sw, type), static_cast<qint16>(wordAt(request, 4)));
        break;
    }
    case '7':
        eepromAudio = audioWords;
        break;
    case '8':
        for (auto it = audioWords.cbegin(); it != audioWords.cend(); ++it) {
            // Forces the key to eleven bytes, so each record is thirteen long whatever key was
            // set.
            out.append(it.key().left(11).leftJustified(11, '\0'));
            out.append(uint16ToBytes(static_cast<quint16>(it.value())));
        }
        break;
    case '<':
        state.powered = true;
        break;
    case '>':
        state.powered = false;
        break;
    case '=':
        out = firmware;
        break;
    case 'A':
        ++state.measurementsStarted;
        break;
    case 'B':
        out = QByteArray::number(force);
        // A force of 7 becomes "7" and two zero bytes, 100 stays "100", and longer text is not
        // cut.
        if (out.size() < 3)
            out = out.leftJustified(3, '\0');
        break;
    case 'C':
        if (channel >= 0)
            state.oscillator[channel] = request.at(2) == '1';
        break;
    case 'D':
        state.sensingEnabled = request.at(1) == '1';
        break;
    case 'F':
        state.outputEnabled = false;
        break;
    case 'G':
        state.outputEnabled = true;
        break;
    case 'H':
        // The default identity 0x246A goes out as 24 6A 00.
        out = uint16ToBytes(chip);
        out.append('\0');
        break;
    default:
        break;
    }
    // Decided by the command and not by the content, so an empty firmware text still counts as an
    // answer, to which setReplyLengthDelta can add bytes.
    return command == '4' || command == '5' || command == '8' || command == '=' || command == 'B'
        || command == 'H';
}

// Gives each byte its own due time. Unpaced, five bytes in bursts of 2 with a 5 ms gap leave at t,
// t, t+5, t+5 and t+10 ms.
void SimulatedKit::scheduleReply(QByteArray reply, qint64 at)
{
    int burst;
    qint64 gapNs;
    bool linePaced;
    QMap<int, int> pauses;
    {
        std::lock_guard<std::mutex> lock(mutex);
        burst = burstBytes;
        gapNs = burstGapMs * NsPerMs;
        linePaced = paced;
        pauses = pausesMs;
    }
    // A reply never overtakes or mixes with the one before it, even if its own delay is over
    // sooner.
    qint64 t = qMax(at, outboxFreeNs);
    for (int i = 0; i < reply.size(); ++i) {
        const bool burstStart = burst > 0 && i > 0 && i % burst == 0;
        if (burstStart)
            t += gapNs;
        if (i > 0)
            t += pauses.value(i) * NsPerMs;
        if (linePaced)
            t += BytePeriodNs;
        // Bytes due at the same moment share one entry and so go out in one write, which is what
        // makes a burst arrive together.
        if (!outbox.empty() && outbox.back().dueNs == t)
            outbox.back().bytes.append(reply.at(i));
        else
            outbox.push_back({ QByteArray(1, reply.at(i)), t });
    }
    outboxFreeNs = t;
}

void SimulatedKit::writeDue(qint64 now)
{
    while (!outbox.empty() && outbox.front().dueNs <= now) {
        Scheduled &head = outbox.front();
        const ssize_t written = ::write(masterFd, head.bytes.constData(), head.bytes.size());
        if (written < 0) {
            // The entry stays at the front and serve waits for room. Other errors drop the whole
            // queue, since its bytes can't be delivered any more.
            if (errno == EAGAIN || errno == EINTR)
                return;
            outbox.clear();
            return;
        }
        // Keeps only the unsent rest, so a retry neither repeats nor skips a byte.
        if (written < head.bytes.size()) {
            head.bytes.remove(0, static_cast<int>(written));
            return;
        }
        outbox.pop_front();
    }
}

// Returns -1 when nothing is scheduled, which serve takes as no deadline. Looking at the fronts is
// enough because both queues are handled strictly from the front.
qint64 SimulatedKit::nextDueNs(bool includeOutbox) const
{
    qint64 due = -1;
    if (!inbox.empty())
        due = inbox.front().second;
    if (includeOutbox && !outbox.empty() && masterFd >= 0)
        due = due < 0 ? outbox.front().dueNs : qMin(due, outbox.front().dueNs);
    return due;
}
