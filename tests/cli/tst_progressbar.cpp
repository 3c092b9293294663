#include "cli/progressbar.h"

#include <QTest>

class TestProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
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

QTEST_APPLESS_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
