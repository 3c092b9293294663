#include "cardmount.h"
#include "e2emain.h"
#include "testencryptor.h"
#include "testhome.h"
#include "uidriver.h"

#include "cardwatcher.h"
#include "keymanager.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

// A card inserted while the decrypt view is open, in the real window: the view offers it with
// the volume's name and its count of encrypted files, pressing the offer chooses its files as
// "Select folder" would, and nothing is decrypted until the user asks; unmounting a card takes
// its offer away.
class TestCardOffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void insertedCardIsOfferedAndPressingItChoosesItsFiles();
    void unmountedCardLosesItsOffer();

private:
    // A card of count photos for the stored pair, mounted at folder.
    bool makeCard(CardMount& card, int count);
    // The shown offer of a card, told by its text; null when none shows.
    static QQuickItem* offerButton(const QString& text);

    QTemporaryDir m_root;
    CardWatcher* m_watcher = nullptr;
};

namespace {
const QString kPair = QStringLiteral("drone");
const QString kPassword = QStringLiteral("password1");
} // namespace

void TestCardOffer::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(kPair, kPassword), 1UL);
    }
    QVERIFY(UiDriver::start());
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    m_watcher = qobject_cast<CardWatcher*>(UiDriver::object(QStringLiteral("cardWatcher")));
    QVERIFY(m_watcher);
    QVERIFY(m_watcher->active());
    // The first look, which takes the volumes there now as there before, is done.
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->hasLooked(), 10000);
}

bool TestCardOffer::makeCard(CardMount& card, int count)
{
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    const Crypto::PrivateKey key = UiDriver::openStoredKey(*keys, kPair, kPassword);
    const QDir dir(card.content());
    if (!key || !dir.mkpath(QStringLiteral("DCIM/100MEDIA")))
        return false;
    for (int i = 0; i < count; ++i) {
        const QString file = dir.filePath(QStringLiteral("DCIM/100MEDIA/IMG_%1.JP_").arg(i, 4, 10, QLatin1Char('0')));
        if (!TestEncryptor::encryptToFile(file, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, i),
                                          TestEncryptor::forKeys({ key.get() })))
            return false;
    }
    return card.mount();
}

QQuickItem* TestCardOffer::offerButton(const QString& text)
{
    for (QQuickItem* button : UiDriver::items(QStringLiteral("cardOfferButton"))) {
        if (UiDriver::isShown(button) && button->property("text").toString() == text)
            return button;
    }
    return nullptr;
}

void TestCardOffer::insertedCardIsOfferedAndPressingItChoosesItsFiles()
{
    CardMount card(m_root.filePath(QStringLiteral("staging1")), m_root.filePath(QStringLiteral("DRONECARD")));
    if (!card.ready())
        QSKIP(qPrintable(card.why()));
    QVERIFY(makeCard(card, 4));

    const QString text = QStringLiteral("Card DRONECARD: 4 encrypted files — Decrypt");
    QTRY_VERIFY_WITH_TIMEOUT(offerButton(text), 10000);
    // Nothing started by itself.
    QCOMPARE(UiDriver::item(QStringLiteral("decryptErrorMessage"))->property("text").toString(),
             QStringLiteral("Please select a file"));
    QVERIFY(UiDriver::click(offerButton(text)));
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text"),
                 QStringList({ "IMG_0000.JP_", "IMG_0001.JP_", "IMG_0002.JP_", "IMG_0003.JP_" }));
    QCOMPARE(UiDriver::item(QStringLiteral("decryptErrorMessage"))->property("text").toString(),
             QStringLiteral("4 file(s) selected"));
    QCOMPARE(UiDriver::item(QStringLiteral("keyChoiceLine"))->property("text").toString(),
             QStringLiteral("This key pair opens all chosen files."));
    QVERIFY(!UiDriver::property(UiDriver::object(QStringLiteral("fileDecryptor")), "isDecrypting").toBool());
    // Taken, the offer goes.
    QTRY_VERIFY(!offerButton(text));
}

void TestCardOffer::unmountedCardLosesItsOffer()
{
    CardMount card(m_root.filePath(QStringLiteral("staging2")), m_root.filePath(QStringLiteral("SPARE")));
    if (!card.ready())
        QSKIP(qPrintable(card.why()));
    QVERIFY(makeCard(card, 2));
    const QString text = QStringLiteral("Card SPARE: 2 encrypted files — Decrypt");
    QTRY_VERIFY_WITH_TIMEOUT(offerButton(text), 10000);
    QVERIFY(card.unmount());
    QTRY_VERIFY_WITH_TIMEOUT(!offerButton(text), 10000);
}

int main(int argc, char** argv)
{
    keepMountsToThisProcess();
    return runUnderApplication(argc, argv, [&] {
        TestCardOffer test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "tst_e2e_card.moc"
