#include "e2emain.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testhome.h"
#include "testphotos.h"
#include "uidriver.h"

#include "frame/filedialogs.h"
#include "keymanager.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

// The decrypted photos pictured in their result rows, drawn in a real window: a thumbnail in
// every decrypted photo's row in place of its placeholder, a photo the camera took turned
// shown upright, a video's film icon, and the larger preview opened from a row by keyboard and
// mouse.
class TestThumbnailRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyDecryptedRowShowsItsPicture();
    void enterOpensThePreviewAndEscapeClosesIt();
    void clickOpensThePreviewAndCloseClosesIt();
    void failedRowKeepsItsReasonAndHasNoPicture();
    void cleanupTestCase();

private:
    // The window's pixels of item, as drawn now.
    QImage shown(QQuickItem* item);
    QQuickItem* rowShown(int index);
    bool openPreviewOfRowWithEnter(int index);

    QTemporaryDir m_media;
    QTemporaryDir m_out;
    QStringList m_files;
    QQuickItem* m_list = nullptr;
    QObject* m_dialog = nullptr;
};

namespace {
const QString kPair = QStringLiteral("photos");
const QString kPassword = QStringLiteral("password1");
constexpr int kCount = 50;
// Row 7 holds the photo taken turned, row 20 a video, row 33 a file for another pair.
constexpr int kTurned = 7;
constexpr int kVideo = 20;
constexpr int kOtherPair = 33;
const QColor kPlaceholder(0xdf, 0xe5, 0xec);
constexpr int kImageReady = 1;

// The share of pixels that are not the placeholder's colour.
double unlikePlaceholder(const QImage& image)
{
    int differ = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - kPlaceholder.red()) + qAbs(c.green() - kPlaceholder.green())
                    + qAbs(c.blue() - kPlaceholder.blue()) > 30)
                ++differ;
        }
    }
    return image.isNull() ? 0 : double(differ) / double(image.width() * image.height());
}
} // namespace

void TestThumbnailRows::initTestCase()
{
    QVERIFY(m_media.isValid() && m_out.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(kPair, kPassword), 1UL);
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("other"), kPassword), 1UL);
    }
    QVERIFY(UiDriver::start());
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    const Crypto::PrivateKey key = UiDriver::openStoredKey(*keys, kPair, kPassword);
    const Crypto::PrivateKey other = UiDriver::openStoredKey(*keys, QStringLiteral("other"), kPassword);
    QVERIFY(key && other);
    // Photos of the camera's size in miniature, each long enough to be encrypted whole.
    const qsizetype minimum = TestEncryptor::kHeadSize + 1024;
    const QByteArray photo = TestPhotos::jpeg(QSize(640, 480), 0, minimum);
    const QByteArray turned = TestPhotos::jpeg(QSize(640, 480), 6, minimum);
    for (int i = 0; i < kCount; ++i) {
        const QString suffix = i == kVideo ? QStringLiteral("MO_") : QStringLiteral("JP_");
        m_files << m_media.filePath(QStringLiteral("DJI_%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(suffix));
        const QByteArray plain = i == kTurned ? turned
                               : i == kVideo  ? TestEncryptor::pseudoRandomBytes(minimum, 7)
                                              : photo;
        QVERIFY(TestEncryptor::encryptToFile(m_files.last(), plain,
                                             TestEncryptor::forKeys({ i == kOtherPair ? other.get() : key.get() },
                                                                    quint32(i + 1))));
    }
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_files; });
    m_dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(m_dialog);
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton"))));
    QTRY_COMPARE(UiDriver::item(QStringLiteral("selectPrivateKey"))->property("currentText").toString(), kPair);
    QVERIFY(UiDriver::startDecryption(kPassword, m_out.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!UiDriver::openMessages().isEmpty(), 60000);
    QObject* message = UiDriver::openMessages().constLast();
    QCOMPARE(message->property("detail").toString(), QStringLiteral("%1 decrypted, 1 failed").arg(kCount - 1));
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));
    m_list = UiDriver::item(QStringLiteral("resultDisplayArea"));
    QVERIFY(m_list);
}

void TestThumbnailRows::cleanupTestCase()
{
    FileDialogs::setOpenFilesHandler({});
}

QImage TestThumbnailRows::shown(QQuickItem* item)
{
    const QImage window = UiDriver::window()->grabWindow();
    const qreal ratio = UiDriver::window()->devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return window.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
}

QQuickItem* TestThumbnailRows::rowShown(int index)
{
    // ListView.Contain: scrolled as little as brings the row into view.
    if (!QMetaObject::invokeMethod(m_list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4)))
        return nullptr;
    // A row the list made beyond its edge does not count: the list clips it, and a click there
    // still reaches it.
    // (Within the layout's rounding to whole pixels.)
    const QRectF viewport = m_list->mapRectToScene(QRectF(0, 0, m_list->width(), m_list->height())).adjusted(0, -1, 0, 1);
    QQuickItem* row = nullptr;
    const bool inView = QTest::qWaitFor([&] {
        row = UiDriver::item(QStringLiteral("resultRow_%1").arg(index));
        return row && viewport.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())));
    });
    if (!inView)
        qWarning("row %d at %g+%g, the list from %g to %g", index,
                 row ? row->mapToScene(QPointF()).y() : -1.0, row ? row->height() : -1.0, viewport.top(), viewport.bottom());
    return inView ? row : nullptr;
}

void TestThumbnailRows::everyDecryptedRowShowsItsPicture()
{
    for (int i = 0; i < kCount; ++i) {
        QQuickItem* row = rowShown(i);
        QVERIFY2(row, qPrintable(QString::number(i)));
        if (i == kOtherPair)
            continue;
        QQuickItem* thumbnail = UiDriver::item(QStringLiteral("fileThumbnail"), row);
        QVERIFY2(thumbnail && UiDriver::isShown(thumbnail), qPrintable(QString::number(i)));
        QTRY_COMPARE(thumbnail->property("status").toInt(), kImageReady);
        // The picture as painted: fitted into its frame, centred.
        const qreal width = thumbnail->property("paintedWidth").toReal();
        const qreal height = thumbnail->property("paintedHeight").toReal();
        QVERIFY(width > 4 && height > 4);
        QImage picture;
        QTRY_VERIFY((picture = shown(thumbnail).copy(QRectF((thumbnail->width() - width) / 2,
                                                            (thumbnail->height() - height) / 2, width, height)
                                                         .toAlignedRect()),
                     unlikePlaceholder(picture) > 0.5));
        if (i == kVideo)
            continue;
        // Upright: the photo taken turned is taller than wide, its red corner top right.
        QCOMPARE(height > width, i == kTurned);
        QCOMPARE(TestPhotos::redCorner(picture), i == kTurned ? 1 : 0);
    }
}

bool TestThumbnailRows::openPreviewOfRowWithEnter(int index)
{
    if (!rowShown(index))
        return false;
    m_list->setProperty("currentIndex", index);
    m_list->forceActiveFocus(Qt::TabFocusReason);
    UiDriver::pressKey(Qt::Key_Return);
    return UiDriver::waitOpen(m_dialog);
}

void TestThumbnailRows::enterOpensThePreviewAndEscapeClosesIt()
{
    QVERIFY(openPreviewOfRowWithEnter(kTurned));
    QQuickItem* frame = UiDriver::popupItem(m_dialog);
    QCOMPARE(UiDriver::item(QStringLiteral("dialogTitle"), frame)->property("text").toString(),
             QStringLiteral("DJI_0007.JP_"));
    QQuickItem* preview = UiDriver::item(QStringLiteral("previewImage"), frame);
    QVERIFY(preview);
    QTRY_COMPARE(preview->property("status").toInt(), kImageReady);
    // Larger than the row's picture, upright.
    const qreal width = preview->property("paintedWidth").toReal();
    const qreal height = preview->property("paintedHeight").toReal();
    QVERIFY2(height >= 200 && height > width, qPrintable(QStringLiteral("%1x%2").arg(width).arg(height)));
    QImage picture;
    QTRY_VERIFY((picture = shown(preview).copy(
                     QRectF((preview->width() - width) / 2, (preview->height() - height) / 2, width, height).toAlignedRect()),
                 TestPhotos::redCorner(picture) == 1));

    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!UiDriver::popupOpen(m_dialog));
    // Back on the row it was opened from, its ring shown.
    QTRY_VERIFY(m_list->hasActiveFocus());
    QCOMPARE(m_list->property("currentIndex").toInt(), kTurned);
    QVERIFY(rowShown(kTurned)->property("keyboardCurrent").toBool());
}

void TestThumbnailRows::clickOpensThePreviewAndCloseClosesIt()
{
    QQuickItem* row = rowShown(3);
    QVERIFY(row);
    QVERIFY(UiDriver::click(row));
    QVERIFY(UiDriver::waitOpen(m_dialog));
    QQuickItem* frame = UiDriver::popupItem(m_dialog);
    QCOMPARE(UiDriver::item(QStringLiteral("dialogTitle"), frame)->property("text").toString(),
             QStringLiteral("DJI_0003.JP_"));
    QQuickItem* preview = UiDriver::item(QStringLiteral("previewImage"), frame);
    QVERIFY(preview);
    QTRY_COMPARE(preview->property("status").toInt(), kImageReady);
    QVERIFY(preview->property("paintedWidth").toReal() > preview->property("paintedHeight").toReal());
    // The whole dialog in the window, however small it is.
    QQuickItem* close = UiDriver::button(QStringLiteral("Close"), frame);
    QVERIFY(close);
    const QRectF closeArea = close->mapRectToScene(QRectF(0, 0, close->width(), close->height()));
    QVERIFY2(UiDriver::window()->contentItem()->boundingRect().contains(closeArea),
             qPrintable(QStringLiteral("Close at %1, %2").arg(closeArea.x()).arg(closeArea.y())));
    QVERIFY(UiDriver::click(close));
    QTRY_VERIFY(!UiDriver::popupOpen(m_dialog));
}

void TestThumbnailRows::failedRowKeepsItsReasonAndHasNoPicture()
{
    QQuickItem* row = rowShown(kOtherPair);
    QVERIFY(row);
    QVERIFY(!UiDriver::isShown(UiDriver::items(QStringLiteral("fileThumbnailFrame"), row).value(0)));
    // As high as before: only a pictured row is taller.
    QVERIFY(row->height() < rowShown(kOtherPair + 1)->height());
    // Enter tells why, as before; no preview opens.
    m_list->setProperty("currentIndex", kOtherPair);
    m_list->forceActiveFocus(Qt::TabFocusReason);
    UiDriver::pressKey(Qt::Key_Return);
    const QString reason = rowShown(kOtherPair)->property("reason").toString();
    QVERIFY(!reason.isEmpty());
    QTRY_VERIFY(UiDriver::openMessageTexts().contains(reason));
    QVERIFY(!UiDriver::popupOpen(m_dialog));
    QVERIFY(UiDriver::acknowledgeMessage(reason));
}

VAULTRIX_E2E_MAIN(TestThumbnailRows)
#include "tst_e2e_thumbnails.moc"
