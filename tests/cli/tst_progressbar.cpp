#include "cli/progressbar.h"

#include <QTest>

class TestProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
    void renderWithinAFile_data();
    void renderWithinAFile();
    void finalFlushShowedTimeLeft_data();
    void finalFlushShowedTimeLeft();
};

void TestProgressBar::render_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");

    QTest::newRow("start") << 0 << 4 << "a.JP_" << 80 << "[....................] 0/4 a.JP_";
    QTest::newRow("half") << 2 << 4 << "b.JP_" << 80 << "[##########..........] 2/4 b.JP_";
    QTest::newRow("done") << 4 << 4 << "" << 80 << "[####################] 4/4";
    QTest::newRow("count keeps its width") << 7 << 120 << "x.MO_" << 80 << "[#...................]   7/120 x.MO_";
    QTest::newRow("cut to the terminal") << 1 << 2 << "long_name.JP_" << 30 << "[##########..........] 1/2 lon";
    QTest::newRow("empty batch") << 0 << 0 << "" << 80 << "[####################] 0/0";
    // Ideographs take two columns each: 26 columns of bar, a space, two of five left.
    QTest::newRow("wide name cut by columns, not characters")
        << 1 << 2 << QString::fromUtf8(u8"東京タワー_0001.JP_") << 31 << QString::fromUtf8(u8"[##########..........] 1/2 東京");
    QTest::newRow("a wide character that does not fit whole is left out")
        << 1 << 2 << QString::fromUtf8(u8"東京タワー_0001.JP_") << 32 << QString::fromUtf8(u8"[##########..........] 1/2 東京");
    QTest::newRow("a combining mark takes no column")
        << 1 << 2 << QString::fromUtf8(u8"Cafe\u0301_01.JP_") << 32 << QString::fromUtf8(u8"[##########..........] 1/2 Cafe\u0301_");
    QTest::newRow("a character beyond the first plane stays whole")
        << 1 << 2 << QString::fromUtf8(u8"\U00020BB7\U00020BB7.JP_") << 30 << QString::fromUtf8(u8"[##########..........] 1/2 \U00020BB7");
}

void TestProgressBar::render()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(Cli::ProgressBar::render(done, total, name, width), text);
}

void TestProgressBar::renderWithinAFile_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("bytesDone");
    QTest::addColumn<qint64>("bytesTotal");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");

    const qint64 MiB = 1024 * 1024;
    QTest::newRow("half a video, too soon for a rate")
        << 0 << 1 << 512 * MiB << 1024 * MiB << 0.5 << 80 << "[##########..........] 0/1 FLIGHT.MO_";
    QTest::newRow("rate and time left")
        << 0 << 1 << 400 * MiB << 1000 * MiB << 2.0 << 80
        << "[########............] 0/1 200 MiB/s 0:03 left FLIGHT.MO_";
    QTest::newRow("hours left") << 3 << 10 << MiB << 10240 * MiB << 1.0 << 80
                                << "[....................]  3/10 1.0 MiB/s 2:50:39 left FLIGHT.MO_";
    QTest::newRow("slow") << 1 << 2 << qint64(500) << qint64(1000) << 2.0 << 80
                          << "[##########..........] 1/2 250 B/s 0:02 left FLIGHT.MO_";
    QTest::newRow("fast") << 0 << 1 << 3072 * MiB << 4096 * MiB << 1.0 << 80
                          << "[###############.....] 0/1 3.0 GiB/s 0:01 left FLIGHT.MO_";
    QTest::newRow("nothing read yet") << 2 << 4 << qint64(0) << 100 * MiB << 5.0 << 80
                                      << "[....................] 2/4 FLIGHT.MO_";
    QTest::newRow("sizes unknown: by files") << 2 << 4 << qint64(0) << qint64(0) << 5.0 << 80
                                             << "[##########..........] 2/4 FLIGHT.MO_";
    QTest::newRow("every file written: no time left") << 2 << 2 << 1000 * MiB - 2 * 1554 << 1000 * MiB << 2.0 << 80
                                                      << "[###################.] 2/2 FLIGHT.MO_";
    QTest::newRow("cut to the terminal") << 0 << 1 << 400 * MiB << 1000 * MiB << 2.0 << 34
                                         << "[########............] 0/1 200 MiB";
}

void TestProgressBar::renderWithinAFile()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(qint64, bytesDone);
    QFETCH(qint64, bytesTotal);
    QFETCH(double, seconds);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(Cli::ProgressBar::render(done, total, "FLIGHT.MO_", width, Cli::ProgressBar::Bytes{ bytesDone, bytesTotal, seconds }),
             text);
}

void TestProgressBar::finalFlushShowedTimeLeft_data()
{
    QTest::addColumn<qint64>("bytesDone");
    QTest::addColumn<qint64>("bytesTotal");
    QTest::addColumn<QString>("text");

    // Every byte read but the key-slot trailers, where the time left once said "0:01 left".
    QTest::newRow("by bytes") << qint64(3 * 1000000 - 3 * 1554) << qint64(3 * 1000000)
                              << "[###################.] 3/3 flushing";
    QTest::newRow("sizes unknown: by files") << qint64(0) << qint64(0) << "[####################] 3/3 flushing";
}

void TestProgressBar::finalFlushShowedTimeLeft()
{
    QFETCH(qint64, bytesDone);
    QFETCH(qint64, bytesTotal);
    QFETCH(QString, text);
    QCOMPARE(Cli::ProgressBar::render(3, 3, "VID_0003.MO_", 80, Cli::ProgressBar::Bytes{ bytesDone, bytesTotal, 2.0, true }), text);
}

QTEST_APPLESS_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
