#include "media/mediafinder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

class TestMediaFinder : public QObject
{
    Q_OBJECT

private slots:
    void isMediaName_data();
    void isMediaName();
    void folderIsSearchedRecursivelyInSortedOrder();
    void operandsKeepTheirOrderAndFilesStayAsGiven();
    void operandsThatGiveNothingAreProblems();
    void nameThatIsNotUtf8WasSkippedSilently();

private:
    static void touch(const QString& path);
    static QStringList paths(const Media::MediaFinder::Result& result);
};

QStringList TestMediaFinder::paths(const Media::MediaFinder::Result& result)
{
    QStringList found;
    for (const Media::MediaFinder::Found& file : result.files)
        found << file.path;
    return found;
}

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
    QCOMPARE(Media::MediaFinder::isMediaName(name), media);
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
    const Media::MediaFinder::Result result = Media::MediaFinder::search({ root });
    QCOMPARE(paths(result), expected);
    QCOMPARE(paths(Media::MediaFinder::search({ root + "/" })), expected);
    QCOMPARE(result.problems.size(), 0);
    // What output folders mirror: the path below the folder searched.
    QCOMPARE(result.files.at(4).relativePath, QString("sub/deeper/d.jp_"));
    QCOMPARE(result.files.at(4).openPath, result.files.at(4).path);
}

void TestMediaFinder::operandsKeepTheirOrderAndFilesStayAsGiven()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.path() + "/f2/b.JP_");
    touch(dir.path() + "/f2/a.JP_");
    touch(dir.path() + "/f1/c.DN_");
    touch(dir.path() + "/notes.txt");

    const Media::MediaFinder::Result result
        = Media::MediaFinder::search({ dir.path() + "/f2", dir.path() + "/notes.txt", dir.path() + "/f1" });
    const QStringList expected = { dir.path() + "/f2/a.JP_", dir.path() + "/f2/b.JP_", dir.path() + "/notes.txt",
                                   dir.path() + "/f1/c.DN_" };
    QCOMPARE(paths(result), expected);
    QCOMPARE(result.files.at(2).relativePath, QString()); // a file operand mirrors nothing
}

void TestMediaFinder::operandsThatGiveNothingAreProblems()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.path() + "/empty/notes.txt");
    touch(dir.path() + "/card/a.JP_");
    const QString missing = dir.path() + "/gone.JP_";
    const QString dangling = dir.path() + "/dangling.JP_";
    QVERIFY(QFile::link(dir.path() + "/nowhere", dangling));

    const Media::MediaFinder::Result result
        = Media::MediaFinder::search({ missing, dir.path() + "/empty", dir.path() + "/card", dangling });
    // A dangling link is something to report on as a file; only what is not there is a problem.
    QCOMPARE(paths(result), (QStringList{ dir.path() + "/card/a.JP_", dangling }));
    QCOMPARE(result.problems.size(), 2);
    QCOMPARE(result.problems.at(0).path, missing);
    QCOMPARE(result.problems.at(0).reason, QString("No such file or directory"));
    QCOMPARE(result.problems.at(1).path, dir.path() + "/empty");
    QCOMPARE(result.problems.at(1).reason, QString("no encrypted media found"));
}

void TestMediaFinder::nameThatIsNotUtf8WasSkippedSilently()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(QDir().mkpath(dir.path() + "/card"));
    // Byte 0xff never occurs in UTF-8: Qt's own folder iterator leaves such a name out.
    const QByteArray subfolder = folder + "/card/D\xff";
    QVERIFY(::mkdir(subfolder.constData(), 0755) == 0);
    const QByteArray native = subfolder + "/IMG_\xff" "1.JP_";
    {
        FILE* file = std::fopen(native.constData(), "wb");
        QVERIFY(file);
        std::fputs("bytes of the file", file);
        std::fclose(file);
    }

    const Media::MediaFinder::Result result = Media::MediaFinder::search({ dir.path() + "/card" });
    QCOMPARE(result.problems.size(), 0);
    QCOMPARE(result.files.size(), 1);
    const Media::MediaFinder::Found& found = result.files.first();
    const QString escaped = QString("D") + QChar(0xDCFF) + "/IMG_" + QChar(0xDCFF) + "1.JP_";
    QCOMPARE(found.path, dir.path() + "/card/" + escaped);
    QCOMPARE(found.relativePath, escaped);
    // Read by its real bytes, through the path that reaches it.
    QVERIFY(found.openPath != found.path);
    QFile file(found.openPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(found.openPath));
    QCOMPARE(file.readAll(), QByteArray("bytes of the file"));
#endif
}

QTEST_APPLESS_MAIN(TestMediaFinder)
#include "tst_mediafinder.moc"
