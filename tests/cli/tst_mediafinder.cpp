#include "media/mediafinder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestMediaFinder : public QObject
{
    Q_OBJECT

private slots:
    void isMediaName_data();
    void isMediaName();
    void folderIsSearchedRecursivelyInSortedOrder();
    void operandsKeepTheirOrderAndFilesStayAsGiven();

private:
    static void touch(const QString& path);
};

void TestMediaFinder::touch(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestMediaFinder::isMediaName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("media");

    QTest::newRow("photo") << "IMG_0001.JP_" << true;
    QTest::newRow("raw") << "IMG_0001.DN_" << true;
    QTest::newRow("video") << "VID_0001.MO_" << true;
    QTest::newRow("lower case is still picked up") << "IMG_0002.jp_" << true;
    QTest::newRow("last suffix counts") << "A.B.MO_" << true;
    QTest::newRow("plain photo") << "IMG_0001.JPG" << false;
    QTest::newRow("suffix only in the middle") << "IMG.JP_.txt" << false;
    QTest::newRow("no suffix") << "JP_" << false;
    QTest::newRow("longer suffix") << "IMG.JP__" << false;
}

void TestMediaFinder::isMediaName()
{
    QFETCH(QString, name);
    QFETCH(bool, media);
    QCOMPARE(MediaFinder::isMediaName(name), media);
}

void TestMediaFinder::folderIsSearchedRecursivelyInSortedOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + "/card";
    for (const char* name : { "b.MO_", "a.JP_", "notes.txt", "IMG.JPG", "sub/c.DN_", "sub/deeper/d.jp_", "Z.JP_",
                              ".hidden.JP_", ".trash/e.JP_" })
        touch(root + "/" + name);
    // A link back to the root would loop if links to folders were followed.
    QVERIFY(QFile::link(root, root + "/sub/loop"));

    const QStringList expected = { root + "/Z.JP_", root + "/a.JP_", root + "/b.MO_", root + "/sub/c.DN_",
                                   root + "/sub/deeper/d.jp_" };
    QCOMPARE(MediaFinder::find({ root }), expected);
    QCOMPARE(MediaFinder::find({ root + "/" }), expected);
}

void TestMediaFinder::operandsKeepTheirOrderAndFilesStayAsGiven()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.path() + "/f2/b.JP_");
    touch(dir.path() + "/f2/a.JP_");
    touch(dir.path() + "/f1/c.DN_");
    touch(dir.path() + "/notes.txt");

    const QString missing = dir.path() + "/gone.JP_";
    const QStringList found = MediaFinder::find({ dir.path() + "/f2", dir.path() + "/notes.txt", missing, dir.path() + "/f1" });
    const QStringList expected = { dir.path() + "/f2/a.JP_", dir.path() + "/f2/b.JP_", dir.path() + "/notes.txt", missing,
                                   dir.path() + "/f1/c.DN_" };
    QCOMPARE(found, expected);
}

QTEST_APPLESS_MAIN(TestMediaFinder)
#include "tst_mediafinder.moc"
