#include "registers/registercontroller.h"

#include "link/settingsarray.h"
#include "link/settingsstore.h"
#include "link/settingsvalue.h"
#include "link/valuecodec.h"
#include "registers/definitions.h"
#include "registers/register.h"
#include "registers/registerword.h"

#include <QSettings>

namespace {

constexpr char CommandWriteRegister = '0';
constexpr char CommandSaveRegisters = '1';
constexpr char CommandReadRegisters = '4';
constexpr char CommandPowerUp = '<';
constexpr char CommandPowerDown = '>';
constexpr char CommandSdoOscillator = 'C';
constexpr char CommandDisableOutput = 'F';
constexpr char CommandEnableOutput = 'G';

constexpr int RegisterReplyRecordSize = 3;
constexpr int WriteRegisterRequestSize = 4;
constexpr int SdoOscillatorRequestSize = 3;

// The letter that "chipid" names. The key is written as an integer, but once
// the file has been read back from disk it is text ("66"), which
// QVariant::toChar() does not convert; take the number in that case too.
// Like a character, and like the window's chip check, only its low 16 bits
// count, so both sides agree on the revision whatever number is stored.
char revisionLetter(const QVariant &chipId)
{
    bool isNumber = false;
    const qlonglong number = SettingsValue::toLongLong(chipId, &isNumber);
    if (isNumber) {
        const quint16 code = quint16(number);
        return code <= 0xFF ? char(code) : 0;
    }
    return chipId.toChar().toLatin1();
}

// The text of an identity reply: its bytes up to the first zero byte.
QString replyText(const QByteArray &data)
{
    const int end = data.indexOf('\0');
    return QString::fromLatin1(end < 0 ? data : data.left(end));
}

constexpr int ChannelCount = RegisterController::ChannelCount;
constexpr int MaxRegisters = RegisterController::MaxRegisters;
constexpr int MaxFields = RegisterController::MaxFields;
static_assert(MaxFields == RegisterWord::DataBits, "a field holds at least one bit of the word");

void writeFields(QSettings &settings, const QList<Field> &fields)
{
    settings.beginWriteArray(QStringLiteral("fields"));
    for (int i = 0; i < fields.size(); ++i) {
        const Field &field = fields.at(i);
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("name"), field.name);
        settings.setValue(QStringLiteral("value"), int(field.value));
        settings.setValue(QStringLiteral("length"), int(field.length));
        settings.setValue(QStringLiteral("min"), int(field.min));
        settings.setValue(QStringLiteral("max"), int(field.max));
        settings.setValue(QStringLiteral("description"), field.description);
    }
    settings.endArray();
}

// One register; the flags only when asked, as the first run and a repair
// write them and an update keeps them as they are.
void writeRegister(QSettings &settings, const Register &reg, bool withFlags)
{
    settings.setValue(QStringLiteral("address"), int(reg.address));
    settings.setValue(QStringLiteral("name"), reg.name);
    if (withFlags) {
        settings.setValue(QStringLiteral("editable"), reg.editable);
        settings.setValue(QStringLiteral("hidden"), reg.hidden);
    }
    writeFields(settings, reg.fields);
}

// Both channels' live lists into the "channels" array.
void writeChannelLists(QSettings &settings, bool withFlags)
{
    settings.beginWriteArray(QStringLiteral("channels"));
    for (int channel = 0; channel < ChannelCount; ++channel) {
        settings.setArrayIndex(channel);
        settings.beginWriteArray(QStringLiteral("registers"));
        const RegisterList empty;
        const RegisterList &list = channelRegisters[channel] ? *channelRegisters[channel] : empty;
        for (int i = 0; i < list.size(); ++i) {
            settings.setArrayIndex(i);
            writeRegister(settings, *list.at(i), withFlags);
        }
        settings.endArray();
    }
    settings.endArray();
}

quint16 readUInt16(const QSettings &settings, const QString &key)
{
    return quint16(SettingsValue::toUInt(settings.value(key)));
}

// Whether the fields can be packed into a data word: at least one field,
// none without bits, and no more bits than the word has. Fewer bits leave
// the low bits of the word at 0, which is still a word.
bool formsWord(const QList<Field> &fields)
{
    if (fields.isEmpty())
        return false;
    int bits = 0;
    for (const Field &field : fields) {
        if (field.length == 0)
            return false;
        bits += field.length;
    }
    return bits <= RegisterWord::DataBits;
}

const Register *defaultRegister(const QList<Register> &map, quint16 address)
{
    for (const Register &reg : map) {
        if (reg.address == address)
            return &reg;
    }
    return nullptr;
}

QString channelName(int channel)
{
    return channel == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

} // namespace

RegisterController::RegisterController(SerialController *serial, QObject *parent)
    : SerialDispatcher(serial, parent)
    , repaired(loadSettings())
{ }

RegisterController::~RegisterController() = default;

void RegisterController::sendRegister(int channel, int address, int value)
{
    QByteArray request(1, CommandWriteRegister);
    request.append(QString::number(channel).toUtf8());
    request.append(uint16ToBytes(quint16((address << 12) | value)));
    // The kit takes exactly four bytes for a write; a channel that is not one
    // digit must not leave a stray byte that it would read as a command.
    emit sigSendData(request, WriteRegisterRequestSize, 0, ReadNone);
}

void RegisterController::saveToEeprom()
{
    for (int channel = 0; channel < 2; ++channel) {
        QByteArray request(1, CommandSaveRegisters);
        request.append(QString::number(channel).toUtf8());
        emit sigSendData(request, request.size(), 0, ReadNone);
    }
}

void RegisterController::readRegisters()
{
    // Blocking: every reply piece has been through Dispatch when this returns.
    emit sigSendData(QByteArray(1, CommandReadRegisters), 1, RegisterReplyRecordSize, ReadRegister);
    updateSettings();
}

void RegisterController::powerDown()
{
    emit sigSendData(QByteArray(1, CommandPowerDown), 1, 0, ReadNone);
}

void RegisterController::powerUp()
{
    emit sigSendData(QByteArray(1, CommandPowerUp), 1, 0, ReadNone);
}

void RegisterController::sdoOscillator(int channel, int enable)
{
    QByteArray request(1, CommandSdoOscillator);
    request.append(QString::number(channel, 2).toUtf8());
    request.append(QString::number(enable, 2).toUtf8());
    emit sigSendData(request, SdoOscillatorRequestSize, 0, ReadNone);
}

void RegisterController::setOutput(bool enable)
{
    const char command = enable ? CommandEnableOutput : CommandDisableOutput;
    emit sigSendData(QByteArray(1, command), 1, 0, ReadNone);
}

void RegisterController::Dispatch(QByteArray data, int count, ReadType type)
{
    Q_UNUSED(count)
    switch (type) {
    case ReadRegister: {
        // The serial link hands over whole records; only the end of a reply
        // that stops inside a record comes short, and is parsed as it is,
        // its missing bytes read as 0.
        const auto byteAt = [&data](int i) { return i < data.size() ? quint8(data.at(i)) : 0; };
        const quint8 channel = byteAt(0);
        // Only 0 and 1 name a list; anything else is a garbled record.
        if (channel > 1)
            return;
        const quint8 address = byteAt(1) >> 4;
        const quint16 word = quint16(((byteAt(1) & 0x0F) << 8) | byteAt(2));
        Register *reg = findRegister(channel, address);
        if (reg)
            RegisterWord::split(word, reg->fields);
        break;
    }
    case ReadFirmwareId:
        emit sigSetFirmwareId(replyText(data));
        break;
    case ReadChipId:
        emit sigSetChipId(data);
        break;
    case ReadActivatedChannels:
        emit sigActivatedChannels(replyText(data));
        break;
    default:
        break;
    }
}

Register *RegisterController::findRegister(quint16 channel, quint16 address)
{
    if (channel > 1 || !channelRegisters[channel])
        return nullptr;
    for (Register *reg : qAsConst(*channelRegisters[channel])) {
        if (reg->address == address)
            return reg;
    }
    return nullptr;
}

QStringList RegisterController::loadSettings()
{
    QSettings settings;
    const char revision = revisionLetter(settings.value(QStringLiteral("chipid"), 0));
    const QList<Register> &map = revision == 'B' ? REGISTER_MAP_REV_B : REGISTER_MAP_REV_C;

    const int storedChannels
        = SettingsArray::beginRead(settings, QStringLiteral("channels"), ChannelCount);
    settings.endArray();

    if (storedChannels == 0) {
        settings.beginWriteArray(QStringLiteral("channels"));
        for (int channel = 0; channel < ChannelCount; ++channel) {
            settings.setArrayIndex(channel);
            settings.beginWriteArray(QStringLiteral("registers"));
            for (int i = 0; i < map.size(); ++i) {
                settings.setArrayIndex(i);
                writeRegister(settings, map.at(i), true);
            }
            settings.endArray();
        }
        settings.endArray();
        SettingsStore::sync(settings);
    }

    QStringList repaired;
    SettingsArray::beginRead(settings, QStringLiteral("channels"), ChannelCount);
    for (int channel = 0; channel < ChannelCount; ++channel) {
        settings.setArrayIndex(channel);
        const int registers
            = SettingsArray::beginRead(settings, QStringLiteral("registers"), MaxRegisters);
        for (int i = 0; i < registers; ++i) {
            settings.setArrayIndex(i);
            auto *reg = new Register();
            reg->address = SettingsValue::toUInt(settings.value(QStringLiteral("address"))) & 0x0F;
            reg->name = settings.value(QStringLiteral("name")).toString();
            reg->editable = settings.value(QStringLiteral("editable")).toBool();
            reg->hidden = settings.value(QStringLiteral("hidden")).toBool();
            const int fields
                = SettingsArray::beginRead(settings, QStringLiteral("fields"), MaxFields);
            for (int j = 0; j < fields; ++j) {
                settings.setArrayIndex(j);
                Field field;
                field.name = settings.value(QStringLiteral("name")).toString();
                field.value = readUInt16(settings, QStringLiteral("value"));
                field.length = readUInt16(settings, QStringLiteral("length"));
                field.min = readUInt16(settings, QStringLiteral("min"));
                field.max = readUInt16(settings, QStringLiteral("max"));
                field.description = settings.value(QStringLiteral("description")).toString();
                reg->fields.append(field);
            }
            settings.endArray();
            if (!formsWord(reg->fields)) {
                // Such a row shows clipped or no editors, and the page would
                // refuse to send it with nothing marked for the user to fix.
                const Register *fallback = defaultRegister(map, reg->address);
                repaired.append(QStringLiteral("%1: %2 (address %3)%4")
                                    .arg(channelName(channel),
                                         fallback ? fallback->name : reg->name,
                                         QString::number(int(reg->address)),
                                         fallback ? QString()
                                                  : QStringLiteral(", removed: this chip "
                                                                   "revision has no register "
                                                                   "there")));
                if (fallback) {
                    *reg = *fallback;
                } else {
                    delete reg;
                    continue;
                }
            }
            if (channelRegisters[channel])
                channelRegisters[channel]->append(reg);
            else
                delete reg;
        }
        settings.endArray();
    }
    settings.endArray();

    if (!repaired.isEmpty()) {
        // Written back whole, flags included, so the next start reads the
        // repaired registers and does not warn again.
        settings.remove(QStringLiteral("channels"));
        writeChannelLists(settings, true);
        SettingsStore::sync(settings);
    }
    return repaired;
}

void RegisterController::updateSettings()
{
    QSettings settings;
    writeChannelLists(settings, false);
    SettingsStore::sync(settings);
}
