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
}

void TestProgressBar::render()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(ProgressBar::render(done, total, name, width), text);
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
    QCOMPARE(ProgressBar::render(done, total, "FLIGHT.MO_", width, ProgressBar::Bytes{ bytesDone, bytesTotal, seconds }),
             text);
}

QTEST_APPLESS_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
