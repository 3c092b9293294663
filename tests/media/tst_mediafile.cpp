/*
 * Exercises the decryption of media files with inputs it encrypts itself, then compares the result
 * code, the log lines and the exact folder contents with what it expects. A typical test builds a
 * recipe from numbered test keys, writes the encrypted file into a temporary folder, calls into
 * Media and checks the output by its SHA-256. An encrypted file is as long as its plain content
 * plus a fixed trailer of key slots, and the size arithmetic below rests on that. Failing cases
 * also check that no output or temporary file appears and that an earlier output keeps its
 * content. The tests share no state, so they can run singly, and one of them starts this same
 * program again to do so.
 */
#include "crypto/ciphers.h"
#include "media/mediafile.h"

#include "filesizelimit.h"
#include "logcapture.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testkeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <atomic>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Media::ResultCode;

namespace {
constexpr qint64 kHead = TestEncryptor::kHeadSize;
// The trailer is 1554 bytes: three slots of 518, each made of a 256-byte wrapped key, a 256-byte
// wrapped IV and a 6-byte identifier.
constexpr qint64 kTrailer = TestEncryptor::kTrailerSize;

// The position in the list is the slot number, and a negative index gives a null key, which stands
// for an unused slot. So { -1, -1, 0 } puts key 0 into slot 2 and leaves slots 0 and 1 without a
// recipient.
QList<EVP_PKEY*> keysFor(const QList<int>& indices)
{
    QList<EVP_PKEY*> keys;
    for (int index : indices)
        keys << (index < 0 ? nullptr : TestKeys::key(index));
    return keys;
}

// Goes through Media itself, so a test that uses it checks the lookup but not how an identifier is
// formed. That is compared with the independent TestKeys::identifier in
// keyIdentifierIsHashOfPublicPem and readSlotIdentifiers.
QByteArray identifierOf(int index)
{
    return Media::keyIdentifier(TestKeys::key(index));
}

// Hidden entries are listed too, so a leftover temporary file whose name starts with a dot still
// fails a comparison. Sorting by name fixes the order the expected lists must follow: "BIG.MOV"
// comes before "BIG.MO_" because 'V' sorts before the underscore.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds each one the rows of
// the slot with the same name plus _data. The check macros return from the slot on failure, so
// cleanup that must happen in any case belongs in a destructor or ahead of the first check.
class TestMediaFile : public QObject
{
    Q_OBJECT

private slots:
    void keyIdentifierIsHashOfPublicPem();
    void findKeySlotFirstMatchWins_data();
    void findKeySlotFirstMatchWins();
    void outputPathFor_data();
    void outputPathFor();
    void unsupportedSuffixIsLogged();
    void localPathGivesTheRealPath_data();
    void localPathGivesTheRealPath();

    void decryptsVectors_data();
    void decryptsVectors();
    void failuresLeaveNoOutput_data();
    void failuresLeaveNoOutput();
    void unreadableInputIsFormatError_data();
    void unreadableInputIsFormatError();
    void fileTooShortForLayoutIsFormatError_data();
    void fileTooShortForLayoutIsFormatError();
    void wrongLengthContentKeyIsKeyError_data();
    void wrongLengthContentKeyIsKeyError();
    void existingOutputIsReplaced();
    void failedWriteIsNotSuccess();
    void unwritableSaveFolderIsSaveError_data();
    void unwritableSaveFolderIsSaveError();
    void readSlotIdentifiers();
    void unwrappingAheadIsQuiet_data();
    void unwrappingAheadIsQuiet();
    void staleUnwrappedKeyIsNotUsed();
    void aesDecryptRejectsPartialBlock();
    void sparseInputCutShortWhileReadIsSaveError();
    void failedSaveLeftItsTemporaryFile_data();
    void failedSaveLeftItsTemporaryFile();
    void replacedFileKeepsItsModeExactly_data();
    void replacedFileKeepsItsModeExactly();
    void outputCarriesTheInputsModificationTime();
};

void TestMediaFile::keyIdentifierIsHashOfPublicPem()
{
    // The hash covers the PEM text and not the DER bytes, so even a different line length in the
    // PEM output would change it and with it the identifiers.
    const QByteArray hash = Media::publicKeyHash(TestKeys::key(0));
    QCOMPARE(hash.size(), 32);
    QCOMPARE(hash, TestEncryptor::sha256(TestKeys::publicPem(0)));
    // Built independently from the DER form and the PEM line rules.
    QCOMPARE(Media::keyIdentifier(TestKeys::key(0)), TestKeys::identifier(0));
    // Guards against an identifier that comes out the same whatever the key.
    QVERIFY(Media::keyIdentifier(TestKeys::key(0)) != Media::keyIdentifier(TestKeys::key(1)));
    // A null key gives an empty hash instead of a crash. The "no key loaded" row of
    // failuresLeaveNoOutput also asks for the identifier of a null key.
    QVERIFY(Media::publicKeyHash(nullptr).isEmpty());
}

// slotKeys lists the test key of each slot, loaded is the key searched for, and an expected slot
// of -1 means that no slot matches.
void TestMediaFile::findKeySlotFirstMatchWins_data()
{
    QTest::addColumn<QList<int>>("slotKeys");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("expectedSlot");
    QTest::newRow("slot 0") << QList<int>{ 0, 1, 2 } << 0 << 0;
    QTest::newRow("slot 1") << QList<int>{ 1, 0, 2 } << 0 << 1;
    QTest::newRow("slot 2 only") << QList<int>{ -1, -1, 0 } << 0 << 2;
    // Slots 1 and 2 both belong to key 0, and the lower one has to be chosen.
    QTest::newRow("twice, first wins") << QList<int>{ 1, 0, 0 } << 0 << 1;
    QTest::newRow("other keys only") << QList<int>{ 1, 2, -1 } << 0 << -1;
    QTest::newRow("no slot used") << QList<int>{} << 0 << -1;
}

// Builds only the trailer, without a file around it, and searches it by identifier and by key;
// both ways must agree on the slot.
void TestMediaFile::findKeySlotFirstMatchWins()
{
    QFETCH(QList<int>, slotKeys);
    QFETCH(int, loaded);
    QFETCH(int, expectedSlot);
    const QByteArray trailer = TestEncryptor::trailer(TestEncryptor::forKeys(keysFor(slotKeys), 7));
    QCOMPARE(trailer.size(), qsizetype(kTrailer));
    const Media::KeySlot slot = Media::findKeySlot(trailer, identifierOf(loaded));
    QCOMPARE(slot.slotIndex, expectedSlot);
    QCOMPARE(Media::findKeySlot(trailer, TestKeys::key(loaded)).slotIndex, expectedSlot);
    // When nothing matches, the wrapped key and IV must be empty as well, so that a caller who
    // overlooks the index has no stray bytes to work on.
    if (expectedSlot < 0) {
        QVERIFY(slot.encryptedKey.isEmpty());
        QVERIFY(slot.encryptedIv.isEmpty());
        return;
    }
    // For slot 2 the wrapped key starts at 2 * 518 = 1036 and the wrapped IV at 1292; the
    // identifier fills the last six bytes, 1548 to 1553.
    QCOMPARE(slot.encryptedKey, trailer.mid(518 * expectedSlot, 256));
    QCOMPARE(slot.encryptedIv, trailer.mid(518 * expectedSlot + 256, 256));
    // Unwrapping with the private key shows that the right bytes were cut out: an AES-256 key has
    // 32 bytes and its IV 16. An offset wrong by one byte would make RSA fail.
    QCOMPARE(Crypto::rsaDecrypt(TestKeys::key(loaded), slot.encryptedKey).size(), 32);
    QCOMPARE(Crypto::rsaDecrypt(TestKeys::key(loaded), slot.encryptedIv).size(), 16);
}

void TestMediaFile::outputPathFor_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: not supported
    QTest::newRow("photo") << "/in/IMG_0001.JP_" << "/out/IMG_0001.JPG";
    QTest::newRow("raw") << "/in/IMG_0001.DN_" << "/out/IMG_0001.DNG";
    QTest::newRow("video") << "/in/MOV_0001.MO_" << "/out/MOV_0001.MOV";
    // The suffix is taken after the last dot but the base name ends at the first one, so "A.B.JP_"
    // and "A.C.JP_" would both become "A.JPG" in the same folder.
    QTest::newRow("base name ends at first dot") << "/in/A.B.JP_" << "/out/A.JPG";
    QTest::newRow("percent and space") << "/in/100% done.JP_" << "/out/100% done.JPG";
    QTest::newRow("lower-case suffix") << "/in/IMG_0001.jp_" << "";
    QTest::newRow("plain jpeg") << "/in/IMG_0001.JPG" << "";
    QTest::newRow("suffix not last") << "/in/IMG_0001.JP_.bak" << "";
    // Without a dot the whole name is the base name, even though it spells a known suffix.
    QTest::newRow("no suffix") << "/in/JP_" << "";
}

void TestMediaFile::outputPathFor()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    LogCapture log;
    const std::optional<QString> path = Media::outputPathFor(input, QStringLiteral("/out"));
    QCOMPARE(path.has_value(), !expected.isEmpty());
    if (path)
        QCOMPARE(*path, expected);
}

// Pins the rejection to a single debug line that quotes the suffix as it was written, in lower
// case here.
void TestMediaFile::unsupportedSuffixIsLogged()
{
    LogCapture log;
    QVERIFY(!Media::outputPathFor(QStringLiteral("/in/IMG_0001.jp_"), QStringLiteral("/out")));
    const QStringList lines = log.texts(QtDebugMsg);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("This file format is not supported. \"jp_\" :  ")), qPrintable(lines.first()));
    // The line carries the name of the source file it was logged from, so renaming that file
    // breaks this check and the one in failuresLeaveNoOutput.
    QVERIFY(lines.first().contains(QLatin1String("mediafile.cpp ")));
}

void TestMediaFile::localPathGivesTheRealPath_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");
    const QStringList names = { "/m/IMG_0001.JP_", "/m/100%.JP_", "/m/IMG%41.JP_", "/m/a#b.JP_", "/m/a?b.JP_",
                                "/m/with space.JP_", "/m/写真.JP_" };
    for (const QString& name : names)
        QTest::addRow("file url %s", qPrintable(name)) << QUrl::fromLocalFile(name) << name;
    // Plain paths parsed as URLs, as QML hands them over; "%41" cannot survive that parse.
    for (const QString& name : names) {
        // A path parsed as a URL gets split: in "/m/a#b.JP_" the path ends after "a" and "b.JP_"
        // becomes the fragment, and a question mark starts a query in the same way. localPath has
        // to join these parts again to find the file.
        if (!name.contains(QLatin1String("%41")))
            QTest::addRow("parsed %s", qPrintable(name)) << QUrl(name) << name;
    }
}

void TestMediaFile::localPathGivesTheRealPath()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    QCOMPARE(Media::localPath(url), expected);
    QCOMPARE(Media::displayName(Media::localPath(url)), QFileInfo(expected).fileName());
}

// Each row gives the plain size, the key of each slot and the key used to decrypt. With nothing
// past the head the file has the smallest size that is accepted; one byte less is a row of
// fileTooShortForLayoutIsFormatError.
void TestMediaFile::decryptsVectors_data()
{
    QTest::addColumn<qint64>("plainSize");
    QTest::addColumn<QList<int>>("slotKeys");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("otherFileSystem"); // output on tmpfs: no in-kernel copy, the buffer is used
    // Bodies of 0, 1, 15, 16, 17 bytes past the head, and one crossing the 1 MiB copy buffer.
    for (qint64 extra : { 0, 1, 15, 16, 17 })
        QTest::addRow("head + %lld", extra) << kHead + extra << QList<int>{ 0 } << 0 << false;
    // The body needs one full 1 MiB chunk and a second one of 17 bytes, so a loop that stops after
    // the first chunk or rounds up the last one gives a wrong hash.
    QTest::newRow("body crosses copy chunk") << kHead + 1024 * 1024 + 17 << QList<int>{ 0 } << 0 << false;
    QTest::newRow("body crosses copy chunk, other file system")
        << kHead + 2 * 1024 * 1024 + 1 << QList<int>{ 0 } << 0 << true;
    QTest::newRow("slot 2 only") << kHead + 4096 << QList<int>{ -1, -1, 0 } << 0 << false;
    QTest::newRow("three recipients, middle") << kHead + 333 << QList<int>{ 1, 0, 2 } << 0 << false;
    QTest::newRow("three recipients, last") << kHead + 333 << QList<int>{ 1, 2, 0 } << 0 << false;
}

// Encrypts, decrypts and compares size and hash, then lists the folders to see that nothing else
// was left in them.
void TestMediaFile::decryptsVectors()
{
    QFETCH(qint64, plainSize);
    QFETCH(QList<int>, slotKeys);
    QFETCH(int, loaded);
    QFETCH(bool, otherFileSystem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Held until the end of the slot because its destructor removes the folder the output goes to.
    // A null pointer means that this machine offers no second file system, and the row is skipped.
    const std::unique_ptr<QTemporaryDir> shm = otherFileSystem ? TestFiles::otherFileSystemDir() : nullptr;
    if (otherFileSystem && !shm)
        QSKIP("no /dev/shm");
    QVERIFY(!shm || shm->isValid());
    const QString outFolder = otherFileSystem ? shm->path() : dir.path();
    // Deriving the seed from the size makes a failing row give the same bytes again on the next
    // run.
    const quint32 seed = quint32(plainSize);
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(plainSize, seed);
    const QString input = dir.filePath(QStringLiteral("IMG_0001.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys(keysFor(slotKeys), seed)));
    // The encrypted file grows by the trailer alone, with no padding, whatever the length of the
    // body.
    QCOMPARE(QFileInfo(input).size(), plainSize + kTrailer);

    LogCapture log;
    const QString output = outFolder + QStringLiteral("/IMG_0001.JPG");
    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(loaded), identifierOf(loaded)), ResultCode::success);
    QCOMPARE(QFileInfo(output).size(), plainSize);
    QCOMPARE(TestEncryptor::fileSha256(output), TestEncryptor::sha256(plain));
    // A successful run logs nothing at any level, so a stray warning fails the row as well.
    QVERIFY2(log.texts().isEmpty(), qPrintable(log.texts().join('\n')));
    // Nothing but the input and its plain file stays behind.
    QStringList expected = { "IMG_0001.JPG", "IMG_0001.JP_" };
    // Input and output lie in different folders here, and both are listed so that a temporary file
    // is noticed on either side.
    if (otherFileSystem) {
        QCOMPARE(folderEntries(outFolder), QStringList{ "IMG_0001.JPG" });
        expected = QStringList{ "IMG_0001.JP_" };
    }
    QCOMPARE(folderEntries(dir.path()), expected);
}

void TestMediaFile::failuresLeaveNoOutput_data()
{
    QTest::addColumn<QList<int>>("slotKeys");
    QTest::addColumn<QByteArray>("forgedIdentifier"); // slot 0 wrapped for key 1 but labelled so
    QTest::addColumn<bool>("keyLoaded");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::newRow("only for other keys") << QList<int>{ 1, 2, 3 } << QByteArray() << true
                                         << QStringList{ "このキーでは復号化できません: " };
    // The slot is found by its identifier but was wrapped for key 1, so the failure comes at the
    // RSA step and not in the lookup, and the log ends with a different message than in the other
    // two rows.
    QTest::newRow("identifier collision") << QList<int>{ 1 } << QByteArray("loaded") << true
                                          << QStringList{ "failed to decrypt", "failed to decrypt",
                                                          "共通キーの復号に失敗しました: " };
    // Decrypting without a key ends like a file meant for somebody else: the same result code and
    // the same message.
    QTest::newRow("no key loaded") << QList<int>{ 0 } << QByteArray() << false
                                   << QStringList{ "このキーでは復号化できません: " };
}

// Runs each way of having no usable content key and expects KeyError, the input as the only file
// in the folder and the log lines in the given order.
void TestMediaFile::failuresLeaveNoOutput()
{
    QFETCH(QList<int>, slotKeys);
    // Only whether this is empty counts. The bytes that go into slot 0 are the identifier of key
    // 0, not the text from the row.
    QFETCH(QByteArray, forgedIdentifier);
    QFETCH(bool, keyLoaded);
    QFETCH(QStringList, expectedLines);
    QTemporaryDir dir;
    TestEncryptor::Recipe recipe = TestEncryptor::forKeys(keysFor(slotKeys), 3);
    if (!forgedIdentifier.isEmpty())
        recipe.keySlots[0].identifier = identifierOf(0);
    const QString input = dir.filePath(QStringLiteral("IMG_0002.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead + 100, 3), recipe));

    LogCapture log;
    EVP_PKEY* key = keyLoaded ? TestKeys::key(0) : nullptr;
    const QString output = dir.filePath(QStringLiteral("IMG_0002.JPG"));
    QCOMPARE(Media::decryptFileTo(input, output, key, Media::keyIdentifier(key)), ResultCode::KeyError);
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(folderEntries(dir.path()), QStringList({ "IMG_0002.JP_" }));
    const QStringList lines = log.texts(QtDebugMsg);
    QCOMPARE(lines.size(), expectedLines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(expectedLines.at(i)), qPrintable(lines.at(i)));
    QVERIFY(lines.last().contains(QLatin1String("mediafile.cpp ")));
}

void TestMediaFile::unreadableInputIsFormatError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder with a media name") << "folder";
#ifdef Q_OS_UNIX
    // Opening a pipe for reading would wait for a writer and keep the run busy.
    QTest::newRow("named pipe") << "fifo";
#endif
}

void TestMediaFile::unreadableInputIsFormatError()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("GONE.JP_"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(input));
    // Declared outside the Unix block so that the join below compiles on every platform; where no
    // helper was started it is simply not joinable.
    std::thread unblock;
#ifdef Q_OS_UNIX
    std::atomic_bool done(false);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        // Should the pipe be opened after all, a writer comes along so the test ends.
        unblock = std::thread([&] {
            // Waits up to 50 * 100 ms = 5 s for the call to return. After that, opening the pipe
            // for writing releases a reader stuck in open, and the test fails on its checks
            // instead of hanging.
            for (int i = 0; i < 50 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done)
                ::close(::open(QFile::encodeName(input).constData(), O_WRONLY));
        });
    }
#endif
    LogCapture log;
    // The result is stored and compared only after the join. A failing check here would return at
    // once, and destroying a thread that is still joinable ends the whole program.
    const ResultCode code = Media::decryptFileInto(input, dir.path(), TestKeys::key(0), identifierOf(0));
#ifdef Q_OS_UNIX
    // Must be set before the join, or the helper would sit out its full five seconds and then try
    // to open the pipe.
    done = true;
#endif
    if (unblock.joinable())
        unblock.join();
    QCOMPARE(code, ResultCode::fileFormatError);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("GONE.JPG"))));
    const QStringList lines = log.texts(QtCriticalMsg);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Cannot open file:  ")), qPrintable(lines.first()));
    // The problem is reported once as critical, with no second message at debug level.
    QVERIFY(log.texts(QtDebugMsg).isEmpty());
}

// A negative size stands for a file shorter than the trailer: 1 - 1554 = -1553, and adding the
// 1554 again gives a file of one byte.
void TestMediaFile::fileTooShortForLayoutIsFormatError_data()
{
    QTest::addColumn<qint64>("plainSize"); // the encrypted file is 1554 bytes longer, or empty
    QTest::newRow("empty file") << qint64(-kTrailer);
    QTest::newRow("one byte") << qint64(1 - kTrailer);
    QTest::newRow("trailer only") << qint64(0);
    QTest::newRow("head-sized file") << kHead - kTrailer;
    // One byte short of head plus trailer: the head would overlap the key slots.
    QTest::newRow("one byte short") << kHead - 1;
}

// Sizes from zero up are encrypted normally, which gives a valid trailer behind too little
// content. Below zero there is no plain content to encrypt, so random bytes of the wanted length
// are written.
void TestMediaFile::fileTooShortForLayoutIsFormatError()
{
    QFETCH(qint64, plainSize);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("SHORT.JP_"));
    QByteArray data;
    if (plainSize >= 0)
        data = TestEncryptor::encrypt(TestEncryptor::pseudoRandomBytes(plainSize, 5), { TestKeys::key(0) }, 5);
    else
        data = TestEncryptor::pseudoRandomBytes(plainSize + kTrailer, 5);
    QVERIFY(TestFiles::write(input, data));
    // Checks the rows themselves: should the head or trailer size change, a row that is no longer
    // too short fails here and not with a puzzling result code.
    QVERIFY(data.size() < kHead + kTrailer);

    LogCapture log;
    const QString output = dir.filePath(QStringLiteral("SHORT.JPG"));
    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0)), ResultCode::fileFormatError);
    QVERIFY(!QFileInfo::exists(output));
    const QStringList lines = log.texts(QtDebugMsg);
    QCOMPARE(lines.size(), 1);
    // The message must name the input and its real size in bytes, which is what a user needs to
    // recognise a truncated copy.
    QVERIFY2(lines.first().contains(input) && lines.first().contains(QString::number(data.size())),
             qPrintable(lines.first()));
}

// One byte less and one byte more than the valid lengths, 32 for the key and 16 for the IV, with
// the other value correct each time.
void TestMediaFile::wrongLengthContentKeyIsKeyError_data()
{
    QTest::addColumn<int>("keySize");
    QTest::addColumn<int>("ivSize");
    QTest::newRow("key 31") << 31 << 16;
    QTest::newRow("key 33") << 33 << 16;
    QTest::newRow("iv 15") << 32 << 15;
    QTest::newRow("iv 17") << 32 << 17;
}

// Identifier and RSA key fit here, so the slot is found and belongs to this key; only the length
// of what was wrapped is wrong. It must count as a key error before any output appears.
void TestMediaFile::wrongLengthContentKeyIsKeyError()
{
    QFETCH(int, keySize);
    QFETCH(int, ivSize);
    QTemporaryDir dir;
    TestEncryptor::Recipe recipe = TestEncryptor::forKeys({ TestKeys::key(0) }, 9);
    recipe.contentKey = TestEncryptor::pseudoRandomBytes(keySize, 10);
    recipe.contentIv = TestEncryptor::pseudoRandomBytes(ivSize, 11);
    const QString input = dir.filePath(QStringLiteral("ODD.MO_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead + 64, 9), recipe));

    LogCapture log;
    const QString output = dir.filePath(QStringLiteral("ODD.MOV"));
    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0)), ResultCode::KeyError);
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(log.texts(QtDebugMsg).last().startsWith(QStringLiteral("共通キーの復号に失敗しました: ")));
}

void TestMediaFile::existingOutputIsReplaced()
{
    QTemporaryDir dir;
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 5000, 21);
    const QString input = dir.filePath(QStringLiteral("A.B.DN_"));
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys({ TestKeys::key(0) }, 21)));
    const QString output = dir.filePath(QStringLiteral("A.DNG"));
    // Filled with one repeated byte, so any part of the old file that remained, in the middle or
    // past the new end, would change the hash.
    QVERIFY(TestFiles::write(output, QByteArray(10 * 1024 * 1024, 'x')));
    QCOMPARE(Media::decryptFileInto(input, dir.path(), TestKeys::key(0), identifierOf(0)), ResultCode::success);
    QCOMPARE(TestEncryptor::fileSha256(output), TestEncryptor::sha256(plain));
    QCOMPARE(folderEntries(dir.path()), QStringList({ "A.B.DN_", "A.DNG" }));
}

// Cuts off the writing part way and expects FileSaveError with the earlier output untouched, which
// holds only if new content stays out of the old file until it is complete.
void TestMediaFile::failedWriteIsNotSuccess()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    QTemporaryDir dir;
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 2 * 1024 * 1024, 31);
    const QString input = dir.filePath(QStringLiteral("BIG.MO_"));
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys({ TestKeys::key(0) }, 31)));
    const QString output = dir.filePath(QStringLiteral("BIG.MOV"));
    const QByteArray previous("an earlier, complete file");
    QVERIFY(TestFiles::write(output, previous));

    // Writes past 1 MiB fail as on a full disk.
    LogCapture log;
    // Starts as success, so the comparison below passes only if the call really reported the
    // error.
    ResultCode code = ResultCode::success;
    {
        // The limit applies to this block alone. The input is larger than 2 MiB itself and has to
        // be written before it, and the checks afterwards run without it.
        const FileSizeLimit limit(1024 * 1024);
        QVERIFY(limit.active());
        code = Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0));
    }

    QCOMPARE(code, ResultCode::FileSaveError);
    QVERIFY(log.texts(QtDebugMsg).last().startsWith(QStringLiteral("復号化されたファイルを保存できません: ")));
    QFile kept(output);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), previous);
    QCOMPARE(folderEntries(dir.path()), QStringList({ "BIG.MOV", "BIG.MO_" }));
#endif
}

void TestMediaFile::unwritableSaveFolderIsSaveError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("read-only existing output") << "read-only output";
}

void TestMediaFile::unwritableSaveFolderIsSaveError()
{
    QFETCH(QString, kind);
#ifdef Q_OS_UNIX
    if (kind != QLatin1String("missing") && geteuid() == 0) {
        // Permissions do not bind root: the row runs again as nobody, in a folder nobody may use.
        QTemporaryDir shared;
        QVERIFY(shared.isValid());
        QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QTemporaryDir in the child follows TMPDIR. The folder of this process would be closed to
        // the other user, as QTemporaryDir creates its folders for the owner only, hence the wider
        // permissions above.
        environment.insert(QStringLiteral("TMPDIR"), shared.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same program for the current row only, named as function:row, so renaming the
        // slot means changing the string too. The child is no longer root and so skips this
        // branch, which keeps it from starting another child.
        child.start(QStringLiteral("setpriv"),
                    { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                      QCoreApplication::applicationFilePath(),
                      QStringLiteral("unwritableSaveFolderIsSaveError:") + QString::fromUtf8(QTest::currentDataTag()) });
        QVERIFY(child.waitForFinished(60000));
        const QByteArray report = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, report.constData());
        // Three passes are initTestCase, the row itself and cleanupTestCase. Asking for zero
        // skipped keeps a skipped row in the child from counting as a pass here.
        QVERIFY2(report.contains("Totals: 3 passed, 0 failed, 0 skipped"), report.constData());
        return;
    }
#endif
#ifdef Q_OS_WIN
    if (kind == QLatin1String("read-only"))
        QSKIP("Windows ignores the read-only attribute of a folder");
#endif
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("IMG.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead + 10, 41),
                                         TestEncryptor::forKeys({ TestKeys::key(0) }, 41)));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const QString output = folder + QStringLiteral("/IMG.JPG");
    if (kind != QLatin1String("missing"))
        QVERIFY(QDir().mkdir(folder));
    if (kind == QLatin1String("read-only output")) {
        QVERIFY(TestFiles::write(output, "old"));
        // On Unix, renaming a new file over a read-only one needs write permission on the folder
        // only, so the system would allow the replacement. The test demands that a write-protected
        // output is respected all the same.
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner));
    }
    if (kind == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    LogCapture log;
    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0)), ResultCode::FileSaveError);
    QVERIFY(log.texts(QtDebugMsg).last().startsWith(QStringLiteral("復号化されたファイルを保存できません: ")));
    if (kind == QLatin1String("read-only output")) {
        QFile kept(output);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old"));
    } else {
        QVERIFY(!QFileInfo::exists(output));
    }
    // Gives the folder its write permission back so that its content can be removed with the
    // temporary folder. In the "missing folder" row there is nothing to change and the result is
    // ignored.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Reads the identifiers from the file without needing a private key. The order of the slots is
// kept, and a file that does not exist gives no value.
void TestMediaFile::readSlotIdentifiers()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("IDS.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead, 51),
                                         TestEncryptor::forKeys({ TestKeys::key(2), nullptr, TestKeys::key(1) }, 51)));
    const auto identifiers = Media::readSlotIdentifiers(input);
    QVERIFY(identifiers.has_value());
    QCOMPARE((*identifiers)[0], TestKeys::identifier(2));
    // An unused slot still occupies its six bytes, so the one after it stays at its fixed place.
    QCOMPARE((*identifiers)[1].size(), 6);
    QCOMPARE((*identifiers)[2], TestKeys::identifier(1));
    QVERIFY(!Media::readSlotIdentifiers(dir.filePath(QStringLiteral("missing.JP_"))));
}

void TestMediaFile::unwrappingAheadIsQuiet_data()
{
    QTest::addColumn<QList<int>>("slotKeys");
    QTest::addColumn<int>("keySize");
    QTest::addColumn<bool>("expected");
    QTest::newRow("for this key") << QList<int>{ 1, 0 } << 32 << true;
    QTest::newRow("for other keys") << QList<int>{ 1, 2 } << 32 << false;
    QTest::newRow("content key too long") << QList<int>{ 0 } << 33 << false;
}

// Unwrapping in advance is only an attempt: whatever the outcome it logs nothing, and a failure
// shows only as an empty optional. Reporting the problem is left to the decryption proper.
void TestMediaFile::unwrappingAheadIsQuiet()
{
    QFETCH(QList<int>, slotKeys);
    QFETCH(int, keySize);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    TestEncryptor::Recipe recipe = TestEncryptor::forKeys(keysFor(slotKeys), 12);
    recipe.contentKey = TestEncryptor::pseudoRandomBytes(keySize, 13);
    const QString input = dir.filePath(QStringLiteral("AHEAD.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead + 1, 12), recipe));
    LogCapture log;
    const std::optional<Media::ContentKey> unwrapped
        = Media::unwrapContentKey(input, TestKeys::key(0), identifierOf(0));
    QCOMPARE(unwrapped.has_value(), expected);
    QVERIFY(log.texts().isEmpty());
    if (unwrapped) {
        QCOMPARE(unwrapped->key, recipe.contentKey);
        QCOMPARE(unwrapped->trailer.size(), qsizetype(kTrailer));
    }
}

// Both versions of the file have the same name, size and recipient, so neither the length nor the
// slot identifier tells them apart. The stale key must be noticed and the right one unwrapped, as
// the call has to succeed and not merely fail cleanly.
void TestMediaFile::staleUnwrappedKeyIsNotUsed()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("CHANGED.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead + 9, 14),
                                         TestEncryptor::forKeys({ TestKeys::key(0) }, 14)));
    const std::optional<Media::ContentKey> stale = Media::unwrapContentKey(input, TestKeys::key(0), identifierOf(0));
    QVERIFY(stale);
    // Replaced, under the same name, by a file with another content key.
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 9, 15);
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys({ TestKeys::key(0) }, 15)));
    const QString output = dir.filePath(QStringLiteral("CHANGED.JPG"));
    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0), &*stale), ResultCode::success);
    QCOMPARE(TestEncryptor::fileSha256(output), TestEncryptor::sha256(plain));
}

// 33 bytes are two blocks and one byte over, which has to fail instead of returning the two whole
// blocks. 48 bytes are three blocks and come back as 48, so no padding is removed.
void TestMediaFile::aesDecryptRejectsPartialBlock()
{
    LogCapture log;
    const QByteArray key(32, 'k');
    const QByteArray iv(16, 'i');
    QVERIFY(Crypto::aesDecrypt(QByteArray(33, 'c'), key, iv).isEmpty());
    QCOMPARE(log.texts(QtDebugMsg), QStringList{ "AES final failed" });
    QCOMPARE(Crypto::aesDecrypt(QByteArray(48, 'c'), key, iv).size(), 48);
    // Empties the capture so that the next comparison sees just the line for the 31-byte key.
    log.clear();
    QVERIFY(Crypto::aesDecrypt(QByteArray(48, 'c'), key.left(31), iv).isEmpty());
    QCOMPARE(log.texts(QtDebugMsg), QStringList{ "AES init failed" });
}

void TestMediaFile::sparseInputCutShortWhileReadIsSaveError()
{
    // A dense first piece of 32 MiB, a hole, data at the end of the body: the copy meets the hole
    // after it was told of the first piece, and another thread cuts the input short inside it.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("FLIGHT.MO_"));
    const qint64 piece = 32 * 1024 * 1024;
    QVERIFY(TestEncryptor::writeSparse(input, TestEncryptor::pseudoRandomBytes(kHead, 61), 2 * piece,
                                       TestEncryptor::pseudoRandomBytes(65536, 62),
                                       TestEncryptor::forKeys({ TestKeys::key(0) }, 61)));
    {
        // The block closes the file, which flushes the dense piece to it before the decryption
        // opens the input.
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(kHead));
        QVERIFY(file.write(TestEncryptor::pseudoRandomBytes(piece, 63)) == piece);
    }
    // 8 MiB past the dense piece and so inside the hole: everything before this point can still be
    // read, and the data at the end of the body is gone.
    const qint64 cutTo = kHead + piece + 8 * 1024 * 1024;
    bool cut = false;
    const Media::ReadProgress progress = [&](qint64 done, qint64) {
        // Cuts once, at the first report of at least 32 MiB done. Joining at once means the file
        // is already shorter when the copy goes on, which makes the timing the same on each run.
        // If the resize fails, cut stays false and the check below reports it.
        if (!cut && done >= piece)
            std::thread([&] { cut = QFile::resize(input, cutTo); }).join();
        return true;
    };

    const QString output = dir.filePath(QStringLiteral("FLIGHT.MOV"));
    const Media::DecryptionKey key{ TestKeys::key(0), identifierOf(0), QString() };
    const Media::FileResult result = Media::decryptFile(input, output, key, nullptr, progress);
    QVERIFY(cut);
    QCOMPARE(result.code, ResultCode::FileSaveError);
    // The reason has to say that the input ended early, which tells this case apart from a failure
    // on the output side.
    QVERIFY2(result.reason.endsWith(QLatin1String(": input ended early")), qPrintable(result.reason));
    QCOMPARE(folderEntries(dir.path()), QStringList{ "FLIGHT.MO_" });
}

void TestMediaFile::failedSaveLeftItsTemporaryFile_data()
{
    QTest::addColumn<QString>("trouble"); // what happens right before the output is put in place
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("entries"); // of the input's folder afterwards
    QTest::newRow("its folder cannot be made") << "no folder" << true << QStringList{ "IMG.JP_" };
    QTest::newRow("a folder took the output's name") << "folder" << true << QStringList{ "IMG.JP_", "out" };
    // The one row with replace off: a file that turns up at the last moment belongs to someone
    // else and must survive.
    QTest::newRow("a file took the output's name") << "file" << false << QStringList{ "IMG.JP_", "out" };
}

// Windows has no unnamed files: there every output is written as a named temporary file first,
// which no failure at the last step may leave behind (nor, elsewhere, a file of another name).
void TestMediaFile::failedSaveLeftItsTemporaryFile()
{
    QFETCH(QString, trouble);
    QFETCH(bool, replace);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("IMG.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead + 3000, 71),
                                         TestEncryptor::forKeys({ TestKeys::key(0) }, 71)));
    const QString output = dir.filePath(QStringLiteral("out"));
    Media::OutputOptions options;
    options.replace = replace;
    // makeFolder is called late, just before the output gets its name, so it serves as the moment
    // to put an obstacle in the way. It returns true once the folder or file is there, which lets
    // the save go on and run into it; the remaining row refuses with an error text.
    options.makeFolder = [&](const QString&, QString* error) {
        if (trouble == QLatin1String("folder"))
            return QDir().mkdir(output);
        if (trouble == QLatin1String("file"))
            return TestFiles::write(output, "theirs");
        *error = QStringLiteral("refused");
        return false;
    };
    // Only the "no folder" row aims at a file inside "out"; in the others "out" is the output
    // itself and clashes with what the callback created.
    const QString target = trouble == QLatin1String("no folder") ? output + QStringLiteral("/IMG.JPG") : output;
    const Media::DecryptionKey key{ TestKeys::key(0), identifierOf(0), QString() };
    const Media::FileResult result = Media::decryptFile(input, target, key, nullptr, {}, options);
    QCOMPARE(result.code, ResultCode::FileSaveError);
    QCOMPARE(folderEntries(dir.path()), entries);
    if (trouble == QLatin1String("file"))
        QCOMPARE(TestFiles::read(output), QByteArray("theirs"));
    // The folder that took the name must be empty, so the output was not moved into it under some
    // other name.
    if (trouble == QLatin1String("folder"))
        QCOMPARE(folderEntries(output), QStringList());
}

// Modes are octal. A replaced file passes its permission bits on to the new one, except for set-ID
// bits: 04750 becomes 0750.
void TestMediaFile::replacedFileKeepsItsModeExactly_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<int>("kept");
    QTest::newRow("read-only, replaced by root") << 0444 << true << 0444;
    QTest::newRow("owner only") << 0600 << false << 0600;
    QTest::newRow("group but not others") << 0640 << false << 0640;
    // Output content is anyone's to craft: it must never run as the user who decrypted it.
    QTest::newRow("set-user-ID program passed its set-ID bit on") << 04750 << false << 0750;
}

void TestMediaFile::replacedFileKeepsItsModeExactly()
{
#ifndef Q_OS_UNIX
    QSKIP("Unix permission bits");
#else
    QFETCH(int, mode);
    QFETCH(bool, asRoot);
    QFETCH(int, kept);
    if (asRoot && geteuid() != 0)
        QSKIP("only root may replace a read-only file");
    QTemporaryDir dir;
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 300, 71);
    const QString input = dir.filePath(QStringLiteral("IMG.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys({ TestKeys::key(0) }, 71)));
    const QString output = dir.filePath(QStringLiteral("IMG.JPG"));
    QVERIFY(TestFiles::write(output, "earlier"));
    // Set after the content is written, because a mode of 0444 would stop an ordinary user from
    // writing and a write can clear the set-user-ID bit.
    QCOMPARE(chmod(QFile::encodeName(output).constData(), mode_t(mode)), 0);

    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0)), ResultCode::success);
    struct stat status;
    QCOMPARE(stat(QFile::encodeName(output).constData(), &status), 0);
    // The mask keeps the set-ID and sticky bits as well. With 0777 a surviving 04000 would go
    // unnoticed and the last row could not fail.
    QCOMPARE(int(status.st_mode & 07777), kept);
    QCOMPARE(TestEncryptor::fileSha256(output), TestEncryptor::sha256(plain));
#endif
}

// The time is set after the input has been written, since writing would move it to the present. It
// lies in the past, so an output that simply got the current time fails.
void TestMediaFile::outputCarriesTheInputsModificationTime()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("DJI_0001.DN_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(kHead + 70000, 81),
                                         TestEncryptor::forKeys({ TestKeys::key(0) }, 81)));
    const QString output = dir.filePath(QStringLiteral("DJI_0001.DNG"));
#ifdef Q_OS_LINUX
    // To the nanosecond, as the file systems keep it.
    const struct timespec captured[2] = { { 0, UTIME_OMIT }, { 1622550896, 123456789 } };
    // The second entry is the modification time; UTIME_OMIT in the first leaves the access time
    // alone. 1622550896 is 12:34:56 UTC on 1 June 2021, the same moment the other branch uses.
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(input).constData(), captured, 0), 0);
    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0)), ResultCode::success);
    struct stat status;
    QCOMPARE(stat(QFile::encodeName(output).constData(), &status), 0);
    QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(captured[1].tv_sec));
    QCOMPARE(qint64(status.st_mtim.tv_nsec), qint64(captured[1].tv_nsec));
#else
    // QDateTime counts in milliseconds, so 123 ms is the finest fraction that can be compared
    // here.
    const QDateTime captured(QDate(2021, 6, 1), QTime(12, 34, 56, 123), Qt::UTC);
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(captured, QFileDevice::FileModificationTime));
    }
    QCOMPARE(Media::decryptFileTo(input, output, TestKeys::key(0), identifierOf(0)), ResultCode::success);
    QCOMPARE(QFileInfo(output).lastModified().toUTC(), captured);
#endif
}

// Creates a QCoreApplication, so the tests run without a display and applicationFilePath can name
// the program to start again. The moc file is included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMediaFile)
#include "tst_mediafile.moc"
