/*
 * Holds SettingsCipher to its stored form from both sides: what it enciphers must be readable by a
 * second object and by a plain OpenSSL pass, and what that pass makes must be readable by
 * SettingsCipher. Refusals are checked by their empty result and by the exact message, so
 * rewording a message in the cipher breaks tests here. The last tests turn to keys: their text
 * form, the key file made on first use, and where the configured key is kept. Fresh cipher output
 * differs from call to call, so it is checked by size, alphabet and round trip rather than against
 * fixed text.
 */
#include "settings/settingscipher.h"

#include "logcapture.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

#include <memory>

namespace {

const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray kOtherKey = QByteArray::fromHex("1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100");
// Being fixed, this IV makes storedForm repeatable: the same key and text give the same stored
// value on each run.
const QByteArray kIv = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// An independent AES-256-CBC pass, written from the stored form: IV, then the ciphertext.
QByteArray aes(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in, bool* ok = nullptr)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so 32 spare bytes cover both directions: 15 bytes of text become
    // 16, and 16 become 32.
    QByteArray out(in.size() + 32, '\0');
    int length = 0;
    int finalLength = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
    // The last argument picks the direction, 1 to encipher and 0 to decipher. Padding is left at
    // OpenSSL's default, which is on, and the final call below depends on that.
    EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0);
    EVP_CipherUpdate(context.get(), o, &length, i, int(in.size()));
    // When deciphering, this step checks and strips the padding. It fails on bad padding and on a
    // ciphertext that is not a whole number of blocks. Its output goes after the bytes the update
    // wrote, hence the offset.
    const bool finished = EVP_CipherFinal_ex(context.get(), o + length, &finalLength) == 1;
    if (ok)
        *ok = finished;
    // After a failure the blocks already deciphered are still returned, so a caller that needs to
    // know must pass ok.
    out.truncate(length + (finished ? finalLength : 0));
    return out;
}

// Puts the IV in front of the ciphertext before encoding, since the reader takes the first 16
// bytes as the IV.
QString storedForm(const QByteArray& key, const QByteArray& plain)
{
    return QString::fromLatin1((kIv + aes(true, key, kIv, plain)).toBase64());
}

} // namespace

class TestSettingsCipher : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void sameTextTwiceDiffers();
    void storedFormMatchesIndependentCipher();
    void readsIndependentlyMadeValue();
    void zeroCharacterEndsText();
    void overLongValueIsRefused();
    void badStoredValueGivesEmptyText_data();
    void badStoredValueGivesEmptyText();
    void keyOfWrongSizeIsRefused();
    void keyTexts();
    void randomBytes();
    void keyFileIsCreatedPrivateAndReused();
    void unusableKeyFileIsKept_data();
    void unusableKeyFileIsKept();
    void configuredKeyLivesBesideTheStore();
};

void TestSettingsCipher::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    // Size after base64 decoding: 16 bytes of IV plus the padded ciphertext.
    QTest::addColumn<int>("storedBytes");

    // Even empty text takes one full block of padding, so 16 + 16 = 32.
    QTest::newRow("empty") << QString() << 32;
    QTest::newRow("one byte") << QStringLiteral("a") << 32;
    QTest::newRow("15 bytes, one block") << QString(15, QLatin1Char('x')) << 32;
    // Text that fills its block exactly gets another block of padding: 16 + 32 = 48, the same as
    // for 17 bytes.
    QTest::newRow("16 bytes, two blocks") << QString(16, QLatin1Char('x')) << 48;
    QTest::newRow("17 bytes") << QString(17, QLatin1Char('x')) << 48;
    QTest::newRow("Japanese, 15 UTF-8 bytes") << QStringLiteral("日本語の設") << 32;
    // 3055 bytes pad to 3056, and the IV makes 3072. In base64 that is 3072 / 3 * 4 = 4096
    // characters, just what decryptText still accepts, so the two limits have to change together.
    QTest::newRow("3055 bytes, the limit") << QString(3055, QLatin1Char('y')) << 3072;
}

void TestSettingsCipher::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, storedBytes);

    SettingsCipher cipher(kKey);
    LogCapture log;
    const QString stored = cipher.encryptText(text);
    QCOMPARE(QByteArray::fromBase64(stored.toLatin1()).size(), storedBytes);
    // Base64 turns each started group of three bytes into four characters: 32 bytes give 34 / 3 =
    // 11 groups, so 44 characters.
    QCOMPARE(stored.size(), (storedBytes + 2) / 3 * 4);
    // One line of the standard alphabet, however long.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    QVERIFY(base64.match(stored).hasMatch());
    QVERIFY(!stored.contains(QLatin1Char('\n')));

    // A second object shows that the key and the stored text are enough, with nothing remembered
    // from enciphering.
    SettingsCipher reader(kKey);
    QCOMPARE(reader.decryptText(stored), text);
    QCOMPARE(log.texts(), QStringList());
}

void TestSettingsCipher::sameTextTwiceDiffers()
{
    SettingsCipher cipher(kKey);
    const QString first = cipher.encryptText(QStringLiteral("secret"));
    const QString second = cipher.encryptText(QStringLiteral("secret"));
    QVERIFY(first != second);
    // The first 16 bytes are the IV. Checking them apart from the whole shows that the difference
    // comes from a new IV for each call.
    QVERIFY(QByteArray::fromBase64(first.toLatin1()).left(16) != QByteArray::fromBase64(second.toLatin1()).left(16));
    QCOMPARE(cipher.decryptText(first), QStringLiteral("secret"));
    QCOMPARE(cipher.decryptText(second), QStringLiteral("secret"));
}

void TestSettingsCipher::storedFormMatchesIndependentCipher()
{
    SettingsCipher cipher(kKey);
    const QByteArray bytes = QByteArray::fromBase64(cipher.encryptText(QStringLiteral("パスワード")).toLatin1());
    bool ok = false;
    // Splits the value by hand at byte 16, so a change in the layout or the cipher mode fails here
    // even if SettingsCipher still reads its own output.
    QCOMPARE(aes(false, kKey, bytes.left(16), bytes.mid(16), &ok), QStringLiteral("パスワード").toUtf8());
    QVERIFY(ok);
}

void TestSettingsCipher::readsIndependentlyMadeValue()
{
    SettingsCipher cipher(kKey);
    // The opposite direction: values laid out this way by other code must stay readable.
    QCOMPARE(cipher.decryptText(storedForm(kKey, "made elsewhere")), QStringLiteral("made elsewhere"));
}

void TestSettingsCipher::zeroCharacterEndsText()
{
    SettingsCipher cipher(kKey);
    // The zero character is joined on at run time, so the text really is five characters long.
    // What follows the zero does not come back.
    const QString text = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    QCOMPARE(cipher.decryptText(cipher.encryptText(text)), QStringLiteral("ab"));
}

void TestSettingsCipher::overLongValueIsRefused()
{
    SettingsCipher cipher(kKey);
    LogCapture log;
    // 1019 three-byte characters are 3057 UTF-8 bytes, though only 1019 characters.
    QCOMPARE(cipher.encryptText(QString(1019, QChar(0x65E5))), QString());
    // One byte over the limit. 3056 bytes fill their blocks, so padding adds 16 and the IV 16
    // more: 3088 bytes, or 4120 base64 characters, which decryptText would refuse.
    QCOMPARE(cipher.encryptText(QString(3056, QLatin1Char('z'))), QString());
    QCOMPARE(log.texts(QtWarningMsg),
        QStringList({ QStringLiteral("Settings cipher: a value of 3057 UTF-8 bytes is over the limit of 3055 and is not stored"),
            QStringLiteral("Settings cipher: a value of 3056 UTF-8 bytes is over the limit of 3055 and is not stored") }));
}

void TestSettingsCipher::badStoredValueGivesEmptyText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("warning");

    // 30 bytes of text pad to 32, and with the IV make 48 bytes, so the base64 is 64 characters
    // with no equals signs. The truncated row below depends on that.
    const QString full = storedForm(kKey, "a value of more than one block");
    QTest::newRow("not base64") << QStringLiteral("not*base64!") << QStringLiteral("Settings cipher: the stored value is not valid base64");
    // Valid base64 of 15 bytes, so it passes the alphabet check and stops at the length check.
    QTest::newRow("shorter than the IV") << QString::fromLatin1(QByteArray(15, 'i').toBase64())
                                         << QStringLiteral("Settings cipher: the stored value is shorter than its 16 byte IV");
    // Exactly 16 bytes pass the length check but leave no ciphertext, and padded text has at least
    // one block.
    QTest::newRow("IV only") << QString::fromLatin1(kIv.toBase64())
                             << QStringLiteral("Settings cipher: the stored value fails the padding check");
    // Dropping four characters takes off three bytes and keeps the base64 valid: 45 bytes remain,
    // 29 of them ciphertext, which is not a multiple of 16.
    QTest::newRow("not whole blocks") << full.left(full.size() - 4)
                                      << QStringLiteral("Settings cipher: the stored value fails the padding check");
    // A wrong key shows up only through the padding, and about one wrong key in 256 would pass by
    // chance. With key, IV and text all fixed, this row has the same outcome each time; changing
    // any of them may change it.
    QTest::newRow("made under another key") << storedForm(kOtherKey, "a value of more than one block")
                                            << QStringLiteral("Settings cipher: the stored value fails the padding check");
    // 4100 is a multiple of four and A is in the alphabet, so length is the one thing wrong with
    // it.
    QTest::newRow("over 4096 characters") << QString(4100, QLatin1Char('A'))
                                          << QStringLiteral("Settings cipher: a stored value of 4100 characters is over the limit of 4096");
}

void TestSettingsCipher::badStoredValueGivesEmptyText()
{
    QFETCH(QString, stored);
    QFETCH(QString, warning);

    SettingsCipher cipher(kKey);
    LogCapture log;
    const QString text = cipher.decryptText(stored);
    QVERIFY(text.isEmpty());
    // Exactly one warning: the first failed check ends the work.
    QCOMPARE(log.texts(QtWarningMsg), QStringList { warning });
}

void TestSettingsCipher::keyOfWrongSizeIsRefused()
{
    // 16 bytes would suit AES-128, but is refused here. The constructor takes the key, and each
    // later call then returns empty text with its own warning, hence two of them below.
    SettingsCipher cipher(QByteArray(16, 'k'));
    LogCapture log;
    QCOMPARE(cipher.encryptText(QStringLiteral("x")), QString());
    QCOMPARE(cipher.decryptText(storedForm(kKey, "x")), QString());
    QCOMPARE(log.texts(QtWarningMsg),
        QStringList({ QStringLiteral("Settings cipher: the key is not 32 bytes long"),
            QStringLiteral("Settings cipher: the key is not 32 bytes long") }));
}

void TestSettingsCipher::keyTexts()
{
    const QString text = SettingsCipher(kKey).keyText();
    QCOMPARE(QByteArray::fromBase64(text.toLatin1()), kKey);
    // The text constructor must undo keyText, so a value made under the raw key has to open here.
    SettingsCipher fromText(text);
    QCOMPARE(fromText.decryptText(storedForm(kKey, "from text")), QStringLiteral("from text"));

    // The argument counts bits and the result is base64 of the bytes: 256 gives 32 and 128 gives
    // 16.
    QCOMPARE(QByteArray::fromBase64(SettingsCipher::generateKeyText(256).toLatin1()).size(), 32);
    QCOMPARE(QByteArray::fromBase64(SettingsCipher::generateKeyText(128).toLatin1()).size(), 16);
    LogCapture log;
    // An unsupported length is not an error: it falls back to 256 bits and leaves a debug message.
    QCOMPARE(QByteArray::fromBase64(SettingsCipher::generateKeyText(100).toLatin1()).size(), 32);
    QCOMPARE(log.texts(QtDebugMsg), QStringList { QStringLiteral("invalid key length") });
}

void TestSettingsCipher::randomBytes()
{
    QCOMPARE(SettingsCipher::randomBytes(0).size(), 0);
    // A negative count is treated as zero.
    QCOMPARE(SettingsCipher::randomBytes(-3).size(), 0);
    const QByteArray first = SettingsCipher::randomBytes(32);
    QCOMPARE(first.size(), 32);
    QVERIFY(first != SettingsCipher::randomBytes(32));
}

void TestSettingsCipher::keyFileIsCreatedPrivateAndReused()
{
    QTemporaryDir dir;
    // The nested folder does not exist yet, so loadOrCreateKey has to create it as well as the
    // file.
    const QString path = dir.filePath(QStringLiteral("nested/settings-cipher.key"));
    QByteArray key;
    QString errorText;
    QVERIFY2(SettingsCipher::loadOrCreateKey(path, key, errorText), qPrintable(errorText));
    QCOMPARE(key.size(), 32);
    // The file holds the raw key bytes, not their base64 text.
    QCOMPARE(QFileInfo(path).size(), 32);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // None of the group and other bits may be set; the owner must still be able to read.
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);

    QByteArray again;
    QVERIFY(SettingsCipher::loadOrCreateKey(path, again, errorText));
    QCOMPARE(again, key);
}

void TestSettingsCipher::unusableKeyFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("too short") << QByteArray(5, 'k');
    QTest::newRow("too long") << QByteArray(33, 'k');
    // An existing file of no bytes must count as damaged, not as missing, or a new key would be
    // written over it.
    QTest::newRow("empty") << QByteArray();
}

void TestSettingsCipher::unusableKeyFileIsKept()
{
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings-cipher.key"));
    QVERIFY(TestFiles::write(path, content));

    QByteArray key;
    QString errorText;
    QVERIFY(!SettingsCipher::loadOrCreateKey(path, key, errorText));
    QCOMPARE(errorText, QStringLiteral("the key file %1 does not hold 32 bytes").arg(path));
    QVERIFY(key.isEmpty());
    // Values enciphered under a key must stay readable once the file is mended, so it is not replaced.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void TestSettingsCipher::configuredKeyLivesBesideTheStore()
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ORG_NAME/settings-cipher.key");
    QCOMPARE(SettingsCipher::keyFilePath(), expected);
    // Asking for the path must not create the file. The test therefore needs a configuration
    // folder without a key left from an earlier run.
    QVERIFY(!QFileInfo::exists(expected));

    QByteArray key;
    QString errorText;
    QVERIFY2(SettingsCipher::configuredKey(key, errorText), qPrintable(errorText));
    QCOMPARE(key.size(), 32);
    QFile file(expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), key);

    // The second call must read the file made by the first; a new key would make earlier values
    // unreadable.
    QByteArray again;
    QVERIFY(SettingsCipher::configuredKey(again, errorText));
    QCOMPARE(again, key);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before the tests run, because the expected key path contains the organisation name and a
    // QSettings built without arguments takes its place from these names and the format.
    QCoreApplication::setOrganizationName(QStringLiteral("ORG_NAME"));
    QCoreApplication::setApplicationName(QStringLiteral("APP_NAME"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    TestSettingsCipher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingscipher.moc"
