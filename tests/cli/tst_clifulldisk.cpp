// vaultrix-cli decrypt into a save folder on a disk that fills up in the middle of a file: the
// real program on a real, small file system.
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "memorymount.h"
#include "testcli.h"
#include "testencryptor.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString kPassword = QStringLiteral("Alpha2024secret");

} // namespace

class TestCliFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fullDiskWasAnUnknownError_data();
    void fullDiskWasAnUnknownError();
    void fullDiskAtTheHeadWasAnUnknownError();

private:
    QString m_cli;
    Crypto::PublicKey m_key;
};

void TestCliFullDisk::initTestCase()
{
    TestCli::setUpAlphaPair(&m_cli, &m_key, kPassword);
}

void TestCliFullDisk::fullDiskWasAnUnknownError_data()
{
    QTest::addColumn<bool>("cardOnTheDisk"); // else on another file system
    QTest::addColumn<QString>("diskSize");
    QTest::addColumn<qint64>("largePlain");

    // The copy goes through a buffer, and the write that fills the disk comes back short.
    QTest::newRow("card on another file system") << false << "1536k" << qint64(4 * 1024 * 1024);
    // The copy is made inside the kernel.
    QTest::newRow("card on the full disk itself") << true << "3m" << qint64(2 * 1024 * 1024);
}

void TestCliFullDisk::fullDiskWasAnUnknownError()
{
#ifndef Q_OS_LINUX
    QSKIP("mounts a tmpfs");
#else
    QFETCH(bool, cardOnTheDisk);
    QFETCH(QString, diskSize);
    QFETCH(qint64, largePlain);
    if (geteuid() != 0)
        QSKIP("needs root to mount a small tmpfs to fill");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MemoryMount disk("tmpfs", dir.filePath("disk"), "size=" + diskSize + ",mode=0755");
    QVERIFY2(disk.mounted(), "mount -t tmpfs failed");
    const QString card = cardOnTheDisk ? dir.filePath("disk/card") : dir.filePath("card");
    const QString out = dir.filePath("disk/out");
    QVERIFY(QDir().mkpath(card) && QDir().mkpath(out));
    QVERIFY(TestEncryptor::writeLarge(card + "/BIG.MO_", largePlain, TestEncryptor::forKeys({ m_key.get() }, 3)));
    // Taken after the large file, once its space is given back: the batch goes on.
    QVERIFY(TestEncryptor::writeLarge(card + "/SMALL.JP_", TestEncryptor::kHeadSize + 100,
                                      TestEncryptor::forKeys({ m_key.get() }, 4)));

    const ChildResult run = runChild(m_cli, { "decrypt", "-k", "alpha", "--jobs", "1", "--no-report", "-o", out, card },
                                     (kPassword + "\n").toUtf8());
    const QString text = QString::fromLocal8Bit(run.out);
    const QString failure = card + "/BIG.MO_: FileSaveError: cannot write " + out + "/BIG.MOV: ";
    QVERIFY2(text.startsWith(failure), qPrintable(text));
    const QString reason = text.section('\n', 0, 0).mid(failure.size());
    QVERIFY2(reason.endsWith("No space left on device") && !reason.contains("Unknown error"), qPrintable(reason));
    QVERIFY2(text.contains(card + "/SMALL.JP_: success"), qPrintable(text));
    QVERIFY2(text.endsWith("1 decrypted, 1 failed\n"), qPrintable(text));
    QCOMPARE(run.status, 1);
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{ "SMALL.JPG" });
#endif
}

// The plain head is written over the head's place once the rest is copied; where the card file
// has a hole there, that write is the one that meets the full disk, part of the way through.
void TestCliFullDisk::fullDiskAtTheHeadWasAnUnknownError()
{
#ifndef Q_OS_LINUX
    QSKIP("mounts a tmpfs");
#else
    if (geteuid() != 0)
        QSKIP("needs root to mount a small tmpfs to fill");
    constexpr qint64 kPage = 4096;
    constexpr qint64 kHoleEnd = 12 * kPage; // the head's whole pages
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // tmpfs for both, so that the card file surely keeps its hole.
    const MemoryMount cardDisk("tmpfs", dir.filePath("card"), "size=1m,mode=0755");
    const MemoryMount disk("tmpfs", dir.filePath("disk"), "size=1m,mode=0755");
    QVERIFY2(cardDisk.mounted() && disk.mounted(), "mount -t tmpfs failed");
    const QString input = dir.filePath("card/HOLE.JP_");
    const QString out = dir.filePath("disk/out");
    QVERIFY(QDir().mkpath(out));

    const QByteArray encrypted = TestEncryptor::encrypt(
        TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 2 * kPage, 5), { m_key.get() }, 5);
    QFile card(input);
    QVERIFY(card.open(QIODevice::WriteOnly));
    QVERIFY(card.seek(kHoleEnd));
    QCOMPARE(card.write(encrypted.mid(kHoleEnd)), encrypted.size() - kHoleEnd);
    card.close();
    // Room for the body's pages and part of the head, not all of it.
    QFile filler(dir.filePath("disk/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QCOMPARE(filler.write(QByteArray((256 - 8) * kPage, 'f')), (256 - 8) * kPage);
    filler.close();

    const ChildResult run = runChild(m_cli, { "decrypt", "-k", "alpha", "--no-report", "-o", out, input }, (kPassword + "\n").toUtf8());
    const QString text = QString::fromLocal8Bit(run.out);
    QCOMPARE(text, input + ": FileSaveError: cannot write " + out
                 + "/HOLE.JPG: write failed: No space left on device\n0 decrypted, 1 failed\n");
    QCOMPARE(run.status, 1);
    QVERIFY(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
#endif
}

QTEST_GUILESS_MAIN(TestCliFullDisk)
#include "tst_clifulldisk.moc"
