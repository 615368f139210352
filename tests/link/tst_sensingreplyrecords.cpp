// The sensing reply (38 records of 4 bytes) split in two after every byte
// gives the records, and the settings file, of the reply in one burst. A
// program of its own, beside tst_replyrecords: one exchange per byte, each
// storing every record the controller gets, takes a while.

#include "link/replyrecordsfixture.h"
#include "support/testmain.h"

class TestSensingReplyRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixture = std::make_unique<ReplyRecordsFixture>(); }
    void replySplitAnywhereGivesTheWholeRecords_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("splitAt");
        fixture->addSplitRows(Reply::Sensing);
    }
    void replySplitAnywhereGivesTheWholeRecords()
    {
        QFETCH(Reply, reply);
        QFETCH(int, splitAt);
        fixture->checkSplitReply(reply, splitAt);
    }

private:
    std::unique_ptr<ReplyRecordsFixture> fixture;
};

HPD_TEST_MAIN(TestSensingReplyRecords)
#include "tst_sensingreplyrecords.moc"
