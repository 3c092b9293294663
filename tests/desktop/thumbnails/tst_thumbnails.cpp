/*
 * Checks thumbnails at three levels: ThumbnailMaker turning a file into an image,
 * ThumbnailProvider answering requests from its cache, and a QML Image reaching a file through its
 * URL. Test pictures have one red corner, so a wrong turn shows even where the size is right.
 * Files that give no picture must give the matching icon at the asked size, not an empty image.
 * Each test writes its own files into a fresh temporary folder.
 */
#include "thumbnailmaker.h"
#include "thumbnailprovider.h"

#include "testfiles.h"
#include "testphotos.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pictureFitsTheSide_data();
    void pictureFitsTheSide();
    void orientationIsFollowed_data();
    void orientationIsFollowed();
    void rawPhotoShowsWhatTheReaderGives_data();
    void rawPhotoShowsWhatTheReaderGives();
    void unreadableFileGivesTheIcon_data();
    void unreadableFileGivesTheIcon();
    void cacheStaysWithinItsBound();
    void qmlPathsOfAnyNameReachTheFile_data();
    void qmlPathsOfAnyNameReachTheFile();

private:
    QString write(const QString& name, const QByteArray& data);
    QImage provided(ThumbnailProvider& provider, const QString& path, int side);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function and each data row. Assigning the new folder deletes the former
// one with its files, so rows can reuse a name.
void TestThumbnails::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns an empty path when the file could not be written.
QString TestThumbnails::write(const QString& name, const QByteArray& data)
{
    const QString path = m_dir->filePath(name);
    return TestFiles::write(path, data) ? path : QString();
}

// Asks as Qt Quick would: the path is percent-encoded into the id, and the answer arrives later
// through the finished signal. A timeout or a missing texture gives a null image, whose size then
// fails the caller's comparison.
QImage TestThumbnails::provided(ThumbnailProvider& provider, const QString& path, int side)
{
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QString::fromUtf8(QUrl::toPercentEncoding(path)), QSize(side, side)));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    // Waiting runs the event loop, which lets a signal from another thread be delivered.
    if (!finished.wait(10000))
        return {};
    // The caller owns both the response and the texture factory made from it, so both are held by
    // smart pointers.
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    return texture ? texture->image() : QImage();
}

void TestThumbnails::pictureFitsTheSide_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("expected");
    // The longer side gets the bound and the other follows the ratio: 64 * 600 / 800 = 48.
    QTest::newRow("landscape, wider side bound") << QSize(800, 600) << 64 << QSize(64, 48);
    QTest::newRow("portrait, taller side bound") << QSize(600, 800) << 64 << QSize(48, 64);
    // A 12-megapixel photo's size, which the reader scales while decoding.
    QTest::newRow("12 MP") << QSize(4000, 3000) << 128 << QSize(128, 96);
    // Pictures are scaled down, never up: 40 by 30 stays so under a bound of 64.
    QTest::newRow("smaller than the side, kept") << QSize(40, 30) << 64 << QSize(40, 30);
    // A side beyond kLargestSide is cut to it. The expected 1536 is three quarters of 2048, so
    // this row has to change if that constant does.
    QTest::newRow("side above the preview's bound") << QSize(4000, 3000) << 100000
                                                    << QSize(ThumbnailMaker::kLargestSide, 1536);
}

void TestThumbnails::pictureFitsTheSide()
{
    QFETCH(QSize, stored);
    QFETCH(int, side);
    QFETCH(QSize, expected);
    const QString path = write(QStringLiteral("DJI_0001.JPG"), TestPhotos::jpeg(stored));
    const QImage image = ThumbnailMaker::make(path, side);
    QCOMPARE(image.size(), expected);
    // Corner 0 is where the red lies in an unturned picture, so scaling has neither turned nor
    // mirrored it.
    QCOMPARE(TestPhotos::redCorner(image), 0);
}

void TestThumbnails::orientationIsFollowed_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<int>("corner");
    QTest::newRow("1, as stored") << 1 << QSize(64, 48) << 0;
    QTest::newRow("3, upside down") << 3 << QSize(64, 48) << 3;
    // A quarter turn makes 800 by 600 into 600 by 800, so the bound falls on the height: 48 by 64.
    // Orientation 8 gives the same size, and the corner alone tells the two apart, as it does 1
    // from 3.
    QTest::newRow("6, turned clockwise") << 6 << QSize(48, 64) << 1;
    QTest::newRow("8, turned anticlockwise") << 8 << QSize(48, 64) << 2;
}

void TestThumbnails::orientationIsFollowed()
{
    QFETCH(int, orientation);
    QFETCH(QSize, expected);
    QFETCH(int, corner);
    const QString path = write(QStringLiteral("DJI_0002.JPG"), TestPhotos::jpeg(QSize(800, 600), orientation));
    const QImage image = ThumbnailMaker::make(path, 64);
    QCOMPARE(image.size(), expected);
    QCOMPARE(TestPhotos::redCorner(image), corner);
}

void TestThumbnails::rawPhotoShowsWhatTheReaderGives_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("expected"); // empty: the photo icon
    // A preview the image reader opens, whatever its format.
    QTest::newRow("preview") << QByteArray("PNG") << QSize(800, 600) << QSize(64, 48);
    // Read whole or not at all: a picture of a format decoded only in full, larger than the
    // bound, is never decoded (a 1-bit bitmap keeps the file small).
    QTest::newRow("too large to decode whole") << QByteArray("PBM") << QSize(4000, 3000) << QSize();
}

void TestThumbnails::rawPhotoShowsWhatTheReaderGives()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, stored);
    QFETCH(QSize, expected);
    QByteArray data;
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(TestPhotos::picture(stored).save(&buffer, format.constData()));
    const QString path = write(QStringLiteral("DJI_0004.DNG"), data);
    const QImage image = ThumbnailMaker::make(path, 64);
    if (expected.isEmpty()) {
        // Compares all pixels with the icon, since a size check could not tell it from a square
        // picture.
        QCOMPARE(image, ThumbnailMaker::icon(ThumbnailMaker::Icon::Photo, 64));
    } else {
        QCOMPARE(image.size(), expected);
        QCOMPARE(TestPhotos::redCorner(image), 0);
    }
}

void TestThumbnails::unreadableFileGivesTheIcon_data()
{
    const QByteArray photo = TestPhotos::jpeg(QSize(800, 600));
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    // Held as an int and cast back in the test, so the enum needs no metatype declaration.
    QTest::addColumn<int>("icon");
    const int photoIcon = int(ThumbnailMaker::Icon::Photo);
    QTest::newRow("empty") << QStringLiteral("A.JPG") << QByteArray() << photoIcon;
    QTest::newRow("no picture at all") << QStringLiteral("B.JPG") << QByteArray(4096, 'x') << photoIcon;
    QTest::newRow("cut short in its header") << QStringLiteral("C.JPG") << photo.left(120) << photoIcon;
    // The header is whole here, so the size can be read and decoding starts; a half-decoded
    // picture must still be dropped for the icon.
    QTest::newRow("cut short in its picture data") << QStringLiteral("D.JPG") << photo.left(photo.size() / 2)
                                                   << photoIcon;
    // No image reader opens a raw photo here; the photo icon stands for it.
    QTest::newRow("raw photo") << QStringLiteral("E.DNG") << QByteArray("II*\0", 4) + QByteArray(2048, '\0')
                               << photoIcon;
    // A video is never handed to an image reader.
    QTest::newRow("video") << QStringLiteral("F.MOV") << photo << int(ThumbnailMaker::Icon::Film);
}

void TestThumbnails::unreadableFileGivesTheIcon()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(int, icon);
    const QString path = write(name, data);
    // Stops on a failed write, so the icon below is known to come from the file's content.
    QVERIFY(!path.isEmpty());
    QCOMPARE(ThumbnailMaker::make(path, 48), ThumbnailMaker::icon(ThumbnailMaker::Icon(icon), 48));
    // A file that is gone, too.
    QVERIFY(QFile::remove(path));
    const QImage gone = ThumbnailMaker::make(path, 48);
    // With the file gone, isVideo can go by the name alone, and the icon still has to match the
    // kind.
    QCOMPARE(gone, ThumbnailMaker::icon(ThumbnailMaker::isVideo(path) ? ThumbnailMaker::Icon::Film
                                                                     : ThumbnailMaker::Icon::Photo, 48));
}

// Larger pictures than the cache holds: it keeps what fits and gives every picture still.
void TestThumbnails::cacheStaysWithinItsBound()
{
    ThumbnailProvider provider;
    const QByteArray photo = TestPhotos::jpeg(QSize(1200, 1200));
    // 1 MiB a picture at 512 pixels square.
    const int count = int(ThumbnailProvider::kCacheBytes / (512 * 512 * 4)) + 8;
    for (int i = 0; i < count; ++i) {
        // The number is padded to four digits, as in DJI_0007.JPG. Different names make each
        // request a new entry.
        const QString path = write(QStringLiteral("DJI_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), photo);
        QCOMPARE(provided(provider, path, 512).size(), QSize(512, 512));
        // Checked after each request, so going over the bound even briefly between requests is
        // noticed.
        QVERIFY2(provider.cachedBytes() <= ThumbnailProvider::kCacheBytes, qPrintable(QString::number(provider.cachedBytes())));
    }
    // Guards against a cache that meets the bound by keeping little or nothing.
    QVERIFY(provider.cachedBytes() > ThumbnailProvider::kCacheBytes / 2);
}

void TestThumbnails::qmlPathsOfAnyNameReachTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("DJI_0003.JPG");
    // An unescaped hash would start the URL's fragment and cut the name short.
    QTest::newRow("space and hash") << QStringLiteral("a b#1.JPG");
    // The name itself contains escapes. Decoding once too often would turn %41 into A and %2F into
    // a slash, and the file would not be found.
    QTest::newRow("percent escape look-alike") << QStringLiteral("IMG%41%2F.JPG");
    // Some decoders read a plus as a space; here it must stay a plus.
    QTest::newRow("plus, ampersand, equals") << QStringLiteral("x+y&z=1;.JPG");
#ifndef Q_OS_WIN
    // No Windows name holds one.
    QTest::newRow("question mark") << QStringLiteral("x?y.JPG");
#endif
    QTest::newRow("not ASCII") << QStringLiteral("写真 é.JPG");
}

// The view builds its source with encodeURIComponent; whatever Qt Quick makes of that URL, the
// provider finds the file (a picture of 4:3, not the square icon).
void TestThumbnails::qmlPathsOfAnyNameReachTheFile()
{
    QFETCH(QString, name);
    const QString path = write(name, TestPhotos::jpeg(QSize(800, 600)));
    QVERIFY(!path.isEmpty());
    QQmlEngine engine;
    // The engine takes ownership of the provider, so it is not deleted here. The id must equal the
    // host part of the image URL in the QML below.
    engine.addImageProvider(QLatin1String(ThumbnailProvider::kProviderId), new ThumbnailProvider);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Image { property string path; asynchronous: true; sourceSize: Qt.size(64, 64);"
                      " source: path === '' ? '' : 'image://thumbnails/' + encodeURIComponent(path) }",
                      QUrl());
    // Passing path at creation means the source binding has it from the start. The returned object
    // belongs to the caller, and being declared after the engine it is destroyed first.
    std::unique_ptr<QObject> image(component.createWithInitialProperties({ { QStringLiteral("path"), path } }));
    QVERIFY2(image, qPrintable(component.errorString()));
    // Loading is asynchronous, so the status is polled while events run.
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(image->property("implicitWidth").toReal(), 64.0);
    // Status alone would not do, since an icon loads as Ready too; 64 by 48 shows that the photo
    // itself arrived.
    QCOMPARE(image->property("implicitHeight").toReal(), 48.0);
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
