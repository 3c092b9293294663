#include "media/mediafile.h"

#include "testencryptor.h"
#include "testkeys.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using Media::ResultCode;

namespace {
// Peak resident memory of this process so far, in KiB.
qint64 peakResidentKiB()
{
#ifdef Q_OS_UNIX
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return usage.ru_maxrss;
#endif
    return -1;
}

QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    return file.seek(offset) ? file.read(length) : QByteArray();
}
} // namespace

class TestLargeMedia : public QObject
{
    Q_OBJECT

private slots:
    void largeFileDecryptsInBoundedMemory();
};

void TestLargeMedia::largeFileDecryptsInBoundedMemory()
{
    // Over 2 GiB, so that sizes and offsets must be 64-bit; sparse, so it costs no disk space.
    const qint64 bodySize = (qint64(2) << 30) + 12345;
    const QByteArray plainHead = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, 77);
    const QByteArray bodyTail = TestEncryptor::pseudoRandomBytes(64 * 1024 + 3, 78);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("FLIGHT.MO_"));
    QVERIFY(TestEncryptor::writeSparse(input, plainHead, bodySize, bodyTail,
                                       TestEncryptor::forKeys({ TestKeys::key(0) }, 77)));
    QCOMPARE(QFileInfo(input).size(), TestEncryptor::kHeadSize + bodySize + TestEncryptor::kTrailerSize);

    const qint64 before = peakResidentKiB();
    const QString output = dir.filePath(QStringLiteral("FLIGHT.MOV"));
    QCOMPARE(Media::decryptFileInto(input, dir.path(), TestKeys::key(0), Media::keyIdentifier(TestKeys::key(0))),
             ResultCode::success);
    const qint64 growth = peakResidentKiB() - before;

    QFile plain(output);
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.size(), TestEncryptor::kHeadSize + bodySize);
    QCOMPARE(readAt(plain, 0, TestEncryptor::kHeadSize), plainHead);
    // The body runs all the way to where the key slots began.
    QCOMPARE(readAt(plain, plain.size() - bodyTail.size(), bodyTail.size()), bodyTail);
    QCOMPARE(readAt(plain, qint64(1) << 30, 4096), QByteArray(4096, '\0'));
    plain.close();
    QVERIFY(QFile::remove(output));
    // Reading the file whole would take over 2 GiB; a copy in chunks needs a few MiB.
    QVERIFY2(growth < 256 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(growth)));
}

QTEST_GUILESS_MAIN(TestLargeMedia)
#include "tst_largemedia.moc"
