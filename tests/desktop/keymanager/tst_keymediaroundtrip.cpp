/*
 * Runs keys and media through the real key manager and decryptor, with handlers answering in place
 * of file dialogs. The setup generates one pair named "camera", exports its public half and keeps
 * both halves in members that the decryption test reads. That test encrypts generated bytes to the
 * exported key, decrypts the files and compares the results. The last test exports the same stored
 * pair again, so it too depends on the setup having run. Handlers are installed through static
 * functions and outlive the test that set them, so they are cleared after each one.
 */
#include "crypto/pemkeys.h"
#include "filedecryptor.h"
#include "keymanager.h"
#include "keystoretestutil.h"
#include "media/mediafile.h"
#include "frame/filedialogs.h"
#include "testencryptor.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace KeyStoreTest;

namespace {

// The failing data row uses a password that differs from this one only in its last digit.
const QString kPassword = QStringLiteral("C4meraRoll2048");

} // namespace

// A pair made by the key manager, its exported public key in the camera's hands, and its
// stored private key in the decryptor's: media must come back byte for byte.
class TestKeyMediaRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void generatedPairDecryptsMedia_data();
    void generatedPairDecryptsMedia();
    void exportSharesFolderWithFileSelection();

private:
    // Filled once by initTestCase() and only read afterwards, so both data rows work on the same
    // pair.
    QByteArray m_exportedPublicKey;
    QString m_privateKey;
};

void TestKeyMediaRoundTrip::initTestCase()
{
    QVERIFY2(homeIsIsolated(), "run through tests/isolated.sh: the tests write into the home directory");
    clearStore();
    QVERIFY(QDir().mkpath(documentsDir()));

    KeyManager keys;
    QCOMPARE(keys.generateKeyPair(QStringLiteral("camera"), kPassword), 1ul);
    m_privateKey = keys.getPrivateKey(QStringLiteral("camera"));

    // The file the user carries to the tablet: the export, equal to the one in Documents.
    QTemporaryDir exportDir;
    QVERIFY(exportDir.isValid());
    const QString exported = exportDir.filePath(QStringLiteral("camera.PEM"));
    FileDialogs::setSaveFileHandler([exported](const QString&, const QString&, const QString&) { return exported; });
    // The spy must exist before regenKey(): the count is checked right after the call, without
    // waiting for events.
    QSignalSpy saved(&keys, &KeyManager::saveFinished);
    keys.regenKey(QStringLiteral("camera"));
    // Cleared before the checks, because a failing QCOMPARE returns from the function at once.
    FileDialogs::setSaveFileHandler({});
    QCOMPARE(saved.count(), 1);
    QVERIFY(saved.at(0).at(0).toBool());
    m_exportedPublicKey = TestFiles::read(exported);
    QCOMPARE(m_exportedPublicKey, TestFiles::read(documentsFile(QStringLiteral("camera"))));
}

void TestKeyMediaRoundTrip::cleanup()
{
    // Qt Test calls this after each test function and data row, even a failed one. The handlers of
    // exportSharesFolderWithFileSelection() capture its locals by reference and would dangle if
    // they stayed installed.
    FileDialogs::setSaveFileHandler({});
    FileDialogs::setOpenFilesHandler({});
}

void TestKeyMediaRoundTrip::generatedPairDecryptsMedia_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("opens");

    QTest::newRow("its password") << kPassword << true;
    QTest::newRow("other password") << QStringLiteral("C4meraRoll2049") << false;
}

void TestKeyMediaRoundTrip::generatedPairDecryptsMedia()
{
    QFETCH(QString, password);
    QFETCH(bool, opens);

    const Crypto::PublicKey publicKey = Crypto::readPublicKey(m_exportedPublicKey);
    QVERIFY(publicKey);

    QTemporaryDir inputs;
    QTemporaryDir outputs;
    QVERIFY(inputs.isValid() && outputs.isValid());
    struct Media
    {
        QString input;
        QString output;
        qsizetype size;
    };
    // Head only, a body of one byte, and a body that is not a whole number of blocks.
    const QList<Media> media {
        { QStringLiteral("IMG_0001.JP_"), QStringLiteral("IMG_0001.JPG"), TestEncryptor::kHeadSize },
        { QStringLiteral("IMG_0002.DN_"), QStringLiteral("IMG_0002.DNG"), TestEncryptor::kHeadSize + 1 },
        { QStringLiteral("CLIP_0003.MO_"), QStringLiteral("CLIP_0003.MOV"), TestEncryptor::kHeadSize + 70001 },
    };
    QList<QUrl> files;
    QList<QByteArray> plains;
    // The seed runs 7, 8, 9 over the three files, so contents are repeatable from run to run.
    quint32 seed = 7;
    for (const Media& item : media) {
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(item.size, seed);
        const QString path = inputs.filePath(item.input);
        QVERIFY(TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys({ publicKey.get() }, seed)));
        files << QUrl::fromLocalFile(path);
        plains << plain;
        ++seed;
    }

    FileDecryptor decryptor;
    const unsigned long loaded = decryptor.decryptPrivateKey(m_privateKey, password);
    // With the wrong password the count must be something other than 1; that row then ends here,
    // with no key to decrypt with.
    QCOMPARE(loaded == 1, opens);
    if (!opens)
        return;

    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(files, QUrl::fromLocalFile(outputs.path()));
    // Two changes are expected, busy on and busy off, so a count of 2 means the run has ended. The
    // macro keeps processing events for up to 60 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 60000);
    QCOMPARE(decryptor.progress(), 1.0f);
    QCOMPARE(decryptor.hasDecryptionError(), false);
    QCOMPARE(decryptor.decryptionMessages(),
             QList<FileDecryptor::ResultCode>(media.size(), FileDecryptor::ResultCode::success));
    for (int i = 0; i < media.size(); ++i)
        QCOMPARE(TestFiles::read(outputs.filePath(media.at(i).output)), plains.at(i));
}

void TestKeyMediaRoundTrip::exportSharesFolderWithFileSelection()
{
    QTemporaryDir selected;
    QTemporaryDir exported;
    QVERIFY(selected.isValid() && exported.isValid());
    // The two objects are never connected here, so the folder has to pass between them by some
    // state they share.
    KeyManager keys;
    FileDecryptor decryptor;

    QStringList openedIn;
    const QString chosen = selected.filePath(QStringLiteral("IMG_0001.JP_"));
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString& dir, const QString&) {
        openedIn << dir;
        return QStringList { chosen };
    });
    QStringList proposed;
    // Captured by reference: empty during the first export, which only records the proposed path,
    // and set before the second.
    QString answer;
    FileDialogs::setSaveFileHandler([&](const QString&, const QString& dir, const QString&) {
        proposed << dir;
        return answer;
    });

    // Choosing media in a folder makes the export dialog open there.
    QCOMPARE(decryptor.selectFiles(), QStringList { chosen });
    keys.regenKey(QStringLiteral("camera"));
    QCOMPARE(proposed.value(0), selected.path() + QStringLiteral("/camera.PEM"));

    // Saving a public key in a folder makes the next file selection open there.
    answer = exported.filePath(QStringLiteral("camera.PEM"));
    // Created after the first export, so it counts only the second.
    QSignalSpy saved(&keys, &KeyManager::saveFinished);
    keys.regenKey(QStringLiteral("camera"));
    QCOMPARE(saved.count(), 1);
    decryptor.selectFiles();
    // Index 1 is the second selection; value() yields an empty string if the handler was not
    // called again, so the comparison fails instead of reading out of range.
    QCOMPARE(openedIn.value(1), exported.path());
}

// No GUI application is needed, since the handlers replace the dialogs.
QTEST_GUILESS_MAIN(TestKeyMediaRoundTrip)
#include "tst_keymediaroundtrip.moc"
