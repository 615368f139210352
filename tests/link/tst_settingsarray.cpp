#include "link/settingsarray.h"
#include "support/testmain.h"

#include <QSettings>
#include <QTemporaryDir>

// Each row is the text of an INI file and what the readers must find in its
// arrays: the size each array reads with, and the entries of the nested one.
class TestSettingsArray : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void nestedArrays();
    void stateRestoredAfterRead();

private:
    QTemporaryDir dir;
};

void TestSettingsArray::sizes_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("maxEntries");

    constexpr int Roomy = 100;

    QTest::newRow("well-formed") << QByteArray("[list]\n1\\a=x\n2\\a=y\n3\\a=z\nsize=3\n") << 3
                                 << Roomy;
    QTest::newRow("stated larger than held")
        << QByteArray("[list]\n1\\a=x\n2\\a=y\nsize=1000000000\n") << 2 << Roomy;
    QTest::newRow("stated smaller than held")
        << QByteArray("[list]\n1\\a=x\n2\\a=y\n3\\a=z\nsize=2\n") << 2 << Roomy;
    // Entry 1 is missing but entry 2 exists: it must not be cut off.
    QTest::newRow("missing index keeps the later entry")
        << QByteArray("[list]\n1\\a=x\n3\\a=z\nsize=1000000000\n") << 3 << Roomy;
    QTest::newRow("only the last entry") << QByteArray("[list]\n4\\a=x\nsize=4\n") << 4 << Roomy;
    QTest::newRow("duplicated index")
        << QByteArray("[list]\n1\\a=x\n1\\a=y\nsize=7\n") << 1 << Roomy;
    QTest::newRow("size 0 with entries") << QByteArray("[list]\n1\\a=x\nsize=0\n") << 0 << Roomy;
    QTest::newRow("size -1") << QByteArray("[list]\n1\\a=x\nsize=-1\n") << 0 << Roomy;
    QTest::newRow("size not a number") << QByteArray("[list]\n1\\a=x\nsize=many\n") << 0 << Roomy;
    // Qt keeps the low 32 bits of a larger number; the entries still bound it.
    QTest::newRow("size beyond int")
        << QByteArray("[list]\n1\\a=x\nsize=99999999999\n") << 1 << Roomy;
    QTest::newRow("no size") << QByteArray("[list]\n1\\a=x\n") << 0 << Roomy;
    QTest::newRow("no array") << QByteArray("[other]\nsize=5\n1\\a=x\n") << 0 << Roomy;
    QTest::newRow("groups that select no entry")
        << QByteArray("[list]\n0\\a=x\n01\\a=x\n%2B2\\a=x\n-3\\a=x\nfoo\\a=x\nsize=9\n") << 0
        << Roomy;
    QTest::newRow("an entry that is a nested array only")
        << QByteArray("[list]\n2\\inner\\size=0\nsize=100\n") << 2 << Roomy;
    QTest::newRow("a key named like an entry is no entry")
        << QByteArray("[list]\n5=x\n1\\a=x\nsize=100\n") << 1 << Roomy;
    QTest::newRow("empty file") << QByteArray() << 0 << Roomy;

    // What the reader can hold bounds what a damaged file holds.
    QTest::newRow("one entry at index 10^9")
        << QByteArray("[list]\n1000000000\\a=x\nsize=1000000000\n") << 16 << 16;
    QTest::newRow("one entry at index 10^9, no size")
        << QByteArray("[list]\n1000000000\\a=x\n") << 0 << 16;
    QTest::newRow("well-formed up to the bound")
        << QByteArray("[list]\n1\\a=x\n2\\a=y\n3\\a=z\nsize=3\n") << 3 << 3;
    QTest::newRow("held beyond the bound")
        << QByteArray("[list]\n1\\a=x\n2\\a=y\n3\\a=z\nsize=3\n") << 2 << 2;
}

void TestSettingsArray::sizes()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, size);
    QFETCH(int, maxEntries);

    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();

    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(SettingsArray::beginRead(settings, QStringLiteral("list"), maxEntries), size);
    settings.endArray();
}

// Each level is bounded by its own groups, not by the levels around it.
void TestSettingsArray::nestedArrays()
{
    const QString path = dir.filePath(QStringLiteral("nested.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[outer]\n"
               "1\\inner\\1\\v=a\n1\\inner\\2\\v=b\n1\\inner\\size=1000000000\n"
               "2\\inner\\3\\v=c\n2\\inner\\size=2\n"
               "size=1000000000\n");
    file.close();

    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(SettingsArray::beginRead(settings, QStringLiteral("outer"), 2), 2);
    QStringList seen;
    for (int i = 0; i < 2; ++i) {
        settings.setArrayIndex(i);
        const int inner = SettingsArray::beginRead(settings, QStringLiteral("inner"), 100);
        for (int j = 0; j < inner; ++j) {
            settings.setArrayIndex(j);
            seen.append(QString::number(i) + settings.value(QStringLiteral("v")).toString());
        }
        settings.endArray();
    }
    settings.endArray();
    // The second entry states 2 and holds only its third: it reads two
    // empty entries.
    QCOMPARE(seen, QStringList({ "0a", "0b", "1", "1" }));
}

// A reader goes on with setArrayIndex and endArray as after beginReadArray.
void TestSettingsArray::stateRestoredAfterRead()
{
    const QString path = dir.filePath(QStringLiteral("state.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("top=1\n[list]\n1\\a=x\n2\\a=y\nsize=2\n");
    file.close();

    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(SettingsArray::beginRead(settings, QStringLiteral("list"), 100), 2);
    settings.setArrayIndex(1);
    QCOMPARE(settings.value(QStringLiteral("a")).toString(), QStringLiteral("y"));
    settings.endArray();
    QCOMPARE(settings.group(), QString());
    QCOMPARE(settings.value(QStringLiteral("top")).toInt(), 1);
}

HPD_TEST_MAIN(TestSettingsArray)
#include "tst_settingsarray.moc"
