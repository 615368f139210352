/*
 * Checks the page that shows and edits the stored sensing entries, one form for channel A and one
 * for channel B. The tests write the settings first, since the page reads them when it is built,
 * then change boxes or the selected entry and compare the settings, the signals and the other
 * form. Boxes are found by object name, which is the settings key, and forms by their channel
 * label. Some tests connect the page to a SensingController, so that a stored text is followed up
 * to the bytes of its request.
 */
#include "link/serialcontroller.h"
#include "link/valuecodec.h"
#include "sensing/sensingchannel.h"
#include "sensing/sensingcontroller.h"
#include "sensing/sensingfixture.h"
#include "sensing/sensingwidget.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QSpinBox>

using namespace SensingFixture;

// The tests use the real widgets without showing them. The private static functions are lookups
// and setup shared by the tests, not tests themselves.
class TestSensingWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rows_data();
    void rows();
    void headings();
    void constructionWritesNothing();
    void presetDisablesBoxes();
    void editStoresBoxText_data();
    void editStoresBoxText();
    void editShownOnOtherForm();
    void loadWritesBackWhatBoxCannotShow_data();
    void loadWritesBackWhatBoxCannotShow();
    void updateUiShowsKitEntries();
    void sendAllSendsStoredTexts();
    void commaLocaleStoresFullStop();
    void handEditedArray();
    void channelWithoutEntrySendsNothing_data();
    void channelWithoutEntrySendsNothing();

private:
    static SensingChannel *form(SensingWidget &page, int channel);
    static QAbstractSpinBox *box(SensingChannel *form, const QString &key);
    static QComboBox *config(SensingChannel *form);
    static void seedDefaults();
    static void setBox(QAbstractSpinBox *box, double value);

    // The default locale before any test changes it, put back by cleanup.
    QLocale originalLocale;
};

void TestSensingWidget::initTestCase()
{
    useProgramSettings();
    originalLocale = QLocale();
}

void TestSensingWidget::init()
{
    clearSettings();
}

// Runs after a failed test too. A failing QCOMPARE returns from the test at once, so a restore at
// the end of the locale test itself could be skipped and leave the German locale to later tests.
void TestSensingWidget::cleanup()
{
    QLocale::setDefault(originalLocale);
}

// Picks the form by the text of its channel label, so the result does not depend on the order in
// which the page creates its children. Any channel other than 0 means B. Returns null when no
// label matches.
SensingChannel *TestSensingWidget::form(SensingWidget &page, int channel)
{
    const QString name = channel == 0 ? QStringLiteral("A") : QStringLiteral("B");
    const auto forms = page.findChildren<SensingChannel *>();
    for (SensingChannel *candidate : forms) {
        const auto labels = candidate->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text() == name)
                return candidate;
        }
    }
    return nullptr;
}

// The object name of a box is its settings key. The result is null when the form has no box of
// that name.
QAbstractSpinBox *TestSensingWidget::box(SensingChannel *form, const QString &key)
{
    return form->findChild<QAbstractSpinBox *>(key);
}

QComboBox *TestSensingWidget::config(SensingChannel *form)
{
    return form->findChild<QComboBox *>();
}

// Leaves the four default entries in the settings: the controller stores them in its constructor,
// and they outlast it. Call this before building a page, which reads them.
void TestSensingWidget::seedDefaults()
{
    SerialController serial;
    SensingController controller(&serial, nullptr);
}

// Sets a box from code as an edit would. The box limits the value to its range and signals only
// when its value really changes, so a test must choose a value other than the one shown. For an
// integer box the fraction is cut off.
void TestSensingWidget::setBox(QAbstractSpinBox *box, double value)
{
    if (auto *decimal = qobject_cast<QDoubleSpinBox *>(box))
        decimal->setValue(value);
    else
        qobject_cast<QSpinBox *>(box)->setValue(int(value));
}

// The row numbers have gaps at 6, 9, 14 and 17, where the headings stand. The order on the form is
// not the order of sending: here low thresholds come before high ones and Vmin before Vmax.
void TestSensingWidget::rows_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    // This column also chooses the expected class of the box: -1 asks for a QSpinBox, anything
    // else for a QDoubleSpinBox with that many decimals.
    QTest::addColumn<int>("decimals"); // -1: an integer box

    const QString indent(8, ' ');
    QTest::newRow("low_amp_multiplicator")
        << "low_amp_multiplicator" << 3 << "Low amplitude multiplicator: " << 0.0 << 1.0 << 0.01
        << 2;
    QTest::newRow("high_amp_press")
        << "high_amp_press" << 4 << "High amplitude press feedback: " << 0.0 << 1.0 << 0.01 << 2;
    QTest::newRow("high_amp_release")
        << "high_amp_release" << 5 << "High amplitude release feedback: " << 0.0 << 1.0 << 0.01
        << 2;
    QTest::newRow("low_freq_feedback")
        << "low_freq_feedback" << 7 << "Low frequency feedback: " << 1.0 << 255.0 << 1.0 << -1;
    QTest::newRow("high_freq_feedback")
        << "high_freq_feedback" << 8 << "High frequency feedback: " << 1.0 << 255.0 << 1.0 << -1;
    QTest::newRow("low_sens_press_thresh")
        << "low_sens_press_thresh" << 10 << "Low sensitivity press threshold: " << 1.0 << 255.0
        << 1.0 << -1;
    QTest::newRow("high_sens_press_thresh")
        << "high_sens_press_thresh" << 11 << "High sensitivity press threshold: " << 1.0 << 255.0
        << 1.0 << -1;
    // The release thresholds start at 0, unlike the other integer parameters, and the TDK preset
    // does hold 0 for both of them. A minimum of 1 would change that preset's values when shown.
    QTest::newRow("low_sens_release_thresh")
        << "low_sens_release_thresh" << 12 << "Low sensitivity release threshold: " << 0.0 << 255.0
        << 1.0 << -1;
    QTest::newRow("high_sens_release_thresh")
        << "high_sens_release_thresh" << 13 << "High sensitivity release threshold: " << 0.0
        << 255.0 << 1.0 << -1;
    QTest::newRow("nb_prd_click") << "nb_prd_click" << 15 << "Click feedback: " << 1.0 << 255.0
                                  << 1.0 << -1;
    QTest::newRow("nb_prd_long") << "nb_prd_long" << 16 << "Long feedback: " << 1.0 << 255.0 << 1.0
                                 << -1;
    QTest::newRow("off_amplitude")
        << "off_amplitude" << 18 << "OFF Amplitude: " << -95.0 << 95.0 << 0.1 << 2;
    QTest::newRow("off_offset") << "off_offset" << 19 << indent + "Offset: " << -95.0 << 95.0 << 0.1
                                << 2;
    QTest::newRow("off_vmin") << "off_vmin" << 20 << indent + "Vmin: " << -95.0 << 95.0 << 0.1 << 2;
    QTest::newRow("off_vmax") << "off_vmax" << 21 << indent + "Vmax: " << -95.0 << 95.0 << 0.1 << 2;
    QTest::newRow("on_amplitude") << "on_amplitude" << 22 << "ON  Amplitude: " << -95.0 << 95.0
                                  << 0.1 << 2;
    QTest::newRow("on_offset") << "on_offset" << 23 << indent + "Offset: " << -95.0 << 95.0 << 0.1
                               << 2;
    QTest::newRow("on_vmin") << "on_vmin" << 24 << indent + "Vmin: " << -95.0 << 95.0 << 0.1 << 2;
    QTest::newRow("on_vmax") << "on_vmax" << 25 << indent + "Vmax: " << -95.0 << 95.0 << 0.1 << 2;
}

void TestSensingWidget::rows()
{
    QFETCH(QString, key);
    QFETCH(int, row);
    QFETCH(QString, label);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(int, decimals);
    seedDefaults();
    SensingWidget page(nullptr);

    for (int channel = 0; channel < 2; ++channel) {
        SensingChannel *channelForm = form(page, channel);
        QVERIFY(channelForm);
        QAbstractSpinBox *parameterBox = box(channelForm, key);
        QVERIFY(parameterBox);
        auto *layout = channelForm->findChild<QFormLayout *>();
        QVERIFY(layout);
        int actualRow = -1;
        QFormLayout::ItemRole role;
        layout->getWidgetPosition(parameterBox, &actualRow, &role);
        // The row is compared before the role: for a box that is not in the layout the row is -1,
        // and the test ends here before it reads a role that was never set.
        QCOMPARE(actualRow, row);
        QCOMPARE(role, QFormLayout::FieldRole);
        // Asks the layout for the label paired with the box, so a correct text in the wrong row
        // does not pass.
        auto *rowLabel = qobject_cast<QLabel *>(layout->labelForField(parameterBox));
        QVERIFY(rowLabel);
        QCOMPARE(rowLabel->text(), label);
        if (decimals < 0) {
            auto *integer = qobject_cast<QSpinBox *>(parameterBox);
            QVERIFY(integer);
            QCOMPARE(double(integer->minimum()), minimum);
            QCOMPARE(double(integer->maximum()), maximum);
            QCOMPARE(double(integer->singleStep()), step);
            QVERIFY(integer->prefix().isEmpty() && integer->suffix().isEmpty());
        } else {
            auto *decimal = qobject_cast<QDoubleSpinBox *>(parameterBox);
            QVERIFY(decimal);
            QCOMPARE(decimal->minimum(), minimum);
            QCOMPARE(decimal->maximum(), maximum);
            QCOMPARE(decimal->singleStep(), step);
            QCOMPARE(decimal->decimals(), decimals);
            QVERIFY(decimal->prefix().isEmpty() && decimal->suffix().isEmpty());
        }
    }
}

void TestSensingWidget::headings()
{
    seedDefaults();
    SensingWidget page(nullptr);
    SensingChannel *channelForm = form(page, 1);
    QVERIFY(channelForm);
    auto *layout = channelForm->findChild<QFormLayout *>();
    // The config row, the channel row, five headings and nineteen parameters make 26.
    QCOMPARE(layout->rowCount(), 26);

    const QMap<int, QString> spanning = {
        { 2, "<b>Amplitude Parameters (SW6)</b>" },
        { 6, "<b>Frequency Parameters (SW5)</b>" },
        { 9, "<b>Threshold Parameters (SW7)</b>" },
        { 14, "<b>Response Types (number of sine period)</b>" },
        { 17, "<b>Output Range (SW1)</b>" },
    };
    for (auto it = spanning.cbegin(); it != spanning.cend(); ++it) {
        // A heading must cover both columns: it is looked up under the spanning role, not as a
        // label or a field.
        auto *heading
            = qobject_cast<QLabel *>(layout->itemAt(it.key(), QFormLayout::SpanningRole)->widget());
        QVERIFY2(heading, qPrintable(it.value()));
        QCOMPARE(heading->text(), it.value());
        QCOMPARE(heading->textFormat(), Qt::RichText);
    }
    auto *configLabel = qobject_cast<QLabel *>(layout->itemAt(0, QFormLayout::LabelRole)->widget());
    QCOMPARE(configLabel->text(), QStringLiteral("Config: "));
    // Confirms that the combo box found by the helper is the one beside the "Config: " label.
    QCOMPARE(layout->itemAt(0, QFormLayout::FieldRole)->widget(), config(channelForm));
    auto *channelHeading
        = qobject_cast<QLabel *>(layout->itemAt(1, QFormLayout::LabelRole)->widget());
    QCOMPARE(channelHeading->text(), QStringLiteral("<b>Channel</b>"));
    QCOMPARE(channelHeading->textFormat(), Qt::RichText);
    auto *channelName = qobject_cast<QLabel *>(layout->itemAt(1, QFormLayout::FieldRole)->widget());
    QCOMPARE(channelName->text(), QStringLiteral("B"));
}

void TestSensingWidget::constructionWritesNothing()
{
    seedDefaults();
    // Values the boxes must clamp or round: a connected box would write back.
    setEntryValue(0, "off_vmax", "120");
    // Channel A starts on entry 0 and channel B on entry 1, so each form has one value to show
    // that does not fit its box. off_vmax ends at 95, and 0.257 has one decimal too many.
    setEntryValue(1, "high_amp_press", "0.257");
    const auto before = snapshot();
    SensingWidget page(nullptr);
    // Values that do not fit stay as stored until the user selects an entry or edits a box.
    QCOMPARE(snapshot(), before);

    QCOMPARE(config(form(page, 0))->currentIndex(), 0);
    QCOMPARE(config(form(page, 1))->currentIndex(), 1);
    QCOMPARE(config(form(page, 0))->count(), 4);
    QCOMPARE(config(form(page, 1))->itemText(3), QStringLiteral("MIDE PPA-2014"));
    // The custom entries hold 0, which a box starting at 1 cannot show.
    QCOMPARE(qobject_cast<QSpinBox *>(box(form(page, 0), "nb_prd_click"))->value(), 1);
}

void TestSensingWidget::presetDisablesBoxes()
{
    seedDefaults();
    SensingWidget page(nullptr);
    SensingChannel *channelA = form(page, 0);
    QSignalSpy changes(&page, &SensingWidget::sigValueChanged);
    const auto before = snapshot();

    // Entry 2 is the first one that is not editable.
    config(channelA)->setCurrentIndex(2);
    const auto boxes = channelA->findChildren<QAbstractSpinBox *>();
    // One box for each parameter. The list is kept and used again after the switch back, so the
    // form must keep its boxes when the entry changes.
    QCOMPARE(boxes.size(), 19);
    for (QAbstractSpinBox *parameterBox : boxes)
        QVERIFY2(!parameterBox->isEnabled(), qPrintable(parameterBox->objectName()));
    // The selection has to stay enabled, or the user could not leave a preset again.
    QVERIFY(config(channelA)->isEnabled());
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box(channelA, "off_vmin"))->value(), -10.0);
    QCOMPARE(qobject_cast<QSpinBox *>(box(channelA, "low_sens_press_thresh"))->value(), 15);
    QCOMPARE(qobject_cast<QSpinBox *>(box(channelA, "high_sens_press_thresh"))->value(), 12);
    // Every preset value fits its box, so showing a preset writes nothing.
    config(channelA)->setCurrentIndex(3);
    QCOMPARE(snapshot(), before);
    // The boxes do change their values here, yet the page must not report that as an edit.
    QCOMPARE(changes.count(), 0);

    // The settings are compared before this switch and not after it. A custom entry holds zeros,
    // which lie below the minimum of most integer boxes, so loading it can write the lowest
    // allowed value back.
    config(channelA)->setCurrentIndex(1);
    for (QAbstractSpinBox *parameterBox : boxes)
        QVERIFY2(parameterBox->isEnabled(), qPrintable(parameterBox->objectName()));
}

// The stored value must differ from the new one, or the box does not change and nothing is
// written. An empty text in the stored column stands for a float in place of a text.
void TestSensingWidget::editStoresBoxText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("integer") << "nb_prd_click"
                             << "1" << 3.0 << "3";
    QTest::newRow("decimal") << "off_offset"
                             << "0" << -1.5 << "-1.50";
    // A whole number is still stored with two decimals, because the text of the box is stored and
    // not a number: "0.00", not "0".
    QTest::newRow("fraction to whole") << "low_amp_multiplicator"
                                       << "0.50" << 0.0 << "0.00";
    QTest::newRow("negative fraction to whole") << "off_vmin"
                                                << "-10.50" << -10.0 << "-10.00";
    QTest::newRow("over a stored float") << "on_vmax"
                                         << "" << 12.25 << "12.25";
}

void TestSensingWidget::editStoresBoxText()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(double, value);
    QFETCH(QString, text);
    seedDefaults();
    // A float is the type a kit reply leaves in the settings, so this row covers an edit made
    // after reading from the kit.
    if (stored.isEmpty())
        setEntryValue(0, key, QVariant(60.0f));
    else
        setEntryValue(0, key, stored);
    SensingWidget page(nullptr);
    QSignalSpy changes(&page, &SensingWidget::sigValueChanged);
    const auto before = snapshot();

    setBox(box(form(page, 0), key), value);

    QCOMPARE(changes.count(), 1);
    QCOMPARE(entryValue(0, key).toString(), text);
    auto expected = before;
    // The snapshot puts the type name in front of the value. The prefix therefore requires a text,
    // also where a float was stored before, and the comparison shows that no other key changed.
    expected[QStringLiteral("sensing/1/") + key] = QStringLiteral("QString:") + text;
    QCOMPARE(snapshot(), expected);
    QCOMPARE(storedSize(), QStringLiteral("4"));
}

void TestSensingWidget::editShownOnOtherForm()
{
    seedDefaults();
    SensingWidget page(nullptr);
    SensingChannel *channelA = form(page, 0);
    SensingChannel *channelB = form(page, 1);
    // Both forms now show entry 0. The spies are created afterwards, so this load is not counted.
    config(channelB)->setCurrentIndex(0);
    QSignalSpy changes(&page, &SensingWidget::sigValueChanged);
    QSignalSpy changesA(channelA, &SensingChannel::someValueChanged);
    QSignalSpy changesB(channelB, &SensingChannel::someValueChanged);

    setBox(box(channelA, "off_amplitude"), 42.5);

    QCOMPARE(changes.count(), 1);
    QCOMPARE(changesA.count(), 1);
    // Form B takes over the new value without reporting it. If it did report, a single edit would
    // count twice and could be stored a second time.
    QCOMPARE(changesB.count(), 0);
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box(channelB, "off_amplitude"))->value(), 42.5);
    QCOMPARE(entryValue(0, "off_amplitude").toString(), QStringLiteral("42.50"));

    // On different entries an edit stays on its own form.
    config(channelB)->setCurrentIndex(1);
    // Form B shows entry 1 now, so the 7.0 written to entry 0 must reach neither its box nor its
    // entry.
    setBox(box(channelA, "off_amplitude"), 7.0);
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box(channelB, "off_amplitude"))->value(), 0.0);
    QCOMPARE(entryValue(1, "off_amplitude").toString(), QStringLiteral("0"));
}

// A load writes back when the box moves to a value that differs from the stored one. Two things
// prevent it: a stored number close enough to the one shown, and a box that did not change.
void TestSensingWidget::loadWritesBackWhatBoxCannotShow_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shownBefore"); // entry 1's value, on the box before the load
    QTest::addColumn<QString>("stored"); // entry 0's value, loaded
    QTest::addColumn<QString>("afterLoad"); // entry 0's value after the load

    QTest::newRow("fits") << "high_amp_press"
                          << "0.50"
                          << "0.25"
                          << "0.25";
    // The box shows 0.75, only 0.00004 away from the stored number, so the longer text is kept.
    QTest::newRow("within tolerance") << "high_amp_press"
                                      << "0.50"
                                      << "0.75004"
                                      << "0.75004";
    // The box rounds 0.257 to 0.26. The difference of 0.003 is too large to pass as the same
    // value, so the text of the box replaces the stored one.
    QTest::newRow("three decimals") << "high_amp_press"
                                    << "0.50"
                                    << "0.257"
                                    << "0.26";
    QTest::newRow("above range") << "off_vmax"
                                 << "10"
                                 << "120"
                                 << "95.00";
    QTest::newRow("integer above range") << "nb_prd_long"
                                         << "7"
                                         << "300"
                                         << "255";
    // Text that is no number reads as 0, and the box raises that to its minimum of 1. As 1 differs
    // from 0, it is written back.
    QTest::newRow("integer text not a number") << "nb_prd_click"
                                               << "7"
                                               << "abc"
                                               << "1";
    // Here 0 lies within the range, so the box shows just what was read and the odd text stays.
    QTest::newRow("decimal text not a number") << "off_offset"
                                               << "3"
                                               << "abc"
                                               << "abc";
    // 120 is limited to 95, which the box shows already. It sends no change signal, so nothing is
    // written back.
    QTest::newRow("box already shows it") << "off_vmax"
                                          << "95"
                                          << "120"
                                          << "120";
}

void TestSensingWidget::loadWritesBackWhatBoxCannotShow()
{
    QFETCH(QString, key);
    QFETCH(QString, shownBefore);
    QFETCH(QString, stored);
    QFETCH(QString, afterLoad);
    seedDefaults();
    setEntryValue(0, key, stored);
    setEntryValue(1, key, shownBefore);
    SensingWidget page(nullptr);
    SensingChannel *channelA = form(page, 0);
    // Puts the value of entry 1 on the box, so that going back to entry 0 is a real load. Building
    // the page showed entry 0 already, but that does not write.
    config(channelA)->setCurrentIndex(1);
    QSignalSpy changes(&page, &SensingWidget::sigValueChanged);
    const auto before = snapshot();

    config(channelA)->setCurrentIndex(0);

    QCOMPARE(entryValue(0, key).toString(), afterLoad);
    // One load reports one change at most, though every box of the form is loaded: the zeros of
    // the other parameters look the same in both entries.
    QCOMPARE(changes.count(), afterLoad == stored ? 0 : 1);
    if (afterLoad == stored)
        QCOMPARE(snapshot(), before);
}

void TestSensingWidget::updateUiShowsKitEntries()
{
    seedDefaults();
    SensingWidget page(nullptr);
    // Moves both forms away from their first entries, so that updateUi has a selection to put back
    // and disabled boxes to enable.
    config(form(page, 0))->setCurrentIndex(2);
    config(form(page, 1))->setCurrentIndex(3);
    // A float and an integer, the types in which Dispatch stores a reply. They are written past
    // the page, which does not show them until updateUi.
    setEntryValue(0, "off_vmin", QVariant(-12.5f));
    setEntryValue(1, "nb_prd_long", 20);

    page.updateUi();

    // Replies go into entries 0 and 1, so the page has to select these again and not just reload
    // the presets it was showing.
    QCOMPARE(config(form(page, 0))->currentIndex(), 0);
    QCOMPARE(config(form(page, 1))->currentIndex(), 1);
    QVERIFY(box(form(page, 0), "off_vmin")->isEnabled());
    QVERIFY(box(form(page, 1), "nb_prd_long")->isEnabled());
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box(form(page, 0), "off_vmin"))->value(), -12.5);
    QCOMPARE(qobject_cast<QSpinBox *>(box(form(page, 1), "nb_prd_long"))->value(), 20);
}

void TestSensingWidget::sendAllSendsStoredTexts()
{
    seedDefaults();
    // Four different values, so that two thresholds exchanged on the way would be noticed.
    setEntryValue(0, "high_sens_press_thresh", "12");
    setEntryValue(0, "low_sens_press_thresh", "15");
    setEntryValue(0, "high_sens_release_thresh", "3");
    setEntryValue(0, "low_sens_release_thresh", "4");
    setEntryValue(1, "off_vmin", "-10.50");
    SensingWidget page(nullptr);
    QSignalSpy sends(&page, &SensingWidget::sigSend);

    page.sendAll();

    QCOMPARE(sends.count(), 2);
    const QList<QVariant> a = sends.at(0);
    const QList<QVariant> b = sends.at(1);
    // The channel and nineteen texts. Index n of the signal is therefore parameter n, counted from
    // 1.
    QCOMPARE(a.size(), 20);
    QCOMPARE(a.at(0).toString(), QStringLiteral("0"));
    QCOMPARE(b.at(0).toString(), QStringLiteral("1"));
    // The stored 0, though the box shows 1.
    QCOMPARE(qobject_cast<QSpinBox *>(box(form(page, 0), "low_freq_feedback"))->value(), 1);
    QCOMPARE(a.at(4).toString(), QStringLiteral("0"));
    // The high press threshold is sent before the low one, the other way round than on the form.
    // The release thresholds at 8 and 9 follow the same order.
    QCOMPARE(a.at(6).toString(), QStringLiteral("12"));
    QCOMPARE(a.at(7).toString(), QStringLiteral("15"));
    QCOMPARE(a.at(8).toString(), QStringLiteral("3"));
    QCOMPARE(a.at(9).toString(), QStringLiteral("4"));
    QCOMPARE(b.at(15).toString(), QStringLiteral("-10.50"));

    // Through the controller, each value goes out under its own key's code.
    SerialController serial;
    SensingController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);
    // The signal and the slot agree in all twenty arguments, so they can be connected directly.
    // This is where a different parameter order on the two sides would show.
    connect(&page, &SensingWidget::sigSend, &controller, &SensingController::sendSettings);
    page.sendAll();
    const QList<QByteArray> sent = recorder.bytes();
    // Two channels with nineteen parameters each.
    QCOMPARE(sent.size(), 38);
    QVERIFY(sent.contains(QByteArray::fromHex("323035000C")));
    QVERIFY(sent.contains(QByteArray::fromHex("323036000F")));
    // Channel 1, code 3E for off_vmin, and FBE6, which is -1050 or -10.50 in hundredths.
    QVERIFY(sent.contains(QByteArray::fromHex("32313EFBE6")));
    // Requests 0 to 18 belong to channel A, so number 19 is the first of channel B: the digit 2,
    // channel 1 and code 0.
    QCOMPARE(sent.at(19).left(3), QByteArray("210"));
}

void TestSensingWidget::commaLocaleStoresFullStop()
{
    // Must come before the page is built, as widgets take the default locale when they are
    // created.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Makes sure that this locale does write a comma. Without that the checks below would pass and
    // prove nothing.
    QCOMPARE(QLocale().toString(0.75, 'f', 2), QStringLiteral("0,75"));
    seedDefaults();
    SensingWidget page(nullptr);
    SensingChannel *channelA = form(page, 0);
    config(channelA)->setCurrentIndex(2);
    QCOMPARE(box(channelA, "low_amp_multiplicator")->text(), QStringLiteral("0.75"));
    config(channelA)->setCurrentIndex(0);

    setBox(box(channelA, "off_offset"), -1.5);
    setBox(box(channelA, "low_amp_multiplicator"), 0.75);
    QCOMPARE(box(channelA, "off_offset")->text(), QStringLiteral("-1.50"));
    // The text of the box goes into the settings and from there to the controller, which reads
    // "0,75" as 0. A comma on the box would thus end up as a wrong value in the kit.
    QCOMPARE(entryValue(0, "off_offset").toString(), QStringLiteral("-1.50"));
    QCOMPARE(entryValue(0, "low_amp_multiplicator").toString(), QStringLiteral("0.75"));

    SerialController serial;
    SensingController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);
    connect(&page, &SensingWidget::sigSend, &controller, &SensingController::sendSettings);
    page.sendAll();
    QCOMPARE(recorder.requests.at(0).data.toHex(' '), QByteArray("32 30 30 00 4b"));
    // off_offset is parameter 13, so it is request 12. -1.50 is -150 hundredths, or FF6A.
    QCOMPARE(recorder.requests.at(12).data.toHex(' '), QByteArray("32 30 3b ff 6a"));

    // Typing in the box takes the full stop as well.
    QAbstractSpinBox *amplitude = box(channelA, "high_amp_press");
    // Selects the old text so that the typed one replaces it.
    amplitude->selectAll();
    QTest::keyClicks(amplitude, "0.5");
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(amplitude)->value(), 0.5);
    // Compared as a number, so the test does not depend on how many decimals the text has while
    // typing goes on.
    QCOMPARE(entryValue(0, "high_amp_press").toDouble(), 0.5);
}

// Gives the page an array as a user might write it, with keys left out and texts that are no
// numbers. The page must show something for each of them, and still send and keep what is stored.
void TestSensingWidget::handEditedArray()
{
    writeArray({
        { { "name", "No editable flag" }, { "off_vmax", "12.5" } },
        { { "editable", true }, { "off_vmax", "lots" }, { "nb_prd_click", "x" } },
        { { "editable", "yes" }, { "name", "Odd flag" } },
    });
    SensingWidget page(nullptr);
    SensingChannel *channelA = form(page, 0);
    SensingChannel *channelB = form(page, 1);

    QCOMPARE(config(channelA)->count(), 3);
    QCOMPARE(config(channelB)->itemText(1), QString());
    // A missing editable flag counts as false, so the entry is locked like a preset.
    QVERIFY(!box(channelA, "off_vmax")->isEnabled());
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box(channelA, "off_vmax"))->value(), 12.5);
    QVERIFY(box(channelB, "off_vmax")->isEnabled());
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box(channelB, "off_vmax"))->value(), 0.0);
    // "x" reads as 0, which the box raises to its minimum of 1. "lots" above also reads as 0, but
    // 0 is within the range of off_vmax.
    QCOMPARE(qobject_cast<QSpinBox *>(box(channelB, "nb_prd_click"))->value(), 1);

    QSignalSpy sends(&page, &SensingWidget::sigSend);
    page.sendAll();
    QCOMPARE(sends.count(), 2);
    // The stored text goes out unchanged. The box would have given "12.50".
    QCOMPARE(sends.at(0).at(14).toString(), QStringLiteral("12.5"));
    // The entry has no low_amp_multiplicator, and an empty text holds its place so that the
    // parameters after it keep their positions.
    QCOMPARE(sends.at(0).at(1).toString(), QString());
    QCOMPARE(sends.at(1).at(10).toString(), QStringLiteral("x"));

    setBox(box(channelB, "nb_prd_click"), 4);
    // Storing into entry 1 of three must not cut the array down to two.
    QCOMPARE(storedSize(), QStringLiteral("3"));
    QCOMPARE(entryValue(1, "nb_prd_click").toString(), QStringLiteral("4"));
}

void TestSensingWidget::channelWithoutEntrySendsNothing_data()
{
    QTest::addColumn<bool>("secondEntry"); // false: the array holds one entry
    QTest::addColumn<int>("selectedB");

    // Channel B starts on entry 1, which an array of one entry does not have, so its selection is
    // -1.
    QTest::newRow("one entry: B has none selected") << false << -1;
    // This entry can be selected, but it holds nothing besides its name and flag, so there is
    // nothing to send for it either.
    QTest::newRow("B's entry stores no parameter") << true << 1;
}

void TestSensingWidget::channelWithoutEntrySendsNothing()
{
    QFETCH(bool, secondEntry);
    QFETCH(int, selectedB);

    QList<QVariantMap> entries
        = { { { "editable", true }, { "name", "Only" }, { "nb_prd_click", "9" } } };
    if (secondEntry)
        entries.append({ { "editable", true }, { "name", "Empty" } });
    writeArray(entries);
    SensingWidget page(nullptr);
    SensingChannel *channelB = form(page, 1);
    QCOMPARE(config(form(page, 0))->currentIndex(), 0);
    QCOMPARE(config(channelB)->currentIndex(), selectedB);
    const auto before = snapshot();

    // Without a selected entry an edit has no place to go and must not end up in entry 0. The
    // other row skips this step: there the edit would give entry 1 a parameter, and channel B
    // would have something to send.
    if (!secondEntry) {
        setBox(box(channelB, "nb_prd_click"), 5);
        QCOMPARE(snapshot(), before);
    }

    // Channel B has no values of its own: neither A's nor nineteen zeros.
    QSignalSpy sends(&page, &SensingWidget::sigSend);
    SerialController serial;
    SensingController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);
    connect(&page, &SensingWidget::sigSend, &controller, &SensingController::sendSettings);
    page.sendAll();
    QCOMPARE(sends.count(), 1);
    QCOMPARE(sends.at(0).at(0).toString(), QStringLiteral("0"));
    // Click is parameter 10. The 9 shows that channel A sends its own entry.
    QCOMPARE(sends.at(0).at(10).toString(), QStringLiteral("9"));
    const QList<QByteArray> sent = recorder.bytes();
    // Nineteen requests are one channel's worth, and the loop checks that each of them starts with
    // 2 and channel 0.
    QCOMPARE(sent.size(), 19);
    for (const QByteArray &request : sent)
        QCOMPARE(request.left(2), QByteArray("20"));
    // Sending reads the settings and does not fill in the parameters that an entry lacks.
    QCOMPARE(snapshot(), before);
}

HPD_TEST_MAIN(TestSensingWidget)
#include "tst_sensingwidget.moc"
