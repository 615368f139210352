// Seeded random damage to a settings file the program saved itself: every
// mutation is read by the register controller, the sensing store and both
// pages, then written back (see settingscheck.h). Nothing may crash or hang,
// every request must be one the kit can frame, and the file left behind must
// open with every array stating what it holds.

#include "shell/settingscheck.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

namespace {

const quint32 Seed = 5520;
// At least MinInputs however slow the build, then on until the time is up.
const qint64 TimeBudgetMs = 4000;
const int MinInputs = 30;
const int MaxInputs = 20000;

// Values that sit on the readers' edges: sizes, lengths, addresses and
// numbers that are no numbers.
QList<QByteArray> values = {
    "0",           "1",           "-1",   "2",     "4",     "12",         "15",
    "16",          "17",          "4095", "65535", "65536", "1000000000", "2147483647",
    "-2147483648", "99999999999", "nan",  "inf",   "-inf",  "1e300",      "-1e300",
    "0.5",         "x",           "",     "true",
};

// Adds the INI texts of numbers that only Qt's own encoding carries: floats
// and doubles beyond every integer, and not numbers at all.
void addEncodedValues(const QString &path)
{
    const QVariantList numbers = {
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(-std::numeric_limits<double>::infinity()),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(1e300),
        QVariant(-1e19),
        QVariant(std::numeric_limits<float>::infinity()),
        QVariant(std::numeric_limits<float>::quiet_NaN()),
        QVariant(3e38f),
        QVariant(qlonglong(-1)),
        QVariant(qulonglong(1) << 63),
    };
    {
        QSettings ini(path, QSettings::IniFormat);
        for (int i = 0; i < numbers.size(); ++i)
            ini.setValue(QStringLiteral("v%1").arg(i), numbers.at(i));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int equals = line.indexOf('=');
        if (line.startsWith('v') && equals > 0)
            values.append(line.mid(equals + 1));
    }
}

// Array sizes: stating more than the file holds, nothing, or less.
const char *const Sizes[] = { "1000000000", "2147483647", "100000", "-1", "0", "1", "x" };

// The entry numbers of a key, as Qt writes them: 1 is index 0.
const char *const Numbers[] = { "0", "1", "2", "3", "17", "99", "1000000000", "-1", "01" };

template<typename T, size_t N> T pick(QRandomGenerator &random, const T (&choices)[N])
{
    return choices[random.bounded(int(N))];
}

// One edit of the INI text, of the kinds a hand edit or a broken copy makes.
void mutate(QRandomGenerator &random, QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    const int line = random.bounded(lines.size());
    QByteArray &chosen = lines[line];
    const int equals = chosen.indexOf('=');
    switch (random.bounded(10)) {
    case 8: // another array size
    case 9: {
        QList<int> sizeLines;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith("size=") || lines.at(i).contains("\\size="))
                sizeLines.append(i);
        }
        if (sizeLines.isEmpty())
            break;
        QByteArray &sizeLine = lines[sizeLines.at(random.bounded(sizeLines.size()))];
        sizeLine = sizeLine.left(sizeLine.indexOf('=') + 1) + pick(random, Sizes);
        break;
    }
    case 0: // another value
    case 1:
        if (equals >= 0)
            chosen = chosen.left(equals + 1) + values.at(random.bounded(values.size()));
        break;
    case 2: { // another entry number in the key
        const QList<QByteArray> parts
            = chosen.left(equals < 0 ? chosen.size() : equals).split('\\');
        QList<QByteArray> renumbered = parts;
        for (QByteArray &part : renumbered) {
            bool isNumber = false;
            part.toInt(&isNumber);
            if (isNumber && random.bounded(2) == 0)
                part = pick(random, Numbers);
        }
        chosen = renumbered.join('\\') + (equals < 0 ? QByteArray() : chosen.mid(equals));
        break;
    }
    case 3: // a line lost
        lines.removeAt(line);
        break;
    case 4: // a line twice
        lines.insert(line, chosen);
        break;
    case 5: // cut short
        text.truncate(random.bounded(text.size() + 1));
        return;
    default: { // a few bytes flipped
        for (int flips = 1 + random.bounded(4); flips > 0 && !text.isEmpty(); --flips)
            text[random.bounded(text.size())] = char(random.bounded(256));
        return;
    }
    }
    text = lines.join('\n');
}

} // namespace

class TestSettingsFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedFile();
    void mutatedFiles();

private:
    QByteArray saved;
};

// A session as the program leaves it: seeded, then filled from a kit's
// reply, floats and all.
void TestSettingsFuzz::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QFile::remove(QSettings().fileName());
    {
        SerialController serial;
        RegisterController registers(&serial);
        SensingController sensing(&serial, nullptr);
        for (char channel = 0; channel < 2; ++channel) {
            for (const SensingParameterCode &parameter : SENSING_PARAMETER_CODES)
                sensing.Dispatch(QByteArray(1, channel) + parameter.code
                                     + QByteArray("\x01\x2C", 2),
                                 4, ReadSensing);
            for (char address = 0; address < 16; ++address)
                registers.Dispatch(QByteArray(1, channel) + char(address << 4 | 0x3) + '\x21', 3,
                                   ReadRegister);
        }
        registers.updateSettings();
    }
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    saved = file.readAll();
    QVERIFY(saved.contains("[channels]"));
    QVERIFY(saved.contains("@Variant("));

    const QTemporaryDir dir;
    addEncodedValues(dir.filePath(QStringLiteral("numbers.ini")));
    const auto encoded = [](const QByteArray &value) { return value.startsWith("@Variant("); };
    QVERIFY(std::count_if(values.cbegin(), values.cend(), encoded) >= 3);
}

void TestSettingsFuzz::savedFile()
{
    const QString problem = checkSettingsFile(saved);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestSettingsFuzz::mutatedFiles()
{
    QRandomGenerator random(Seed);
    QElapsedTimer clock;
    clock.start();
    int inputs = 0;
    while (inputs < MinInputs || (inputs < MaxInputs && clock.elapsed() < TimeBudgetMs)) {
        QByteArray text = saved;
        for (int edits = 1 + random.bounded(8); edits > 0; --edits)
            mutate(random, text);
        const QString problem = checkSettingsFile(text);
        QVERIFY2(problem.isEmpty(),
                 qPrintable(QStringLiteral("input %1: %2\n%3")
                                .arg(inputs)
                                .arg(problem, QString::fromLatin1(text))));
        ++inputs;
    }
    qInfo("%d inputs in %lld ms", inputs, clock.elapsed());
}

HPD_TEST_MAIN(TestSettingsFuzz)
#include "tst_settingsfuzz.moc"
