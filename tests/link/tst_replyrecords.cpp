// However the line splits a reply, the device controllers get the records,
// and store the settings, of the reply that came in one burst: the identity,
// threshold, register and audio output-range replies split at every byte
// (the sensing reply has a program of its own), the register reply in random
// bursts, and a reply that ends in part of a record; and bytes that were
// waiting before the request, which belong to no record of its reply.

#include "link/replyrecordsfixture.h"
#include "support/testmain.h"

#include <QRandomGenerator>

class TestReplyRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void replySplitAnywhereGivesTheWholeRecords_data();
    void replySplitAnywhereGivesTheWholeRecords();
    void registerReplyInRandomBurstsGivesTheSameRecords();
    void trailingRemainderIsOneLastShortPiece_data();
    void trailingRemainderIsOneLastShortPiece();
    void bytesWaitingBeforeTheRequestShiftNoRecord_data();
    void bytesWaitingBeforeTheRequestShiftNoRecord();

private:
    std::unique_ptr<ReplyRecordsFixture> fixture;
};

void TestReplyRecords::initTestCase()
{
    fixture = std::make_unique<ReplyRecordsFixture>();
}

void TestReplyRecords::init()
{
    fixture->resetFaults();
}

void TestReplyRecords::replySplitAnywhereGivesTheWholeRecords_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("splitAt");
    for (Reply reply :
         { Reply::Firmware, Reply::Chip, Reply::Threshold, Reply::Registers, Reply::AudioRange })
        fixture->addSplitRows(reply);
}

void TestReplyRecords::replySplitAnywhereGivesTheWholeRecords()
{
    QFETCH(Reply, reply);
    QFETCH(int, splitAt);
    fixture->checkSplitReply(reply, splitAt);
}

void TestReplyRecords::registerReplyInRandomBurstsGivesTheSameRecords()
{
    const ReplyOutcome &expected = fixture->whole(Reply::Registers);
    QCOMPARE(fixture->replyLength(Reply::Registers), 96);
    QCOMPARE(expected.pieces.size(), 32);
    QRandomGenerator random(5520);
    for (int round = 0; round < 4; ++round) {
        // Bursts of 1 to 7 bytes, each gap well inside the silence that
        // would end the reply.
        QMap<int, int> pauses;
        for (int at = random.bounded(1, 8); at < 96; at += random.bounded(1, 8))
            pauses.insert(at, random.bounded(1, 60));
        fixture->kit.setReplyPauses(pauses);
        const ReplyOutcome bursts = fixture->exchange(Reply::Registers);
        QVERIFY(bursts.connected);
        QCOMPARE(bursts.pieces, expected.pieces);
        QCOMPARE(bursts.settingsFile, expected.settingsFile);
    }
}

void TestReplyRecords::trailingRemainderIsOneLastShortPiece_data()
{
    QTest::addColumn<int>("lengthDelta");
    QTest::addColumn<int>("burstBytes");
    QTest::addColumn<QByteArray>("lastPiece"); // empty: the last record, cut to two bytes
    QTest::newRow("one byte short, one burst") << -1 << 0 << QByteArray();
    QTest::newRow("one byte short, bursts of 5") << -1 << 5 << QByteArray();
    QTest::newRow("two bytes over, one burst") << 2 << 0 << QByteArray("\xEE\xEE");
    QTest::newRow("two bytes over, bursts of 4") << 2 << 4 << QByteArray("\xEE\xEE");
}

void TestReplyRecords::trailingRemainderIsOneLastShortPiece()
{
    QFETCH(int, lengthDelta);
    QFETCH(int, burstBytes);
    QFETCH(QByteArray, lastPiece);

    QList<QByteArray> expected = fixture->whole(Reply::Registers).pieces;
    QCOMPARE(expected.size(), 32);
    fixture->kit.setReplyLengthDelta(lengthDelta);
    fixture->kit.setReplyBursts(burstBytes, 20);
    const ReplyOutcome outcome = fixture->exchange(Reply::Registers);
    QVERIFY(outcome.connected);

    if (lastPiece.isEmpty())
        expected.last().chop(1);
    else
        expected.append(lastPiece);
    QCOMPARE(outcome.pieces, expected);
}

void TestReplyRecords::bytesWaitingBeforeTheRequestShiftNoRecord_data()
{
    QTest::addColumn<int>("strayBytes");
    // Taken from the line into the port's own buffer by the event loop, or
    // still in the line's queue when the request goes.
    QTest::addColumn<bool>("inThePortsBuffer");
    for (int strays : { 1, 2, 6 }) {
        QTest::addRow("%d stray, in the port's buffer", strays) << strays << true;
        QTest::addRow("%d stray, in the line's queue", strays) << strays << false;
    }
}

void TestReplyRecords::bytesWaitingBeforeTheRequestShiftNoRecord()
{
    QFETCH(int, strayBytes);
    QFETCH(bool, inThePortsBuffer);

    const ReplyOutcome &expected = fixture->whole(Reply::Registers);
    QCOMPARE(fixture->replyLength(Reply::Registers), 96);
    bool waiting = false;
    const ReplyOutcome outcome = fixture->exchange(Reply::Registers, [&] {
        // A late reply to an earlier request: a register record's start.
        waiting = fixture->kit.sendStrayBytes(QByteArray("\x01\x35\x7A\x00\x42\x11", strayBytes));
        if (inThePortsBuffer)
            QTest::qWait(50);
    });
    QVERIFY(waiting);
    QVERIFY(outcome.connected);
    QCOMPARE(outcome.pieces, expected.pieces);
    QCOMPARE(outcome.settingsFile, expected.settingsFile);
}

HPD_TEST_MAIN(TestReplyRecords)
#include "tst_replyrecords.moc"
