#include "cardmount.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testkeys.h"

#include "cardwatcher.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Cards mounted while the watcher watches: offered with the count of encrypted media in their
// DCIM folder and the volume's name, gone once unmounted; volumes there before, and volumes
// without encrypted media under DCIM, never offered.
class TestCardWatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cardMountedWhileWatchingIsOfferedUntilUnmounted();
    void volumeWithoutEncryptedMediaIsNotOffered_data();
    void volumeWithoutEncryptedMediaIsNotOffered();
    void cardMountedBeforeWatchingIsNotOffered();
    void takenOfferIsGone();

private:
    // Makes the files (relative paths) in the card, encrypted when their names are media names.
    static bool fill(const CardMount& card, const QStringList& files);
    // The offer of the card mounted at folder; empty when there is none. Other tests' cards may
    // be mounted meanwhile, so the offer is told by its folder.
    static QVariantMap offerOf(const CardWatcher& watcher, const QString& folder);
    static bool startWatching(CardWatcher& watcher);

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestCardWatcher::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
}

bool TestCardWatcher::fill(const CardMount& card, const QStringList& files)
{
    const QDir dir(card.content());
    quint32 seed = 1;
    for (const QString& file : files) {
        if (!dir.mkpath(QFileInfo(file).path()))
            return false;
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, seed++);
        const bool media = file.endsWith(QLatin1String("_"));
        if (!(media ? TestEncryptor::encryptToFile(dir.filePath(file), plain, TestEncryptor::forKeys({ TestKeys::key(0) }))
                    : TestFiles::write(dir.filePath(file), plain)))
            return false;
    }
    return true;
}

QVariantMap TestCardWatcher::offerOf(const CardWatcher& watcher, const QString& folder)
{
    const QString dcim = QDir(folder).filePath(QStringLiteral("DCIM"));
    for (const QVariant& offer : watcher.offers()) {
        if (offer.toMap().value(QStringLiteral("folder")).toString() == dcim)
            return offer.toMap();
    }
    return {};
}

bool TestCardWatcher::startWatching(CardWatcher& watcher)
{
    QSignalSpy scanned(&watcher, &CardWatcher::scanned);
    watcher.setActive(true);
    return scanned.wait(10000);
}

void TestCardWatcher::cardMountedWhileWatchingIsOfferedUntilUnmounted()
{
    const QString folder = m_root->filePath(QStringLiteral("DRONECARD"));
    CardMount card(m_root->filePath(QStringLiteral("staging")), folder);
    if (!card.ready())
        QSKIP(qPrintable(card.why()));
    // Three media in two camera folders; a plain photo, a hidden copy and media outside DCIM
    // do not count.
    QVERIFY(fill(card, { "DCIM/100MEDIA/IMG_0001.JP_", "DCIM/100MEDIA/IMG_0002.DN_", "DCIM/101MEDIA/VID_0003.MO_",
                         "DCIM/100MEDIA/IMG_0004.JPG", "DCIM/.trash/IMG_0005.JP_", "MISC/IMG_0006.JP_" }));
    CardWatcher watcher;
    QVERIFY(startWatching(watcher));
    QVERIFY(offerOf(watcher, folder).isEmpty());

    QSignalSpy offersChanged(&watcher, &CardWatcher::offersChanged);
    QVERIFY(card.mount());
    QTRY_VERIFY_WITH_TIMEOUT(!offerOf(watcher, folder).isEmpty(), 10000);
    const QVariantMap offer = offerOf(watcher, folder);
    QCOMPARE(offer.value(QStringLiteral("count")).toInt(), 3);
    QCOMPARE(offer.value(QStringLiteral("name")).toString(), QStringLiteral("DRONECARD"));
    QVERIFY(offersChanged.count() >= 1);

    QVERIFY(card.unmount());
    QTRY_VERIFY_WITH_TIMEOUT(offerOf(watcher, folder).isEmpty(), 10000);
}

void TestCardWatcher::volumeWithoutEncryptedMediaIsNotOffered_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("no DCIM folder") << QStringList{ "100MEDIA/IMG_0001.JP_" };
    QTest::newRow("DCIM of plain photos") << QStringList{ "DCIM/100MEDIA/IMG_0001.JPG", "DCIM/100MEDIA/IMG_0002.DNG" };
    QTest::newRow("DCIM of hidden media") << QStringList{ "DCIM/.cache/IMG_0001.JP_" };
}

void TestCardWatcher::volumeWithoutEncryptedMediaIsNotOffered()
{
    QFETCH(QStringList, files);
    const QString folder = m_root->filePath(QStringLiteral("PLAIN"));
    CardMount card(m_root->filePath(QStringLiteral("staging")), folder);
    if (!card.ready())
        QSKIP(qPrintable(card.why()));
    QVERIFY(fill(card, files));
    CardWatcher watcher;
    QVERIFY(startWatching(watcher));
    QSignalSpy scanned(&watcher, &CardWatcher::scanned);
    QVERIFY(card.mount());
    // The look that follows the mount has seen the card.
    QVERIFY(scanned.wait(10000));
    QTest::qWait(200);
    QVERIFY(offerOf(watcher, folder).isEmpty());
}

void TestCardWatcher::cardMountedBeforeWatchingIsNotOffered()
{
    const QString folder = m_root->filePath(QStringLiteral("EARLIER"));
    CardMount card(m_root->filePath(QStringLiteral("staging")), folder);
    if (!card.ready())
        QSKIP(qPrintable(card.why()));
    QVERIFY(fill(card, { "DCIM/100MEDIA/IMG_0001.JP_" }));
    QVERIFY(card.mount());
    CardWatcher watcher;
    QVERIFY(startWatching(watcher));
    QVERIFY(offerOf(watcher, folder).isEmpty());
    // Watching again takes what is mounted then as there before.
    watcher.setActive(false);
    QVERIFY(startWatching(watcher));
    QVERIFY(offerOf(watcher, folder).isEmpty());
}

void TestCardWatcher::takenOfferIsGone()
{
    const QString folder = m_root->filePath(QStringLiteral("TAKEN"));
    CardMount card(m_root->filePath(QStringLiteral("staging")), folder);
    if (!card.ready())
        QSKIP(qPrintable(card.why()));
    QVERIFY(fill(card, { "DCIM/100MEDIA/IMG_0001.JP_", "DCIM/100MEDIA/IMG_0002.JP_" }));
    CardWatcher watcher;
    QVERIFY(startWatching(watcher));
    QVERIFY(card.mount());
    QTRY_VERIFY_WITH_TIMEOUT(!offerOf(watcher, folder).isEmpty(), 10000);
    watcher.take(offerOf(watcher, folder).value(QStringLiteral("folder")).toString());
    QVERIFY(offerOf(watcher, folder).isEmpty());
    // A later change of the mounts does not bring it back while the card stays.
    QSignalSpy scanned(&watcher, &CardWatcher::scanned);
    {
        CardMount other(m_root->filePath(QStringLiteral("staging2")), m_root->filePath(QStringLiteral("OTHER")));
        QVERIFY(other.mount());
        QVERIFY(scanned.wait(10000));
    }
    QVERIFY(offerOf(watcher, folder).isEmpty());
}

int main(int argc, char** argv)
{
    keepMountsToThisProcess();
    QCoreApplication app(argc, argv);
    TestCardWatcher test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cardwatcher.moc"
