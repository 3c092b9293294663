// Takes the pictures of the views for the documentation: starts the program's interface in a
// real window, walks it through the views as a user would and saves each view as a PNG.
// Usage: vaultrix_screenshots <output folder> <file name suffix>
// The language is whatever the settings store holds when it starts.

#include "e2emain.h"
#include "testencryptor.h"
#include "testphotos.h"
#include "uidriver.h"

#include "filedecryptor.h"
#include "frame/desktopservices.h"
#include "keymanager.h"
#include "media/mediafile.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Both are set in main() before run() starts and read by shoot() for each picture's path.
QString g_outputFolder;
QString g_suffix;

// Returns false whatever the message, so a caller can report and give up in one statement, as in
// "return fail(...)" or "condition || fail(...)".
bool fail(const char* what)
{
    std::fprintf(stderr, "screenshots: %s\n", what);
    return false;
}

// Saves what the window shows right now, so callers bring the view into its state first. The
// suffix is joined on without a separator: "keys-list" with the suffix "_en" becomes
// keys-list_en.png in the output folder.
bool shoot(const QString& name)
{
    QTest::qWait(700); // past the password fields' 500 ms glimpse of the last character
    const QImage image = UiDriver::window()->grabWindow();
    const QString path = QDir(g_outputFolder).filePath(name + g_suffix + QStringLiteral(".png"));
    // The folder is not created here, so a missing one ends the run at the first picture, when
    // save() returns false.
    if (image.isNull() || !image.save(path))
        return fail("could not grab or save the window");
    // Paths of saved pictures go to stdout and failures to stderr, so the two can be told apart.
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A landscape to photograph: sky, sun and hills, their colours from hue.
QImage landscape(const QSize& size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(210, 120, 230));
    sky.setColorAt(1, QColor::fromHsv(200, 40, 250));
    // A new QImage holds uninitialised pixels; filling the whole rectangle gives each of them a
    // defined colour before the rest is drawn on top.
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 120));
    painter.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.25), size.height() * 0.1, size.height() * 0.1);
    // Back to front, each hill further right, lower and darker (values 200, 160, 120). The centres
    // lie below the bottom edge, so only the caps show: at 640x480 the first is centred at (128,
    // 504) with a vertical radius of 240, its top at 264, and the third has its top at about 389.
    for (int hill = 0; hill < 3; ++hill) {
        // The remainder keeps the hue within the 0 to 359 that fromHsv() accepts.
        painter.setBrush(QColor::fromHsv((hue + 25 * hill) % 360, 140, 200 - 40 * hill));
        painter.drawEllipse(QPointF(size.width() * (0.2 + 0.35 * hill), size.height() * (1.05 + 0.05 * hill)),
                            size.width() * 0.45, size.height() * (0.5 - 0.08 * hill));
    }
    return image;
}

// Photos of a survey flight for the thumbnails' pictures: the fourth taken with the camera
// turned (EXIF orientation 6, shown upright), a video among them.
bool writeSurveyPhotos(const QDir& card, EVP_PKEY* key)
{
    // The index decides the kind of file: 3 is the turned photo DJI_0204.JP_, 5 the video
    // DJI_0206.MO_, the rest upright photos. shootThumbnails() relies on 3 as the row it selects.
    for (int i = 0; i < 7; ++i) {
        const bool video = i == 5;
        const QString name = QStringLiteral("DCIM/102MEDIA/DJI_%1.%2").arg(201 + i, 4, 10, QLatin1Char('0'))
                                 .arg(video ? QStringLiteral("MO_") : QStringLiteral("JP_"));
        // The turned photo is rotated a quarter turn anticlockwise before encoding, giving 480x640
        // pixels. Orientation 6 asks the viewer for a quarter turn clockwise, which brings it back
        // to an upright 640x480. The video is only pseudo-random bytes, with no picture in it.
        const QByteArray plain = video ? TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 4096, 9)
                                       : i == 3 ? TestPhotos::encode(landscape(QSize(640, 480), 40 * i).transformed(
                                                                         QTransform().rotate(-90)),
                                                                     6, TestEncryptor::kHeadSize + 1024)
                                                : TestPhotos::encode(landscape(QSize(640, 480), 40 * i), 0,
                                                                     TestEncryptor::kHeadSize + 1024);
        if (!TestEncryptor::encryptToFile(card.filePath(name), plain, TestEncryptor::forKeys({ key })))
            return false;
    }
    return true;
}

// A run of the survey photos, their rows pictured, then one of them in the preview.
bool shootThumbnails(const QDir& card, const QString& password, const QString& out)
{
    {
        // The braces end the drag object's life before the run is started.
        UiDriver::FileDrag drag({ QUrl::fromLocalFile(card.filePath(QStringLiteral("DCIM/102MEDIA"))) });
        if (!drag.enter(UiDriver::item(QStringLiteral("resultDisplay"))) || !drag.drop())
            return fail("the survey folder was not taken");
    }
    if (!UiDriver::startDecryption(password, out))
        return fail("the survey run did not start");
    // A message opening is the sign that the run is over; it also has to be there before
    // constLast() below may take its text.
    if (!QTest::qWaitFor([&] { return !UiDriver::openMessages().isEmpty(); }, 60000))
        return fail("the survey run did not end");
    UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constLast());
    QQuickItem* list = UiDriver::item(QStringLiteral("resultDisplayArea"));
    // True once each shown thumbnail has status 1, Image.Ready in Qt Quick. The check for an empty
    // list is needed because all_of() is true for no elements, which would end the wait before the
    // rows have their pictures. Thumbnails not shown are skipped, as they may never load.
    const auto allPictured = [&] {
        const QList<QQuickItem*> pictures = UiDriver::items(QStringLiteral("fileThumbnail"), list);
        return !pictures.isEmpty() && std::all_of(pictures.begin(), pictures.end(), [](QQuickItem* picture) {
            return !UiDriver::isShown(picture) || picture->property("status").toInt() == 1;
        });
    };
    // The list is tested first, so the wait never searches below a null item.
    if (!list || !QTest::qWaitFor(allPictured, 10000))
        return fail("the thumbnails did not show");
    // The keyboard on the photo taken turned.
    list->setProperty("currentIndex", 3);
    // The Tab reason marks the focus as coming from the keyboard. The Return key sent further down
    // also depends on the list having the focus.
    list->forceActiveFocus(Qt::TabFocusReason);
    // With the video's row below it.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 3), Q_ARG(int, 0 /* ListView.Beginning */));
    // Scrolling can create rows that were not there during the first wait, so their pictures have
    // to be waited for too.
    if (!QTest::qWaitFor(allPictured, 10000))
        return fail("the thumbnails did not show");
    if (!shoot(QStringLiteral("decrypt-thumbnails")))
        return false;
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    UiDriver::pressKey(Qt::Key_Return);
    if (!UiDriver::waitOpen(dialog))
        return fail("the preview did not open");
    // Looked up inside the opened dialog, hence only after waitOpen().
    QQuickItem* preview = UiDriver::item(QStringLiteral("previewImage"), UiDriver::popupItem(dialog));
    if (!preview || !QTest::qWaitFor([&] { return preview->property("status").toInt() == 1; }, 10000))
        return fail("the preview did not show its picture");
    if (!shoot(QStringLiteral("decrypt-preview")))
        return false;
    UiDriver::pressKey(Qt::Key_Escape);
    return QTest::qWaitFor([&] { return !UiDriver::popupOpen(dialog); }) || fail("the preview did not close");
}

// With pictureFirst, the dialog is photographed on the way to the new pair; otherwise an empty
// function is handed on and no picture is taken.
bool generatePair(const QString& name, const QString& password, bool pictureFirst)
{
    // A confirmation that does not match yet, so the picture shows the live feedback.
    const auto picture = [&] {
        // Only the first four characters go into the confirmation field, "came" for "camera2024",
        // so it differs from the password at the time of the picture.
        QQuickItem* frame = UiDriver::popupItem(UiDriver::object(QStringLiteral("mainWindowSettingsDialog")));
        return UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordCheckTextField"), frame), password.left(4))
            && shoot(QStringLiteral("keygen-dialog"));
    };
    if (!UiDriver::generatePair(name, password, pictureFirst ? std::function<bool()>(picture) : std::function<bool()>()))
        return fail("could not generate a pair through the dialog");
    return true;
}

// Each step builds on the state the previous one left in the window, so the order matters: the
// empty key list is taken before a pair exists, and the runs need the stored pair. The first
// failure ends the walk; pictures saved by then stay.
bool run()
{
    if (!UiDriver::start())
        return fail("the interface did not start");
    if (!shoot(QStringLiteral("keys-empty")))
        return false;

    const QString password = QStringLiteral("camera2024");
    if (!generatePair(QStringLiteral("survey_north"), password, true)
        || !generatePair(QStringLiteral("inspection_bridge_2024_spring_team"), password, false))
        return false;
    if (!shoot(QStringLiteral("keys-list")))
        return false;

    // A card for the first pair, one of its files for a key that is not stored.
    auto* keyManager = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    // The casts give null both for an object that is not found and for one of another type, so a
    // single check covers both.
    auto* decryptor = qobject_cast<FileDecryptor*>(UiDriver::object(QStringLiteral("fileDecryptor")));
    if (!keyManager || !decryptor)
        return fail("no key manager or decryptor");
    // Has to live as long as files are being encrypted, since the recipes below are given its raw
    // pointer.
    auto key = UiDriver::openStoredKey(*keyManager, QStringLiteral("survey_north"), password);
    if (!key)
        return fail("the stored key does not open");
    // Both folders are deleted with their contents when run() returns, on the failure paths as
    // well.
    QTemporaryDir media;
    QTemporaryDir out;
    const QDir card(media.filePath(QStringLiteral("card")));
    const QStringList names = { QStringLiteral("IMG_0001.JP_"), QStringLiteral("IMG_0002.DN_"),
                                QStringLiteral("IMG_0003.MO_"), QStringLiteral("IMG_0004.JP_") };
    // The folders come first in the condition because writeSurveyPhotos() writes into
    // DCIM/102MEDIA.
    if (!card.mkpath(QStringLiteral("DCIM/100MEDIA")) || !card.mkpath(QStringLiteral("DCIM/101MEDIA"))
        || !card.mkpath(QStringLiteral("DCIM/102MEDIA")) || !writeSurveyPhotos(card, key.get()))
        return fail("could not make the card");
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 4096, quint32(i + 1));
        // The third file, IMG_0003.MO_, gets no stored key as its recipient. It is the one that
        // fails, and its zero-based index is the 2 in resultRow_2 below.
        TestEncryptor::Recipe recipe = TestEncryptor::forKeys({ i == 2 ? nullptr : key.get() });
        if (!TestEncryptor::encryptToFile(card.filePath(QStringLiteral("DCIM/100MEDIA/") + names.at(i)), plain, recipe))
            return fail("could not write a camera file");
    }
    // A second folder of the card, for a long run.
    constexpr int kLongRun = 30;
    for (int i = 0; i < kLongRun; ++i) {
        // Padded to four digits, the names run from IMG_0101.JP_ to IMG_0130.JP_; the holding
        // procedure below depends on that fixed width.
        const QString path = card.filePath(QStringLiteral("DCIM/101MEDIA/IMG_%1.JP_").arg(101 + i, 4, 10, QLatin1Char('0')));
        if (!TestEncryptor::encryptToFile(path, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, quint32(i)),
                                          TestEncryptor::forKeys({ key.get() })))
            return fail("could not write a camera file");
    }
    // The file manager is not part of the picture.
    DesktopServices::setOpenUrlHandler([](const QUrl&) { return true; });

    if (!UiDriver::click(UiDriver::item(QStringLiteral("decryptWindowMenuButton"))))
        return fail("no decrypt entry");
    {
        UiDriver::FileDrag drag({ QUrl::fromLocalFile(card.filePath(QStringLiteral("DCIM/100MEDIA"))) });
        if (!drag.enter(UiDriver::item(QStringLiteral("resultDisplay"))))
            return fail("the view takes no drop");
        // Taken between enter() and drop(), while the files still hover over the view.
        if (!shoot(QStringLiteral("decrypt-drop")))
            return false;
        if (!drag.drop())
            return fail("the drop was refused");
    }
    if (!UiDriver::startDecryption(password, out.path()))
        return fail("the run did not start");
    if (!QTest::qWaitFor([&] { return !UiDriver::openMessages().isEmpty(); }, 60000))
        return fail("the run did not end");
    // The end message is still open here; acknowledging it comes after the picture.
    if (!shoot(QStringLiteral("decrypt-end")))
        return false;
    UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constLast());

    // The mouse on the failed file's row.
    QQuickItem* failedRow = UiDriver::item(QStringLiteral("resultRow_2"));
    if (!failedRow)
        return fail("no row for the failed file");
    // Mouse events take window coordinates, so the point inside the row is mapped to the scene
    // first.
    QTest::mouseMove(UiDriver::window(),
                     failedRow->mapToScene(QPointF(failedRow->width() / 3, failedRow->height() / 2)).toPoint());
    QObject* tip = failedRow->findChild<QObject*>(QStringLiteral("resultReasonTip"));
    if (!tip || !QTest::qWaitFor([&] { return tip->property("opened").toBool(); }))
        return fail("the reason did not show");
    if (!shoot(QStringLiteral("decrypt-results")))
        return false;
    // Moves the pointer off the row, so that its tip does not stay open into the next pictures.
    QTest::mouseMove(UiDriver::window(), QPoint(1, 1));

    // A long run, caught a sixth of the way: the first files go through, the rest wait.
    const auto go = std::make_shared<QSemaphore>();
    // 30 / 6 is 5, so this is IMG_0106.JP_: the five files 0101 to 0105 go through and 25 are
    // held.
    const QString firstToWait = QStringLiteral("IMG_%1.JP_").arg(101 + kLongRun / 6, 4, 10, QLatin1Char('0'));
    decryptor->setFileProcedure([go, firstToWait](const QString& input, const QString& output, EVP_PKEY* key,
                                                  const QByteArray& id) {
        // Comparing text works like comparing numbers here because the names have the same length
        // and leading zeros.
        if (QFileInfo(input).fileName() >= firstToWait)
            go->acquire();
        return Media::decryptFileTo(input, output, key, id);
    });
    // Whatever goes wrong, no file waits for ever.
    const auto release = qScopeGuard([go] { go->release(kLongRun); });
    {
        UiDriver::FileDrag drag({ QUrl::fromLocalFile(card.filePath(QStringLiteral("DCIM/101MEDIA"))) });
        if (!drag.enter(UiDriver::item(QStringLiteral("resultDisplay"))) || !drag.drop())
            return fail("the second folder was not taken");
    }
    if (!UiDriver::startDecryption(password, out.path()))
        return fail("the long run did not start");
    QObject* progress = UiDriver::object(QStringLiteral("progressBar"));
    // The held files keep the run from finishing, so once the bar has moved there is time to
    // photograph it under way.
    if (!QTest::qWaitFor([&] { return progress->property("value").toDouble() > 0.1; }, 60000))
        return fail("the long run did not get going");
    if (!shoot(QStringLiteral("decrypt-running")))
        return false;
    // Cancel has to come before the permits are released, or the held files would go on and the
    // rest of the run with them.
    if (!UiDriver::click(UiDriver::item(QStringLiteral("cancelButton"))))
        return fail("no Cancel button");
    QTest::mouseMove(UiDriver::window(), QPoint(1, 1));
    // While the files under way finish.
    if (!shoot(QStringLiteral("decrypt-cancelling")))
        return false;
    // One permit per file of the run, more than the 25 that can be waiting.
    go->release(kLongRun);
    if (!QTest::qWaitFor([&] { return !UiDriver::openMessages().isEmpty(); }, 60000))
        return fail("the cancelled run did not end");
    // Only after the run has ended, and before the survey run starts, is the holding procedure
    // taken off.
    decryptor->setFileProcedure({});
    UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constLast());
    // Where the files not started begin, one decrypted file above them.
    QQuickItem* list = UiDriver::item(QStringLiteral("resultDisplayArea"));
    const QVariantList codes = list->property("decryptionMessageList").toList();
    // The codes are in row order, so the index is also the row number. Without such a file it is
    // -1: the scroll position is then clamped to 0, and the search for resultRow_-1 ends in the
    // failure below.
    const int firstNotStarted = int(codes.indexOf(int(FileDecryptor::ResultCode::notStarted)));
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, std::max(firstNotStarted - 1, 0)),
                              Q_ARG(int, 0 /* ListView.Beginning */));
    // The mouse on the first of them.
    QQuickItem* notStartedRow = nullptr;
    // A ListView creates its rows on demand, so the row may not exist until the scrolling has
    // taken effect. The assignment inside the condition keeps the item for use afterwards.
    if (!QTest::qWaitFor([&] {
            return (notStartedRow = UiDriver::item(QStringLiteral("resultRow_%1").arg(firstNotStarted)));
        }))
        return fail("no row for a file not started");
    QTest::mouseMove(UiDriver::window(),
                     notStartedRow->mapToScene(QPointF(notStartedRow->width() / 3, notStartedRow->height() / 2)).toPoint());
    tip = notStartedRow->findChild<QObject*>(QStringLiteral("resultReasonTip"));
    if (!tip || !QTest::qWaitFor([&] { return tip->property("opened").toBool(); }))
        return fail("the reason did not show");
    if (!shoot(QStringLiteral("decrypt-cancelled")))
        return false;
    QTest::mouseMove(UiDriver::window(), QPoint(1, 1));

    QTemporaryDir surveyOut;
    if (!shootThumbnails(card, password, surveyOut.path()))
        return false;

    if (!UiDriver::click(UiDriver::item(QStringLiteral("settingsWindowMenuButton"))))
        return fail("no settings entry");
    return shoot(QStringLiteral("settings"));
}

} // namespace

// Exits with 2 for wrong usage, 1 when a step fails or the interface's QML warned, and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <file name suffix>\n", argv[0]);
        return 2;
    }
    // Read before the application object is made, since that may remove arguments from argv and
    // shift the rest.
    g_outputFolder = QString::fromLocal8Bit(argv[1]);
    g_suffix = QString::fromLocal8Bit(argv[2]);
    return runUnderApplication(argc, argv, [] { return run() ? 0 : 1; });
}
