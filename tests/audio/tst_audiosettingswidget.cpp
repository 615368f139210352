/*
 * Checks the grid of sixteen spin boxes against the settings group it edits. Building a grid loads
 * the group, or fills it with zeros if it is missing, so tests that need stored values write them
 * before calling newGrid(). From then on values go both ways: an edited box stores its value at
 * once, and init() loads the group again and writes back whatever a box had to clamp or round.
 * GRID_KEYS ties positions to keys: entry i belongs to the box in row 2 + i / 8, column 1 + i % 8.
 * The settings are shared by all tests and are cleared before each run.
 */
#include "audio/audiosettingsfixture.h"
#include "audio/audiosettingswidget.h"
#include "sensing/sensingfixture.h"
#include "support/testmain.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>

#include <memory>

using namespace AudioSettingsFixture;

namespace {

// The grid has no parent, so the returned pointer is its sole owner and destroys it when the test
// function ends.
std::unique_ptr<AudioSettingsWidget> newGrid()
{
    return std::make_unique<AudioSettingsWidget>('6', '7', '8', group(), 3, nullptr);
}

// Gives null for an empty cell or a grid without a layout. A widget that spans several cells is
// found from any of them, so a hit does not prove that the widget starts in this cell.
QWidget *cellWidget(const AudioSettingsWidget &grid, int row, int column)
{
    const auto *layout = grid.findChild<QGridLayout *>();
    QLayoutItem *item = layout ? layout->itemAtPosition(row, column) : nullptr;
    return item ? item->widget() : nullptr;
}

// Also null when the cell holds something other than a spin box, such as a label. Callers that use
// the result unchecked must name a box cell: rows 2 and 3, columns 1 to 8.
QDoubleSpinBox *boxAt(const AudioSettingsWidget &grid, int row, int column)
{
    return qobject_cast<QDoubleSpinBox *>(cellWidget(grid, row, column));
}

// The keys the boxes edit, row "OFF" columns 1 to 8, then row "ON".
const char *const GRID_KEYS[] = {
    "ch0sw0type0", "ch0sw0type1", "ch0sw0type3", "ch0sw0type2", "ch1sw0type0", "ch1sw0type1",
    "ch1sw0type3", "ch1sw0type2", "ch0sw1type0", "ch0sw1type1", "ch0sw1type3", "ch0sw1type2",
    "ch1sw1type0", "ch1sw1type1", "ch1sw1type3", "ch1sw1type2",
};

} // namespace

class TestAudioSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void defaultsOnMissingGroup();
    void existingGroupGetsNoDefaults();
    void labels_data();
    void labels();
    void boxes();
    void editIsStoredUnderItsKey_data();
    void editIsStoredUnderItsKey();
    void loadRoundsClampsAndWritesBack_data();
    void loadRoundsClampsAndWritesBack();
    void reloadShowsNewValues();
};

void TestAudioSettingsWidget::initTestCase()
{
    SensingFixture::useProgramSettings();
}

void TestAudioSettingsWidget::init()
{
    SensingFixture::clearSettings();
}

// With no group stored, building the grid alone must create all sixteen keys as doubles of 0, and
// leave settings outside the group as they were.
void TestAudioSettingsWidget::defaultsOnMissingGroup()
{
    QSettings().setValue(QStringLiteral("custom"), QStringLiteral("kept"));
    const auto grid = newGrid();

    const QVariantMap values = groupValues();
    QStringList expected = defaultKeys();
    // A QVariantMap returns its keys sorted, so the expected list has to be sorted too.
    expected.sort();
    QCOMPARE(values.keys(), expected);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QCOMPARE(it.value().userType(), int(QMetaType::Double));
        QCOMPARE(it.value().toDouble(), 0.0);
    }
    QCOMPARE(QSettings().value(QStringLiteral("custom")).toString(), QStringLiteral("kept"));
}

// A single stored key is enough for the group to count as present. The other fifteen are then
// neither created nor written back, since their boxes already show 0.
void TestAudioSettingsWidget::existingGroupGetsNoDefaults()
{
    writeGroup({ { "ch1sw1type2", 7.5 } });
    const auto grid = newGrid();

    QCOMPARE(groupValues(), QVariantMap({ { "ch1sw1type2", 7.5 } }));
    // Row 3, column 8 is entry 15 of GRID_KEYS, ch1sw1type2.
    QCOMPARE(boxAt(*grid, 3, 8)->value(), 7.5);
    // A key the group lacks shows 0.
    QCOMPARE(boxAt(*grid, 2, 1)->value(), 0.0);
}

void TestAudioSettingsWidget::labels_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowSpan");
    QTest::addColumn<int>("columnSpan");
    QTest::addColumn<QString>("text");

    QTest::newRow("SW1") << 0 << 0 << 2 << 1 << "SW1";
    QTest::newRow("Channel A") << 0 << 1 << 1 << 4 << "Channel A";
    QTest::newRow("Channel B") << 0 << 5 << 1 << 4 << "Channel B";
    // The four headers repeat for both channels: column 7 gives (7 - 1) % 4 = 2, which is "Vmin".
    const char *const headers[] = { "Amplitude", "Offset", "Vmin", "Vmax" };
    for (int column = 1; column <= 8; ++column)
        QTest::addRow("header %d", column) << 1 << column << 1 << 1 << headers[(column - 1) % 4];
    QTest::newRow("OFF") << 2 << 0 << 1 << 1 << "OFF";
    QTest::newRow("ON") << 3 << 0 << 1 << 1 << "ON";
}

void TestAudioSettingsWidget::labels()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, rowSpan);
    QFETCH(int, columnSpan);
    QFETCH(QString, text);
    const auto grid = newGrid();
    const auto *layout = grid->findChild<QGridLayout *>();
    QVERIFY(layout);

    const auto *label = qobject_cast<QLabel *>(cellWidget(*grid, row, column));
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    int r, c, rs, cs;
    // The cell lookup above would also find a spanning label from one of its later cells, so the
    // layout is asked for the true origin and spans. The const_cast is there because indexOf()
    // takes a non-const widget.
    layout->getItemPosition(layout->indexOf(const_cast<QLabel *>(label)), &r, &c, &rs, &cs);
    QCOMPARE(QList<int>({ r, c, rs, cs }), QList<int>({ row, column, rowSpan, columnSpan }));
}

void TestAudioSettingsWidget::boxes()
{
    const auto grid = newGrid();
    QCOMPARE(grid->findChildren<QDoubleSpinBox *>().size(), 16);
    for (int i = 0; i < 16; ++i) {
        // Entry 10, for example, is row 2 + 10 / 8 = 3 and column 1 + 10 % 8 = 3, the box for
        // ch0sw1type3.
        const QDoubleSpinBox *box = boxAt(*grid, 2 + i / 8, 1 + i % 8);
        QVERIFY(box);
        QCOMPARE(box->minimum(), -95.0);
        QCOMPARE(box->maximum(), 95.0);
        QCOMPARE(box->singleStep(), 0.5);
        QCOMPARE(box->decimals(), 2);
        // Rebuilds the key from the box's three properties, so a box with the right range but in
        // the wrong place fails here.
        const QString key = QStringLiteral("ch%1sw%2type%3")
                                .arg(box->property("channel").toInt())
                                .arg(box->property("sw").toInt())
                                .arg(box->property("type").toInt());
        QCOMPARE(key, QLatin1String(GRID_KEYS[i]));
    }
}

void TestAudioSettingsWidget::editIsStoredUnderItsKey_data()
{
    QTest::addColumn<int>("index"); // in grid order
    for (int i = 0; i < 16; ++i)
        QTest::newRow(GRID_KEYS[i]) << i;
}

void TestAudioSettingsWidget::editIsStoredUnderItsKey()
{
    QFETCH(int, index);
    const auto grid = newGrid();
    // Created after the grid, so that signals from the constructor's own loading cannot be counted
    // as edits.
    QSignalSpy updated(grid.get(), &AudioSettingsWidget::sigAudioSettingUpdated);

    boxAt(*grid, 2 + index / 8, 1 + index % 8)->setValue(12.5);

    QCOMPARE(updated.size(), 1);
    // The full group is expected, not just the edited key: an edit that also touched a neighbour's
    // key would show up as a value other than 0.
    QVariantMap expected;
    for (const QString &key : defaultKeys())
        expected.insert(key, 0.0);
    expected.insert(QLatin1String(GRID_KEYS[index]), 12.5);
    // Read back from the disk: the edit was synced.
    QSettings file(QSettings().fileName(), QSettings::IniFormat);
    file.beginGroup(group());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(file.value(it.key()).toDouble(), it.value().toDouble());
    QCOMPARE(groupValues().value(QLatin1String(GRID_KEYS[index])).userType(),
             int(QMetaType::Double));
}

// Loading sets the box, and a box whose value changes stores what it now shows. That is why 200
// ends up as 95 in the settings, and why a float or a text comes back as a double.
void TestAudioSettingsWidget::loadRoundsClampsAndWritesBack_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QVariant>("after"); // what the key holds after the load

    QTest::newRow("200 clamps to 95") << QVariant(200) << 95.0 << QVariant(95.0);
    QTest::newRow("-200.5 clamps to -95") << QVariant(-200.5) << -95.0 << QVariant(-95.0);
    QTest::newRow("the kit's float") << QVariant(-10.0f) << -10.0 << QVariant(-10.0);
    QTest::newRow("rounded to two decimals") << QVariant(12.3456) << 12.35 << QVariant(12.35);
    QTest::newRow("the text a spin box shows")
        << QVariant(QStringLiteral("60.25")) << 60.25 << QVariant(60.25);
    // Nothing changes in a box that already shows 0, so nothing is written.
    QTest::newRow("no number") << QVariant(QStringLiteral("loud")) << 0.0
                               << QVariant(QStringLiteral("loud"));
}

void TestAudioSettingsWidget::loadRoundsClampsAndWritesBack()
{
    QFETCH(QVariant, stored);
    QFETCH(double, shown);
    QFETCH(QVariant, after);
    writeGroup({ { "ch1sw0type3", stored } });
    const auto grid = newGrid();

    QCOMPARE(boxAt(*grid, 2, 7)->value(), shown);
    const QVariant now = groupValues().value(QStringLiteral("ch1sw0type3"));
    // The types are compared separately because QVariant's own comparison converts between number
    // types: a float of -10 would equal a double of -10 and hide a missing write-back.
    QCOMPARE(now.userType(), after.userType());
    QCOMPARE(now, after);
}

void TestAudioSettingsWidget::reloadShowsNewValues()
{
    const auto grid = newGrid();
    QDoubleSpinBox *box = boxAt(*grid, 3, 4); // ch0sw1type2
    // Set before the spy exists, so the single signal expected below comes from the reload. It
    // also makes the box differ from both 0 and 95.
    box->setValue(30);
    QSignalSpy updated(grid.get(), &AudioSettingsWidget::sigAudioSettingUpdated);
    {
        QSettings settings;
        // Changes the setting behind the grid's back, as a float, the type a record from the kit
        // is stored as. The box still shows 30 until init() runs.
        settings.setValue(QStringLiteral("audioplayback/ch0sw1type2"), 200.0f);
    }

    grid->init();

    QCOMPARE(box->value(), 95.0);
    QCOMPARE(groupValues().value(QStringLiteral("ch0sw1type2")), QVariant(95.0));
    // Only the box that changed wrote back.
    QCOMPARE(updated.size(), 1);
    QCOMPARE(groupValues().size(), 16);
}

HPD_TEST_MAIN(TestAudioSettingsWidget)

#include "tst_audiosettingswidget.moc"
