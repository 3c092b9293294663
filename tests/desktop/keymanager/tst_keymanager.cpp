#include "childprocess.h"
#include "filesizelimit.h"
#include "keymanager.h"
#include "keys/keybackup.h"
#include "keystoretestutil.h"
#include "lastdirectorysaver.h"
#include "logcapture.h"
#include "frame/filedialogs.h"
#include "platform/platform.h"
#include "storetrouble.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace KeyStoreTest;

namespace {

constexpr unsigned long kAllOnes = static_cast<unsigned long>(-1);
const QString kPassword = QStringLiteral("Tr41nSt4t10n");

QString fixturePrivateKey(const QString& name)
{
    return QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF%1\n-----END ENCRYPTED PRIVATE KEY-----\n").arg(name);
}

QString fixturePublicKey(const QString& name)
{
    return QStringLiteral("-----BEGIN PUBLIC KEY-----\nMIIB%1\n-----END PUBLIC KEY-----\n").arg(name);
}

// The named entries with fixture key texts.
void seedStore(const QStringList& names)
{
    QList<Keys::KeyPairEntry> entries;
    for (const QString& name : names)
        entries.append({ name, fixturePrivateKey(name), fixturePublicKey(name) });
    seedEntries(entries);
}

QStringList toStrings(const QVariantList& list)
{
    QStringList strings;
    for (const QVariant& value : list) {
        if (value.typeId() != QMetaType::QString)
            return { QStringLiteral("<not a string>") };
        strings << value.toString();
    }
    return strings;
}

// A critical or debug line ending in this file's source location, as the key code writes them.
QRegularExpression locatedLine(const QString& literal)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(literal)
                              + QStringLiteral(" \\S*keystore\\.cpp \\d+$"));
}

// The independent reader: the openssl command, password on stdin so it stays off the command line.
ChildResult runOpenssl(const QStringList& arguments, const QByteArray& input)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        return ChildResult();
    return runChild(program, arguments, input);
}

enum class ExportTarget { NewFile, ExistingFile, Cancel, MissingFolder, FolderInPlace };

} // namespace

Q_DECLARE_METATYPE(ExportTarget)
Q_DECLARE_METATYPE(StoreTrouble::Kind)

class TestKeyManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshAccountIsEmpty();
    void loadReadsStoredEntries_data();
    void loadReadsStoredEntries();
    void existMatchesExactly_data();
    void existMatchesExactly();
    void sortUsesCodeUnitOrder_data();
    void sortUsesCodeUnitOrder();
    void deleteRewritesStore_data();
    void deleteRewritesStore();

    void generateStoresAndWritesPublicKey_data();
    void generateStoresAndWritesPublicKey();
    void privateKeyOpensOnlyWithItsPassword_data();
    void privateKeyOpensOnlyWithItsPassword();
    void duplicateNameIsRefused();
    void unopenablePublicKeyFileKeepsPair_data();
    void unopenablePublicKeyFileKeepsPair();
    void missingDocumentsFolderIsCreatedForThePublicKey();
    void twoWindowsGeneratingKeepBothPairs();

    void nameThatLeavesDocumentsIsRefused_data();
    void nameThatLeavesDocumentsIsRefused();
    void failedPublicKeyWriteIsNotSuccess();
    void fifoWherePublicKeyGoesIsKeptAndSaid_data();
    void fifoWherePublicKeyGoesIsKeptAndSaid();
    void generatedKeyIsNotLeftUnflushed();
    void unwritableStoreIsNotSuccess();
    void truncatedStoreIsNotSuccess();
    void changeNotStoredIsNeitherShownNorStoredLater_data();
    void changeNotStoredIsNeitherShownNorStoredLater();
    void importOrPasswordChangeNotStoredIsSaid_data();
    void importOrPasswordChangeNotStoredIsSaid();
    void passwordChangeLeftTheListBehindTheStore_data();
    void passwordChangeLeftTheListBehindTheStore();
    void sharedNameIsReportedAsDamageAndNoPairIsLost();

    void exportWritesPublicKey_data();
    void exportWritesPublicKey();
    void failedExportWriteIsNotSuccess();
    void twoExportsAreIdentical();
    void exportSharesLastDirectory();

private:
    struct SaveDialogCall
    {
        QString caption;
        QString dir;
        QString filter;
    };
    void answerSaveDialog(const QString& path);

    QList<SaveDialogCall> m_saveDialogCalls;
    // One pair generated for the whole run, for the checks that only read key texts.
    QString m_sharedPrivateKey;
    QString m_sharedPublicKey;
    QByteArray m_sharedDocumentsFile;
};

void TestKeyManager::initTestCase()
{
    QVERIFY2(homeIsIsolated(), "run through tests/isolated.sh: the tests write into the home directory");
    clearStore();
    QVERIFY(QDir().mkpath(documentsDir()));
    KeyManager keys;
    QCOMPARE(keys.generateKeyPair(QStringLiteral("shared"), kPassword), 1ul);
    m_sharedPrivateKey = keys.getPrivateKey(QStringLiteral("shared"));
    QVERIFY(!m_sharedPrivateKey.isEmpty());
    m_sharedDocumentsFile = TestFiles::read(documentsFile(QStringLiteral("shared")));
    QVERIFY(!m_sharedDocumentsFile.isEmpty());
    QScopedPointer<QSettings> store(newStoreHandle());
    m_sharedPublicKey = QString::fromUtf8(QByteArray::fromBase64(store->value(QStringLiteral("Keypairs/1/publicKey")).toByteArray()));
    QVERIFY(m_sharedPublicKey.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----\n")));
}

void TestKeyManager::init()
{
    clearStore();
    QDir(documentsDir()).removeRecursively();
    m_saveDialogCalls.clear();
}

void TestKeyManager::cleanup()
{
    FileDialogs::setSaveFileHandler({});
}

void TestKeyManager::answerSaveDialog(const QString& path)
{
    FileDialogs::setSaveFileHandler([this, path](const QString& caption, const QString& dir, const QString& filter) {
        m_saveDialogCalls.append({ caption, dir, filter });
        return path;
    });
}

void TestKeyManager::freshAccountIsEmpty()
{
    KeyManager keys;
    QVERIFY(keys.keyNameList().isEmpty());
    QVERIFY(keys.getSortKeyNameList().isEmpty());
    for (const QString& name : { QStringLiteral("a"), QStringLiteral("Keypairs"), QString() })
        QVERIFY(!keys.existKeyPairName(name));
    QVERIFY(keys.getPrivateKey(QStringLiteral("a")).isEmpty());
    // Loading writes nothing.
    QVERIFY(!readStoreFile().contains(QStringLiteral("Keypairs/size")));
}

void TestKeyManager::loadReadsStoredEntries_data()
{
    QTest::addColumn<QVariantMap>("store");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("privateKey");

    const QByteArray first = fixturePrivateKey(QStringLiteral("first")).toUtf8().toBase64();
    const QByteArray second = fixturePrivateKey(QStringLiteral("second")).toUtf8().toBase64();

    QTest::newRow("stored order kept")
        << QVariantMap { { "Keypairs/size", 2 },
                         { "Keypairs/1/name", "zulu" }, { "Keypairs/1/privateKey", first },
                         { "Keypairs/2/name", "alpha" }, { "Keypairs/2/privateKey", second } }
        << QStringList { "zulu", "alpha" } << "alpha" << fixturePrivateKey(QStringLiteral("second"));
    QTest::newRow("missing values load as empty")
        << QVariantMap { { "Keypairs/size", 2 }, { "Keypairs/2/name", "only" } }
        << QStringList { "", "only" } << "only" << QString();
    QTest::newRow("duplicate name finds the first")
        << QVariantMap { { "Keypairs/size", 2 },
                         { "Keypairs/1/name", "twin" }, { "Keypairs/1/privateKey", first },
                         { "Keypairs/2/name", "twin" }, { "Keypairs/2/privateKey", second } }
        << QStringList { "twin", "twin" } << "twin" << fixturePrivateKey(QStringLiteral("first"));
    QByteArray stray = first;
    stray.insert(8, "*\n!");
    QTest::newRow("stray characters in Base64 are skipped")
        << QVariantMap { { "Keypairs/size", 1 }, { "Keypairs/1/name", "k" }, { "Keypairs/1/privateKey", stray } }
        << QStringList { "k" } << "k" << fixturePrivateKey(QStringLiteral("first"));
    QTest::newRow("unknown name gives an empty key")
        << QVariantMap { { "Keypairs/size", 1 }, { "Keypairs/1/name", "k" }, { "Keypairs/1/privateKey", first } }
        << QStringList { "k" } << "K" << QString();
}

void TestKeyManager::loadReadsStoredEntries()
{
    QFETCH(QVariantMap, store);
    QFETCH(QStringList, names);
    QFETCH(QString, lookup);
    QFETCH(QString, privateKey);

    {
        QScopedPointer<QSettings> handle(newStoreHandle());
        for (auto it = store.cbegin(); it != store.cend(); ++it)
            handle->setValue(it.key(), it.value());
        handle->sync();
    }
    KeyManager keys;
    QCOMPARE(toStrings(keys.keyNameList()), names);
    QCOMPARE(keys.getPrivateKey(lookup), privateKey);
}

void TestKeyManager::existMatchesExactly_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("exists");

    QTest::newRow("same name") << "Key" << true;
    QTest::newRow("differs only in case") << "key" << false;
    QTest::newRow("all upper case") << "KEY" << false;
    QTest::newRow("trailing space") << "Key " << false;
    QTest::newRow("prefix") << "Ke" << false;
    QTest::newRow("empty") << "" << false;
}

void TestKeyManager::existMatchesExactly()
{
    QFETCH(QString, query);
    QFETCH(bool, exists);

    seedStore({ QStringLiteral("Key") });
    KeyManager keys;
    QCOMPARE(keys.existKeyPairName(query), exists);
    QCOMPARE(keys.getPrivateKey(query), exists ? fixturePrivateKey(query) : QString());
}

void TestKeyManager::sortUsesCodeUnitOrder_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("digit, upper, underscore, lower")
        << QStringList { "b", "B", "_a", "1" } << QStringList { "1", "B", "_a", "b" };
    QTest::newRow("prefix before longer name")
        << QStringList { "abc", "a", "ab" } << QStringList { "a", "ab", "abc" };
    QTest::newRow("case before length")
        << QStringList { "a", "Zz", "A_", "A" } << QStringList { "A", "A_", "Zz", "a" };
    QTest::newRow("single name") << QStringList { "only" } << QStringList { "only" };
}

void TestKeyManager::sortUsesCodeUnitOrder()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, sorted);

    seedStore(stored);
    KeyManager keys;
    QCOMPARE(toStrings(keys.getSortKeyNameList()), sorted);
    QCOMPARE(toStrings(keys.keyNameList()), stored);
}

void TestKeyManager::deleteRewritesStore_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("only entry") << QStringList { "a" } << QVariant(QStringLiteral("a")) << QStringList {};
    QTest::newRow("first of three") << QStringList { "a", "b", "c" } << QVariant(QStringLiteral("a"))
                                    << QStringList { "b", "c" };
    QTest::newRow("middle of three") << QStringList { "a", "b", "c" } << QVariant(QStringLiteral("b"))
                                     << QStringList { "a", "c" };
    QTest::newRow("last of three") << QStringList { "a", "b", "c" } << QVariant(QStringLiteral("c"))
                                   << QStringList { "a", "b" };
    QTest::newRow("unknown name") << QStringList { "a", "b" } << QVariant(QStringLiteral("z"))
                                  << QStringList { "a", "b" };
    QTest::newRow("differs only in case") << QStringList { "a" } << QVariant(QStringLiteral("A"))
                                          << QStringList { "a" };
    QTest::newRow("number is not the name") << QStringList { "1" } << QVariant(1) << QStringList { "1" };
}

void TestKeyManager::deleteRewritesStore()
{
    QFETCH(QStringList, stored);
    QFETCH(QVariant, name);
    QFETCH(QStringList, remaining);

    seedStore(stored);
    const QByteArray before = TestFiles::read(storePath());
    const bool found = remaining.size() < stored.size();

    KeyManager keys;
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    keys.delKey(name);
    QCOMPARE(changed.count(), found ? 1 : 0);
    QCOMPARE(toStrings(keys.keyNameList()), remaining);
    if (!found) {
        QCOMPARE(TestFiles::read(storePath()), before);
        return;
    }

    // The file on disk, read while the manager is still alive: elements renumbered from 1,
    // byte arrays for both keys, the texts unchanged.
    const QMap<QString, QString> file = readStoreFile();
    QCOMPARE(file.value(QStringLiteral("Keypairs/size")), QString::number(remaining.size()));
    for (int i = 0; i < remaining.size(); ++i) {
        const QString element = QStringLiteral("Keypairs/%1/").arg(i + 1);
        QCOMPARE(file.value(element + QStringLiteral("name")), remaining.at(i));
        QString privateKey;
        QString publicKey;
        QVERIFY(decodeStoredByteArray(file.value(element + QStringLiteral("privateKey")), &privateKey));
        QVERIFY(decodeStoredByteArray(file.value(element + QStringLiteral("publicKey")), &publicKey));
        QCOMPARE(privateKey, fixturePrivateKey(remaining.at(i)));
        QCOMPARE(publicKey, fixturePublicKey(remaining.at(i)));
    }
    const QString beyond = QStringLiteral("Keypairs/%1/").arg(remaining.size() + 1);
    for (const QString& key : file.keys())
        QVERIFY2(!key.startsWith(beyond), qPrintable(key));
    QCOMPARE(file.keys().filter(QRegularExpression(QStringLiteral("^Keypairs/"))).size(), 1 + 3 * remaining.size());

    // Read back by a new manager: identical texts, line feeds included.
    KeyManager reloaded;
    QCOMPARE(toStrings(reloaded.keyNameList()), remaining);
    for (const QString& left : remaining)
        QCOMPARE(reloaded.getPrivateKey(left), fixturePrivateKey(left));
}

void TestKeyManager::generateStoresAndWritesPublicKey_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fileExists");

    QTest::newRow("new file") << QStringList {} << "drone_1" << false;
    QTest::newRow("existing file replaced") << QStringList { "older" } << "again" << true;
    QTest::newRow("forty characters") << QStringList {} << QString(40, QLatin1Char('x')) << false;
    QTest::newRow("differs only in case from a stored name") << QStringList { "Key" } << "key" << false;
}

void TestKeyManager::generateStoresAndWritesPublicKey()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, name);
    QFETCH(bool, fileExists);

    seedStore(stored);
    QVERIFY(QDir().mkpath(documentsDir()));
    if (fileExists)
        QVERIFY(TestFiles::write(documentsFile(name), "not a key, to be replaced\n"));

    LogCapture log;
    KeyManager keys;
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    QCOMPARE(keys.generateKeyPair(name, kPassword), 1ul);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(toStrings(keys.keyNameList()), stored + QStringList { name });
    for (const QString& line : log.texts())
        QVERIFY2(!line.contains(kPassword), "the password reached the log");

    const QString privateKey = keys.getPrivateKey(name);
    QVERIFY(privateKey.startsWith(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\n")));
    QVERIFY(privateKey.endsWith(QStringLiteral("-----END ENCRYPTED PRIVATE KEY-----\n")));

    // The store's new last element, the list and the Documents file agree.
    const QMap<QString, QString> file = readStoreFile();
    const QString element = QStringLiteral("Keypairs/%1/").arg(stored.size() + 1);
    QCOMPARE(file.value(QStringLiteral("Keypairs/size")), QString::number(stored.size() + 1));
    QCOMPARE(file.value(element + QStringLiteral("name")), name);
    QString storedPrivate;
    QString storedPublic;
    QVERIFY(decodeStoredByteArray(file.value(element + QStringLiteral("privateKey")), &storedPrivate));
    QVERIFY(decodeStoredByteArray(file.value(element + QStringLiteral("publicKey")), &storedPublic));
    QCOMPARE(storedPrivate, privateKey);
    QVERIFY(storedPublic.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----\n")));
    QVERIFY(storedPublic.endsWith(QStringLiteral("-----END PUBLIC KEY-----\n")));
    QCOMPARE(TestFiles::read(documentsFile(name)), storedPublic.toUtf8());
    for (const QString& earlier : stored)
        QCOMPARE(keys.getPrivateKey(earlier), fixturePrivateKey(earlier));

    // PEM as OpenSSL writes it: 64-character lines, each ended by one line feed.
    for (const QString& pem : { privateKey, storedPublic }) {
        QVERIFY(!pem.contains(QLatin1Char('\r')));
        const QStringList lines = pem.split(QLatin1Char('\n'));
        QVERIFY(lines.last().isEmpty());
        for (const QString& line : lines)
            QVERIFY(line.size() <= 64);
    }

    KeyManager reloaded;
    QCOMPARE(reloaded.getPrivateKey(name), privateKey);
}

void TestKeyManager::privateKeyOpensOnlyWithItsPassword_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("opens");

    QTest::newRow("its password") << kPassword.toUtf8() << true;
    QTest::newRow("other password") << QByteArray("Tr41nSt4t10m") << false;
    QTest::newRow("prefix of its password") << kPassword.left(8).toUtf8() << false;
    QTest::newRow("differs in case") << kPassword.toLower().toUtf8() << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestKeyManager::privateKeyOpensOnlyWithItsPassword()
{
#ifdef Q_OS_WIN
    QSKIP("needs the openssl command, a Unix program here that a Windows process cannot start");
#endif
    QFETCH(QByteArray, password);
    QFETCH(bool, opens);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString keyFile = dir.filePath(QStringLiteral("private.pem"));
    QVERIFY(TestFiles::write(keyFile, m_sharedPrivateKey.toUtf8()));
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QFAIL("the openssl command is missing (scripts/install-deps.sh installs it)");

    const ChildResult result = runOpenssl(
        { QStringLiteral("pkey"), QStringLiteral("-in"), keyFile, QStringLiteral("-passin"), QStringLiteral("stdin"),
          QStringLiteral("-pubout") },
        password + '\n');
    QCOMPARE(result.status == 0, opens);
    if (!opens)
        return;
    // The public key derived from the private key is the stored one and the Documents file.
    QCOMPARE(result.out, m_sharedPublicKey.toUtf8());
    QCOMPARE(result.out, m_sharedDocumentsFile);

    // RSA-2048 with OpenSSL's default public exponent.
    const ChildResult text = runOpenssl({ QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-noout"),
                                            QStringLiteral("-text") },
                                          m_sharedPublicKey.toUtf8());
    QCOMPARE(text.status, 0);
    QVERIFY2(text.out.contains("Public-Key: (2048 bit)"), text.out.constData());
    QVERIFY2(text.out.contains("Exponent: 65537 (0x10001)"), text.out.constData());

    // PBES2 with PBKDF2 and AES-256-CBC, as the writer's defaults give it.
    const ChildResult structure = runOpenssl({ QStringLiteral("asn1parse"), QStringLiteral("-in"), keyFile }, {});
    QCOMPARE(structure.status, 0);
    for (const char* part : { "PBES2", "PBKDF2", "aes-256-cbc" })
        QVERIFY2(structure.out.contains(part), part);
}

void TestKeyManager::duplicateNameIsRefused()
{
    seedStore({ QStringLiteral("taken") });
    QVERIFY(QDir().mkpath(documentsDir()));
    QVERIFY(TestFiles::write(documentsFile(QStringLiteral("taken")), "earlier file\n"));
    const QByteArray storeBefore = TestFiles::read(storePath());

    LogCapture log;
    KeyManager keys;
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    QCOMPARE(keys.generateKeyPair(QStringLiteral("taken"), kPassword), kAllOnes);
    QCOMPARE(log.texts(QtDebugMsg), QStringList { QStringLiteral("This key pair name already exist") });
    QCOMPARE(changed.count(), 0);
    QCOMPARE(toStrings(keys.keyNameList()), QStringList { QStringLiteral("taken") });
    QCOMPARE(keys.getPrivateKey(QStringLiteral("taken")), fixturePrivateKey(QStringLiteral("taken")));
    QCOMPARE(TestFiles::read(storePath()), storeBefore);
    QCOMPARE(TestFiles::read(documentsFile(QStringLiteral("taken"))), QByteArray("earlier file\n"));
}

void TestKeyManager::unopenablePublicKeyFileKeepsPair_data()
{
    QTest::addColumn<bool>("folderInPlace");

    QTest::newRow("a file where the Documents folder goes") << false;
    QTest::newRow("folder where the file goes") << true;
}

void TestKeyManager::unopenablePublicKeyFileKeepsPair()
{
    QFETCH(bool, folderInPlace);

    const QString name = QStringLiteral("nodocs");
    if (folderInPlace)
        QVERIFY(QDir().mkpath(documentsFile(name)));
    else
        QVERIFY(TestFiles::write(documentsDir(), "not a folder\n"));

    LogCapture log;
    KeyManager keys;
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    QCOMPARE(keys.generateKeyPair(name, kPassword), kAllOnes);
    QVERIFY2(!log.texts(QtCriticalMsg).filter(locatedLine(QStringLiteral("Can't open file in write only mode: "))).isEmpty(),
             qPrintable(log.texts().join(QLatin1Char('\n'))));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(toStrings(keys.keyNameList()), QStringList { name });
    QCOMPARE(QFileInfo(documentsDir()).isDir(), folderInPlace);
    QCOMPARE(QFileInfo(documentsFile(name)).isDir(), folderInPlace);

    // The pair stays stored.
    KeyManager reloaded;
    QCOMPARE(reloaded.getPrivateKey(name), keys.getPrivateKey(name));
    QVERIFY(!reloaded.getPrivateKey(name).isEmpty());
    QFile::remove(documentsDir());
}

void TestKeyManager::missingDocumentsFolderIsCreatedForThePublicKey()
{
    const QString name = QStringLiteral("firstpair");
    QVERIFY(!QFileInfo::exists(documentsDir()));
    LogCapture log;
    KeyManager keys;
    QCOMPARE(keys.generateKeyPair(name, kPassword), 1ul);
    QVERIFY2(log.texts(QtCriticalMsg).isEmpty(), qPrintable(log.texts().join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo(documentsDir()).isDir());
    QCOMPARE(TestFiles::read(documentsFile(name)), keys.getPublicKey(name).toUtf8());
}

void TestKeyManager::twoWindowsGeneratingKeepBothPairs()
{
    // Two windows opened on one account, each with its own list, as two processes have.
    seedStore({ QStringLiteral("older") });
    KeyManager first;
    KeyManager second;
    QCOMPARE(first.generateKeyPair(QStringLiteral("alpha_key"), kPassword), 1ul);
    QSignalSpy changed(&second, &KeyManager::keyListChanged);
    QCOMPARE(second.generateKeyPair(QStringLiteral("bravo_key"), kPassword), 1ul);
    QCOMPARE(changed.count(), 1);
    // The second window's list has caught up with the store.
    const QStringList all { QStringLiteral("older"), QStringLiteral("alpha_key"), QStringLiteral("bravo_key") };
    QCOMPARE(toStrings(second.keyNameList()), all);

    // The first window deletes the older pair; the second does not bring it back.
    first.delKey(QStringLiteral("older"));
    QCOMPARE(toStrings(first.keyNameList()), all.mid(1));
    second.delKey(QStringLiteral("alpha_key"));
    QCOMPARE(toStrings(second.keyNameList()), QStringList { QStringLiteral("bravo_key") });

    const QMap<QString, QString> file = readStoreFile();
    QCOMPARE(file.value(QStringLiteral("Keypairs/size")), QStringLiteral("1"));
    QCOMPARE(file.value(QStringLiteral("Keypairs/1/name")), QStringLiteral("bravo_key"));
    QString privateKey;
    QVERIFY(decodeStoredByteArray(file.value(QStringLiteral("Keypairs/1/privateKey")), &privateKey));
    QCOMPARE(privateKey, second.getPrivateKey(QStringLiteral("bravo_key")));
}

void TestKeyManager::nameThatLeavesDocumentsIsRefused_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("parent folder") << "../escaped";
    QTest::newRow("absolute path") << "/tmp/escaped";
    QTest::newRow("sub folder") << "sub/escaped";
    QTest::newRow("backslash") << "sub\\escaped";
    QTest::newRow("dot") << "escaped.txt";
    QTest::newRow("space") << "two words";
    QTest::newRow("non-ASCII letter") << QStringLiteral("caf\u00e9");
    QTest::newRow("forty-one characters") << QString(41, QLatin1Char('x'));
    QTest::newRow("empty") << "";
    QTest::newRow("line feed") << "a\nb";
}

void TestKeyManager::nameThatLeavesDocumentsIsRefused()
{
    QFETCH(QString, name);

    QVERIFY(QDir().mkpath(documentsDir() + QStringLiteral("/sub")));
    LogCapture log;
    KeyManager keys;
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    QCOMPARE(keys.generateKeyPair(name, kPassword), kAllOnes);
    QCOMPARE(changed.count(), 0);
    QVERIFY(keys.keyNameList().isEmpty());
    QVERIFY(log.contains(QStringLiteral("Key pair name not allowed:"), QtDebugMsg));
    QVERIFY(log.texts(QtCriticalMsg).isEmpty());
    QVERIFY(!readStoreFile().contains(QStringLiteral("Keypairs/size")));
    QVERIFY(!QFileInfo::exists(documentsDir() + QLatin1Char('/') + name + QStringLiteral(".PEM")));
    QVERIFY(!QFileInfo::exists(name + QStringLiteral(".PEM")));
}

void TestKeyManager::failedPublicKeyWriteIsNotSuccess()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make the write fail");
#else
    const QString name = QStringLiteral("shortwrite");
    QVERIFY(QDir().mkpath(documentsDir()));
    QVERIFY(TestFiles::write(documentsFile(name), "earlier file\n"));

    LogCapture log;
    KeyManager keys;
    // The store is written before the list is announced; only the public key file meets the limit.
    std::optional<FileSizeLimit> limit;
    connect(&keys, &KeyManager::keyListChanged, this, [&limit] { limit.emplace(16); });
    const unsigned long result = keys.generateKeyPair(name, kPassword);
    QVERIFY(limit && limit->active());
    limit.reset();

    QCOMPARE(result, kAllOnes);
    QVERIFY2(!log.texts(QtCriticalMsg).filter(QRegularExpression(QStringLiteral(
                            "^Can't write public key file:  .* \\S*keystore\\.cpp \\d+$"))).isEmpty(),
             qPrintable(log.texts().join(QLatin1Char('\n'))));
    QCOMPARE(TestFiles::read(documentsFile(name)), QByteArray("earlier file\n"));
    QCOMPARE(QDir(documentsDir()).entryList(QDir::Files | QDir::Hidden), QStringList { name + ".PEM" });
    KeyManager reloaded;
    QCOMPARE(toStrings(reloaded.keyNameList()), QStringList { name });
#endif
}

void TestKeyManager::fifoWherePublicKeyGoesIsKeptAndSaid_data()
{
    QTest::addColumn<bool>("taken"); // else a FIFO lies at Documents/NAME.PEM
    QTest::newRow("FIFO where the public key goes") << false;
    QTest::newRow("name already stored: nothing to say of its file") << true;
}

void TestKeyManager::fifoWherePublicKeyGoesIsKeptAndSaid()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs are Unix ones");
#else
    QFETCH(bool, taken);

    const QString name = QStringLiteral("piped");
    QVERIFY(QDir().mkpath(documentsDir()));
    // With no reader, writing into it would wait forever; it used to be replaced by a file.
    QVERIFY(mkfifo(QFile::encodeName(documentsFile(name)).constData(), 0600) == 0);
    if (taken)
        seedStore({ name });
    KeyManager keys;
    QSignalSpy notWritten(&keys, &KeyManager::publicKeyFileNotWritten);
    QCOMPARE(keys.generateKeyPair(name, kPassword), kAllOnes);
    QCOMPARE(notWritten.count(), taken ? 0 : 1);
    if (!taken)
        QCOMPARE(notWritten.at(0).at(0).toString(), name);
    QCOMPARE(toStrings(keys.keyNameList()), QStringList { name });
    QFileInfo fifo(documentsFile(name));
    QVERIFY(!fifo.isFile() && fifo.exists());
    QCOMPARE(namesOf(storedPairs()), QStringList { name });
    QFile::remove(documentsFile(name));
#endif
}

void TestKeyManager::generatedKeyIsNotLeftUnflushed()
{
    const QString name = QStringLiteral("flushed");
    QVERIFY(QDir().mkpath(documentsDir()));
    KeyManager keys;
    QCOMPARE(keys.generateKeyPair(name, kPassword), 1ul);

    // No event loop ran and the manager is alive: the key must already be in the file on disk.
    const QMap<QString, QString> file = readStoreFile();
    QCOMPARE(file.value(QStringLiteral("Keypairs/1/name")), name);
    QString storedPrivate;
    QVERIFY(decodeStoredByteArray(file.value(QStringLiteral("Keypairs/1/privateKey")), &storedPrivate));
    QCOMPARE(storedPrivate, keys.getPrivateKey(name));
}

void TestKeyManager::unwritableStoreIsNotSuccess()
{
#ifdef Q_OS_WIN
    QSKIP("a file in the way of the INI store's folder; the registry store has no folder");
#endif
    const QString name = QStringLiteral("nostore");
    QVERIFY(QDir().mkpath(documentsDir()));
    KeyManager keys;
    // A file where the store's folder belongs: root cannot write the store either.
    const QString storeFolder = QFileInfo(storePath()).absolutePath();
    QVERIFY(QDir(storeFolder).removeRecursively());
    QVERIFY(TestFiles::write(storeFolder, "in the way\n"));

    LogCapture log;
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    const unsigned long result = keys.generateKeyPair(name, kPassword);
    QCOMPARE(result, kAllOnes);
    QVERIFY2(!log.texts(QtCriticalMsg).filter(QRegularExpression(QStringLiteral(
                            "^Can't write key pair store:  QSettings::AccessError \\S*keystore\\.cpp \\d+$"))).isEmpty(),
             qPrintable(log.texts().join(QLatin1Char('\n'))));
    for (const QString& line : log.texts())
        QVERIFY2(!line.contains(kPassword) && !line.contains(QStringLiteral("PRIVATE KEY")), qPrintable(line));
    // No public key goes out for a private key that is not on disk, and no pair is listed.
    QVERIFY(!QFileInfo::exists(documentsFile(name)));
    QCOMPARE(changed.count(), 0);
    QVERIFY(keys.keyNameList().isEmpty());

    // Once the store can be written again, the next change is flushed and reported clean.
    QVERIFY(QFile::remove(storeFolder));
    log.clear();
    QCOMPARE(keys.generateKeyPair(name, kPassword), 1ul);
    QVERIFY2(log.texts(QtCriticalMsg).isEmpty(), qPrintable(log.texts().join(QLatin1Char('\n'))));
    QCOMPARE(readStoreFile().value(QStringLiteral("Keypairs/size")), QStringLiteral("1"));
}

void TestKeyManager::truncatedStoreIsNotSuccess()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to cut the store short");
#else
    const QStringList earlier { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    seedStore(earlier);
    const QByteArray before = TestFiles::read(storePath());
    QVERIFY(before.size() > 300);
    QVERIFY(QDir().mkpath(documentsDir()));
    const QString name = QStringLiteral("cutshort");
    {
        LogCapture log;
        KeyManager keys;
        unsigned long result = 0;
        {
            // A write reports the bytes that fit; the new store is cut short where it is written.
            const FileSizeLimit limit(300);
            QVERIFY(limit.active());
            result = keys.generateKeyPair(name, kPassword);
        }
        // The store cut short never took the place of the one on disk.
        QCOMPARE(TestFiles::read(storePath()), before);
        QCOMPARE(result, kAllOnes);
        QVERIFY2(!log.texts(QtCriticalMsg).filter(locatedLine(QStringLiteral("Can't write key pair store:  read back differs"))).isEmpty(),
                 qPrintable(log.texts().join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(documentsFile(name)));
        // Not listed: it never reached the disk.
        QVERIFY(keys.getPrivateKey(name).isEmpty());
    }
    // Closing the manager writes nothing behind the user's back: the file on disk (a handle in
    // this process could still answer from Qt's cache) holds the earlier keys alone.
    QCOMPARE(TestFiles::read(storePath()), before);
    const QMap<QString, QString> file = readStoreFile();
    const QStringList names = earlier;
    QCOMPARE(file.value(QStringLiteral("Keypairs/size")), QString::number(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        const QString element = QStringLiteral("Keypairs/%1/").arg(i + 1);
        QCOMPARE(file.value(element + QStringLiteral("name")), names.at(i));
        QString stored;
        QVERIFY(decodeStoredByteArray(file.value(element + QStringLiteral("privateKey")), &stored));
        QCOMPARE(stored, fixturePrivateKey(names.at(i)));
    }
#endif
}

void TestKeyManager::changeNotStoredIsNeitherShownNorStoredLater_data()
{
    QTest::addColumn<StoreTrouble::Kind>("trouble");
    QTest::addColumn<bool>("generate"); // else delete

    for (const bool generate : { true, false }) {
        const char* change = generate ? "generate" : "delete";
        QTest::addRow("%s, lock held by another process", change) << StoreTrouble::Kind::LockHeld << generate;
        QTest::addRow("%s, folder on a full disk", change) << StoreTrouble::Kind::FolderFull << generate;
        QTest::addRow("%s, room for the lock only", change) << StoreTrouble::Kind::RoomForTheLockOnly << generate;
    }
}

void TestKeyManager::changeNotStoredIsNeitherShownNorStoredLater()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a small file system mounted for the store's folder");
#else
    QFETCH(StoreTrouble::Kind, trouble);
    QFETCH(bool, generate);

    const QStringList stored { QStringLiteral("alpha"), QStringLiteral("bravo") };
    seedStore(stored);
    const QByteArray before = TestFiles::read(storePath());
    QVERIFY(QDir().mkpath(documentsDir()));
    const QString name = generate ? QStringLiteral("newpair") : QStringLiteral("alpha");

    auto keys = std::make_unique<KeyManager>();
    std::optional<StoreTrouble::HeldLock> lock;
    std::optional<StoreTrouble::FullFolder> full;
    if (trouble == StoreTrouble::Kind::LockHeld) {
        lock.emplace();
        QVERIFY(lock->held());
    } else {
        full.emplace(trouble == StoreTrouble::Kind::RoomForTheLockOnly);
        if (!StoreTrouble::FullFolder::kPossible)
            QSKIP(qPrintable(full->problem()));
        QVERIFY2(full->problem().isEmpty(), qPrintable(full->problem()));
    }

    QSignalSpy changed(keys.get(), &KeyManager::keyListChanged);
    QSignalSpy notStored(keys.get(), &KeyManager::changeNotStored);
    QElapsedTimer waited;
    waited.start();
    if (generate)
        QCOMPARE(keys->generateKeyPair(name, kPassword), kAllOnes);
    else
        keys->delKey(name);
    // The window does not freeze while another Vaultrix holds the store.
    QVERIFY2(waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));

    // The user is told, and sees the list as the store holds it.
    QCOMPARE(notStored.count(), 1);
    QCOMPARE(notStored.at(0).at(0).toInt(),
             int(trouble == StoreTrouble::Kind::LockHeld ? KeyManager::StoreBusy : KeyManager::StoreNotWritten));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(toStrings(keys->keyNameList()), stored);
    QCOMPARE(toStrings(keys->getSortKeyNameList()), stored);
    if (generate) {
        // Nothing of a pair that is not stored goes out: no public key, no export.
        QVERIFY(!keys->existKeyPairName(name));
        QVERIFY(keys->getPrivateKey(name).isEmpty());
        QVERIFY(!QFileInfo::exists(documentsFile(name)));
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QVERIFY(!keys->exportPublicKey(name, out.filePath(QStringLiteral("export.pem"))));
        QVERIFY(QDir(out.path()).isEmpty());
    } else {
        QCOMPARE(keys->getPrivateKey(name), fixturePrivateKey(name));
    }
    if (full) {
        // A failed write leaves nothing beside the store.
        QCOMPARE(full->files(), QStringList { QFileInfo(storePath()).fileName() });
        QVERIFY(full->freeSpace());
    } else {
        lock->release();
    }

    // Once the store can be written again nothing is written behind the user's back, not even
    // when the program ends.
    QCOMPARE(TestFiles::read(storePath()), before);
    if (generate) {
        // Nor backed up (the save dialog remembers its folder in the store's file).
        QTemporaryDir out;
        QVERIFY(out.isValid());
        answerSaveDialog(out.filePath(QStringLiteral("backup.pem")));
        QSignalSpy backedUp(keys.get(), &KeyManager::backupFinished);
        keys->backupKeyPair(name);
        QCOMPARE(backedUp.count(), 1);
        QVERIFY(!backedUp.at(0).at(0).toBool());
        QVERIFY(QDir(out.path()).isEmpty());
    }
    const QMap<QString, QString> pairsBefore = readStoreFile();
    keys.reset();
    QCOMPARE(readStoreFile(), pairsBefore);
    KeyManager again;
    QCOMPARE(toStrings(again.keyNameList()), stored);

    // And the change the user makes again now is stored.
    if (generate) {
        QCOMPARE(again.generateKeyPair(name, kPassword), 1ul);
        QCOMPARE(toStrings(KeyManager().keyNameList()), stored + QStringList { name });
    } else {
        again.delKey(name);
        QCOMPARE(toStrings(KeyManager().keyNameList()), QStringList { QStringLiteral("bravo") });
    }
#endif
}

void TestKeyManager::importOrPasswordChangeNotStoredIsSaid_data()
{
    QTest::addColumn<StoreTrouble::Kind>("trouble");
    QTest::addColumn<bool>("import"); // else the password is changed

    for (const bool import : { true, false }) {
        const char* change = import ? "import" : "password change";
        QTest::addRow("%s, lock held by another process", change) << StoreTrouble::Kind::LockHeld << import;
        QTest::addRow("%s, folder on a full disk", change) << StoreTrouble::Kind::FolderFull << import;
    }
}

void TestKeyManager::importOrPasswordChangeNotStoredIsSaid()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a small file system mounted for the store's folder");
#else
    QFETCH(StoreTrouble::Kind, trouble);
    QFETCH(bool, import);

    const Keys::KeyPairEntry alpha = testPair(QStringLiteral("alpha"), 0, kPassword);
    seedEntries({ alpha });
    const QByteArray before = TestFiles::read(storePath());
    QVERIFY(QDir().mkpath(documentsDir()));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString backup = work.filePath(QStringLiteral("restored-backup.pem"));
    QVERIFY(TestFiles::write(backup, Keys::backupFileText(testPair(QStringLiteral("restored"), 1, kPassword))));

    auto keys = std::make_unique<KeyManager>();
    std::optional<StoreTrouble::HeldLock> lock;
    std::optional<StoreTrouble::FullFolder> full;
    if (trouble == StoreTrouble::Kind::LockHeld) {
        lock.emplace();
        QVERIFY(lock->held());
    } else {
        full.emplace(false);
        QVERIFY2(full->problem().isEmpty(), qPrintable(full->problem()));
    }
    QSignalSpy changed(keys.get(), &KeyManager::keyListChanged);
    QSignalSpy notStored(keys.get(), &KeyManager::changeNotStored);
    if (import) {
        const QVariantMap result = keys->importKeyPair(backup, QStringLiteral("restored"), kPassword);
        QCOMPARE(result.value(QStringLiteral("result")).toInt(), int(Keys::PairResult::StoreNotWritten));
        QVERIFY(!keys->existKeyPairName(QStringLiteral("restored")));
        QVERIFY(!QFileInfo::exists(documentsFile(QStringLiteral("restored"))));
    } else {
        QCOMPARE(keys->changeKeyPassword(QStringLiteral("alpha"), kPassword, QStringLiteral("N3wPassw0rd")),
                 int(Keys::KeyStore::PasswordChange::StoreNotWritten));
        QCOMPARE(keys->getPrivateKey(QStringLiteral("alpha")), alpha.privateKey);
    }
    // The user is told, and the list stays as the store holds it.
    QCOMPARE(notStored.count(), 1);
    QCOMPARE(notStored.at(0).at(0).toInt(),
             int(trouble == StoreTrouble::Kind::LockHeld ? KeyManager::StoreBusy : KeyManager::StoreNotWritten));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(toStrings(keys->keyNameList()), QStringList { QStringLiteral("alpha") });
    if (full)
        QVERIFY(full->freeSpace());
    else
        lock->release();
    // Nothing is written behind the user's back, not even when the program ends.
    keys.reset();
    QCOMPARE(TestFiles::read(storePath()), before);
#endif
}

void TestKeyManager::passwordChangeLeftTheListBehindTheStore_data()
{
    QTest::addColumn<bool>("deleted"); // else another window added a pair
    QTest::newRow("another window added a pair") << false;
    QTest::newRow("another window deleted the pair") << true;
}

void TestKeyManager::passwordChangeLeftTheListBehindTheStore()
{
    QFETCH(bool, deleted);

    seedEntries({ testPair(QStringLiteral("alpha"), 0, kPassword) });
    QVERIFY(QDir().mkpath(documentsDir()));
    KeyManager first;
    KeyManager second;
    if (deleted)
        second.delKey(QStringLiteral("alpha"));
    else
        QCOMPARE(second.generateKeyPair(QStringLiteral("bravo"), kPassword), 1ul);

    // The change reads the store afresh under its lock; the list shown follows what it read.
    QSignalSpy changed(&first, &KeyManager::keyListChanged);
    QCOMPARE(first.changeKeyPassword(QStringLiteral("alpha"), kPassword, QStringLiteral("N3wPassw0rd")),
             int(deleted ? Keys::KeyStore::PasswordChange::NotStored : Keys::KeyStore::PasswordChange::Changed));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(toStrings(first.keyNameList()), toStrings(second.keyNameList()));
}

void TestKeyManager::sharedNameIsReportedAsDamageAndNoPairIsLost()
{
    // Three sound pairs, two of them under one name: the shared name is the only damage.
    const QString& password = kPassword;
    const Keys::KeyPairEntry first = testPair(QStringLiteral("twin"), 0, password);
    const Keys::KeyPairEntry second = testPair(QStringLiteral("twin"), 1, password);
    seedEntries({ first, testPair(QStringLiteral("other"), 2, password), second });
    const QByteArray before = TestFiles::read(storePath());
    QVERIFY(QDir().mkpath(documentsDir()));

    LogCapture log;
    KeyManager keys;
    QVERIFY(keys.storeDamaged());
#ifdef Q_OS_WIN
    // The store is the registry: the copy is the array as it was read, as INI text.
    const QByteArray copy = TestFiles::read(keys.damagedStoreCopy());
    QVERIFY2(copy.contains("1\\name=twin\n") && copy.contains("3\\name=twin\n"), copy.constData());
#else
    QCOMPARE(TestFiles::read(keys.damagedStoreCopy()), before);
#endif
    const QString said = QStringLiteral("key pairs 1 and 3 (in stored order) share the name 'twin'");
    QVERIFY2(!log.texts(QtWarningMsg).filter(said).isEmpty(), qPrintable(log.texts().join(QLatin1Char('\n'))));

    // A rewrite keeps both pairs of the name: neither key is lost.
    QCOMPARE(keys.generateKeyPair(QStringLiteral("fresh"), kPassword), 1ul);
    const QStringList all { QStringLiteral("twin"), QStringLiteral("other"), QStringLiteral("twin"), QStringLiteral("fresh") };
    QCOMPARE(toStrings(keys.keyNameList()), all);
    QCOMPARE(toStrings(KeyManager().keyNameList()), all);

    // Deleting the one lookups reach makes the other reachable, and the store sound again.
    keys.delKey(QStringLiteral("twin"));
    KeyManager reloaded;
    QCOMPARE(toStrings(reloaded.keyNameList()), all.mid(1));
    QCOMPARE(reloaded.getPrivateKey(QStringLiteral("twin")), second.privateKey);
    QVERIFY(!reloaded.storeDamaged());
}

void TestKeyManager::exportWritesPublicKey_data()
{
    QTest::addColumn<ExportTarget>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("finished"); // -1 no signal, 0 false, 1 true

    QTest::newRow("new file") << ExportTarget::NewFile << "alpha" << 1;
    QTest::newRow("existing file replaced") << ExportTarget::ExistingFile << "alpha" << 1;
    QTest::newRow("cancelled") << ExportTarget::Cancel << "alpha" << -1;
    QTest::newRow("folder does not exist") << ExportTarget::MissingFolder << "alpha" << 0;
    QTest::newRow("folder in place of the file") << ExportTarget::FolderInPlace << "alpha" << 0;
    QTest::newRow("name not stored") << ExportTarget::ExistingFile << "ghost" << 0;
}

void TestKeyManager::exportWritesPublicKey()
{
    QFETCH(ExportTarget, target);
    QFETCH(QString, name);
    QFETCH(int, finished);

    seedStore({ QStringLiteral("alpha") });
    QTemporaryDir start;
    QTemporaryDir dir;
    QVERIFY(start.isValid() && dir.isValid());
    LastDirectorySaver().saveLastDirectory(start.path());

    QString chosen = dir.filePath(QStringLiteral("chosen.pem"));
    QString chosenFolder = dir.path();
    switch (target) {
    case ExportTarget::NewFile:
        break;
    case ExportTarget::ExistingFile:
        QVERIFY(TestFiles::write(chosen, "earlier file\n"));
        break;
    case ExportTarget::Cancel:
        chosen.clear();
        break;
    case ExportTarget::MissingFolder:
        chosenFolder = dir.filePath(QStringLiteral("missing"));
        chosen = chosenFolder + QStringLiteral("/chosen.pem");
        break;
    case ExportTarget::FolderInPlace:
        QVERIFY(QDir().mkpath(chosen));
        break;
    }
    const QByteArray before = TestFiles::read(chosen);

    answerSaveDialog(chosen);
    KeyManager keys;
    QSignalSpy saved(&keys, &KeyManager::saveFinished);
    keys.regenKey(name);

    QCOMPARE(m_saveDialogCalls.size(), 1);
    QCOMPARE(m_saveDialogCalls.at(0).caption, QStringLiteral("Save File"));
    QCOMPARE(m_saveDialogCalls.at(0).dir, start.path() + QLatin1Char('/') + name + QStringLiteral(".PEM"));
    QCOMPARE(m_saveDialogCalls.at(0).filter, QStringLiteral("PEM Files (*.pem)"));

    if (finished < 0) {
        QCOMPARE(saved.count(), 0);
    } else {
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), finished == 1);
    }
    if (finished == 1)
        QCOMPARE(TestFiles::read(chosen), fixturePublicKey(name).toUtf8());
    else if (target != ExportTarget::Cancel)
        QCOMPARE(TestFiles::read(chosen), before);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));

    // The folder is remembered before and regardless of the write; a cancel keeps the old one.
    QScopedPointer<QSettings> store(newStoreHandle());
    const QString remembered = finished < 0 ? start.path() : chosenFolder;
    QCOMPARE(store->value(QStringLiteral("lastDirectory")).toString(), remembered);

    // The next dialog opens there, or in Documents when that folder does not exist.
    answerSaveDialog(QString());
    keys.regenKey(name);
    QCOMPARE(m_saveDialogCalls.size(), 2);
    const QString opened = target == ExportTarget::MissingFolder ? Platform::documentsPath() : remembered;
    QCOMPARE(m_saveDialogCalls.at(1).dir, opened + QLatin1Char('/') + name + QStringLiteral(".PEM"));
    QCOMPARE(saved.count(), finished < 0 ? 0 : 1);
}

void TestKeyManager::failedExportWriteIsNotSuccess()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make the write fail");
#else
    seedStore({ QStringLiteral("alpha") });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("alpha.PEM"));
    QVERIFY(TestFiles::write(chosen, "earlier file\n"));

    std::optional<FileSizeLimit> limit;
    FileDialogs::setSaveFileHandler([&](const QString&, const QString&, const QString&) {
        limit.emplace(16);
        return chosen;
    });
    LogCapture log;
    KeyManager keys;
    QSignalSpy saved(&keys, &KeyManager::saveFinished);
    keys.regenKey(QStringLiteral("alpha"));
    QVERIFY(limit && limit->active());
    limit.reset();

    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toBool(), false);
    QVERIFY(log.contains(QStringLiteral("Can't write public key file: "), QtCriticalMsg));
    QCOMPARE(TestFiles::read(chosen), QByteArray("earlier file\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("alpha.PEM") });
#endif
}

void TestKeyManager::twoExportsAreIdentical()
{
    seedEntries({ { QStringLiteral("shared"), m_sharedPrivateKey, m_sharedPublicKey } });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    KeyManager keys;
    QSignalSpy saved(&keys, &KeyManager::saveFinished);
    for (const QString& file : { QStringLiteral("first.PEM"), QStringLiteral("second.pem") }) {
        answerSaveDialog(dir.filePath(file));
        keys.regenKey(QStringLiteral("shared"));
    }
    QCOMPARE(saved.count(), 2);
    QVERIFY(saved.at(0).at(0).toBool() && saved.at(1).at(0).toBool());
    // Both equal the file generation wrote into Documents.
    QCOMPARE(TestFiles::read(dir.filePath(QStringLiteral("first.PEM"))), m_sharedDocumentsFile);
    QCOMPARE(TestFiles::read(dir.filePath(QStringLiteral("second.pem"))), m_sharedDocumentsFile);
}

void TestKeyManager::exportSharesLastDirectory()
{
    seedStore({ QStringLiteral("alpha") });
    QTemporaryDir selected;
    QTemporaryDir exported;
    QVERIFY(selected.isValid() && exported.isValid());
    KeyManager keys;

    // Nothing remembered yet: the dialog starts in Documents.
    answerSaveDialog(QString());
    keys.regenKey(QStringLiteral("alpha"));
    QCOMPARE(m_saveDialogCalls.last().dir, Platform::documentsPath() + QStringLiteral("/alpha.PEM"));

    // A folder remembered by another user of the memory (the media file selection) is offered.
    LastDirectorySaver().saveLastDirectory(selected.path());
    keys.regenKey(QStringLiteral("alpha"));
    QCOMPARE(m_saveDialogCalls.last().dir, selected.path() + QStringLiteral("/alpha.PEM"));

    // And the export's folder is what the other user finds next.
    answerSaveDialog(exported.filePath(QStringLiteral("alpha.PEM")));
    keys.regenKey(QStringLiteral("alpha"));
    QCOMPARE(LastDirectorySaver().loadLastDirectory(), exported.path());
}

QTEST_GUILESS_MAIN(TestKeyManager)
#include "tst_keymanager.moc"
