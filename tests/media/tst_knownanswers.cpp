#include "crypto/pemkeys.h"
#include "media/mediafile.h"

#include "testfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// Decrypts inputs made by tests/media/vectors/make-vectors.sh with the openssl tool, not by the tests'
// own encryptor, so that a misreading of the layout shared by that encryptor and the decryptor
// still shows here. vectors.txt gives each input's parts, its outcome and its plain file's digest.

using Media::ResultCode;

namespace {
// The pass phrase of tests/media/vectors/testkey.pem; the key protects nothing but these vectors.
const QByteArray kTestKeyPassword = QByteArrayLiteral("known answers, not a secret");

QString vectorPath(const QString& name)
{
    return QStringLiteral(VAULTRIX_VECTORS_DIR "/") + name;
}

// The one call into the per-file procedure.
ResultCode decrypt(const QString& input, const QString& output, EVP_PKEY* key, const QByteArray& identifier)
{
    return Media::decryptFileTo(input, output, key, identifier);
}

// The first size bytes of the body pattern: 16-byte records of 15 decimal digits and a line feed,
// counting up from 0.
QByteArray bodyPattern(qint64 size)
{
    QByteArray pattern;
    pattern.reserve(qsizetype(size) + 16);
    for (qint64 record = 0; pattern.size() < size; ++record)
        pattern += QByteArray::number(record).rightJustified(15, '0') + '\n';
    pattern.truncate(qsizetype(size));
    return pattern;
}

// Joins the parts of a vector into one input; a hole is left unwritten, so the input is sparse
// where the file system keeps holes (git stores files dense, so this cannot be committed).
bool assemble(const QString& path, const QStringList& parts, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    for (const QString& part : parts) {
        const QString kind = part.section(QLatin1Char(':'), 0, 0);
        const QString count = part.section(QLatin1Char(':'), 1);
        const bool counted = kind == QLatin1String("pattern") || kind == QLatin1String("hole");
        bool numeric = true;
        const qint64 size = count.isEmpty() ? -1 : count.toLongLong(&numeric);
        if (!numeric || (counted && size < 0)) {
            *error = QStringLiteral("bad part %1").arg(part);
            return false;
        }
        bool ok = false;
        if (kind == QLatin1String("hole")) {
            ok = file.resize(file.size() + size) && file.seek(file.size());
        } else {
            QByteArray data;
            if (kind == QLatin1String("pattern")) {
                data = bodyPattern(size);
            } else {
                data = TestFiles::read(vectorPath(kind));
                if (data.isEmpty() || data.size() < size) {
                    *error = QStringLiteral("cannot read %1").arg(vectorPath(kind));
                    return false;
                }
                if (size >= 0)
                    data.truncate(qsizetype(size));
            }
            ok = file.write(data) == data.size();
        }
        if (!ok) {
            *error = QStringLiteral("%1: %2").arg(part, file.errorString());
            return false;
        }
    }
    file.close();
    return file.error() == QFileDevice::NoError;
}

QByteArray fileSha256Hex(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

struct Vector
{
    QString name;
    ResultCode outcome = ResultCode::fileFormatError;
    qint64 outputSize = -1;
    QByteArray outputSha256;
    QStringList parts;
};

struct Manifest
{
    QByteArray identifier;      // of testkey.pub.pem, hex
    QByteArray otherIdentifier; // of otherkey.pub.pem, hex
    QList<Vector> vectors;
};

std::optional<ResultCode> outcomeNamed(const QByteArray& name)
{
    if (name == "success")
        return ResultCode::success;
    if (name == "KeyError")
        return ResultCode::KeyError;
    if (name == "fileFormatError")
        return ResultCode::fileFormatError;
    return std::nullopt;
}

bool readManifest(Manifest* manifest, QString* error)
{
    const QByteArray text = TestFiles::read(vectorPath(QStringLiteral("vectors.txt")));
    if (text.isEmpty()) {
        *error = QStringLiteral("cannot read vectors.txt");
        return false;
    }
    int lineNumber = 0;
    for (const QByteArray& line : text.split('\n')) {
        ++lineNumber;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first().isEmpty() || fields.first().startsWith('#'))
            continue;
        if (fields.size() == 2 && fields[0] == "key") {
            manifest->identifier = fields[1];
            continue;
        }
        if (fields.size() == 2 && fields[0] == "other-key") {
            manifest->otherIdentifier = fields[1];
            continue;
        }
        const std::optional<ResultCode> outcome = fields.size() == 5 ? outcomeNamed(fields[1]) : std::nullopt;
        bool sized = true;
        const qint64 size = fields.value(2) == "-" ? -1 : fields.value(2).toLongLong(&sized);
        if (!outcome || !sized || (*outcome == ResultCode::success) != (size >= 0)) {
            *error = QStringLiteral("vectors.txt:%1: cannot read \"%2\"").arg(lineNumber).arg(QString::fromUtf8(line));
            return false;
        }
        manifest->vectors.append({ QString::fromUtf8(fields[0]), *outcome, size,
                                   fields[3] == "-" ? QByteArray() : fields[3],
                                   QString::fromUtf8(fields[4]).split(QLatin1Char(',')) });
    }
    if (manifest->identifier.isEmpty() || manifest->otherIdentifier.isEmpty() || manifest->vectors.isEmpty()) {
        *error = QStringLiteral("vectors.txt lacks its keys or vectors");
        return false;
    }
    return true;
}
} // namespace

class TestKnownAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void committedKeysCarryTheVectorIdentifiers();
    void decryptsKnownAnswers_data();
    void decryptsKnownAnswers();

private:
    Manifest m_manifest;
    Crypto::PrivateKey m_key;
};

void TestKnownAnswers::initTestCase()
{
    QString error;
    QVERIFY2(readManifest(&m_manifest, &error), qPrintable(error));
    m_key = Crypto::readEncryptedPrivateKey(TestFiles::read(vectorPath(QStringLiteral("testkey.pem"))),
                                               kTestKeyPassword);
    QVERIFY(m_key);
}

void TestKnownAnswers::committedKeysCarryTheVectorIdentifiers()
{
    // The vectors carry identifiers the openssl tool hashed from the committed PEM files; the
    // program computes its own from the key it loaded.
    QCOMPARE(Media::keyIdentifier(m_key.get()).toHex(), m_manifest.identifier);
    const Crypto::PublicKey publicKey = Crypto::readPublicKey(TestFiles::read(vectorPath(QStringLiteral("testkey.pub.pem"))));
    QVERIFY(publicKey);
    QCOMPARE(Media::keyIdentifier(publicKey.get()).toHex(), m_manifest.identifier);
    const Crypto::PublicKey otherKey = Crypto::readPublicKey(TestFiles::read(vectorPath(QStringLiteral("otherkey.pub.pem"))));
    QVERIFY(otherKey);
    QCOMPARE(Media::keyIdentifier(otherKey.get()).toHex(), m_manifest.otherIdentifier);
    QVERIFY(m_manifest.otherIdentifier != m_manifest.identifier);
}

void TestKnownAnswers::decryptsKnownAnswers_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<int>("outcome"); // a ResultCode
    QTest::addColumn<qint64>("outputSize");
    QTest::addColumn<QByteArray>("outputSha256");
    // Output on another file system (tmpfs): no in-kernel copy, the bounded buffer is used.
    QTest::addColumn<bool>("otherFileSystem");
    // The output's SHA-256 taken while it is written, for the run report, as well.
    QTest::addColumn<bool>("hashed");
    for (const Vector& vector : std::as_const(m_manifest.vectors)) {
        QTest::newRow(qPrintable(vector.name))
            << vector.parts << int(vector.outcome) << vector.outputSize << vector.outputSha256 << false << false;
        if (vector.outcome == ResultCode::success) {
            QTest::addRow("%s, other file system", qPrintable(vector.name))
                << vector.parts << int(vector.outcome) << vector.outputSize << vector.outputSha256 << true << false;
        }
        QTest::addRow("%s, digest while written", qPrintable(vector.name))
            << vector.parts << int(vector.outcome) << vector.outputSize << vector.outputSha256 << false << true;
    }
}

void TestKnownAnswers::decryptsKnownAnswers()
{
    QFETCH(QStringList, parts);
    QFETCH(int, outcome);
    QFETCH(qint64, outputSize);
    QFETCH(QByteArray, outputSha256);
    QFETCH(bool, otherFileSystem);
    QFETCH(bool, hashed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("VECTOR.MO_"));
    QString error;
    QVERIFY2(assemble(input, parts, &error), qPrintable(error));

    const std::unique_ptr<QTemporaryDir> shm = otherFileSystem ? TestFiles::otherFileSystemDir() : nullptr;
    if (otherFileSystem && !shm)
        QSKIP("no /dev/shm");
    QVERIFY(!shm || shm->isValid());
    const QString outputFolder = otherFileSystem ? shm->path() : dir.path();
    const QString output = outputFolder + QStringLiteral("/VECTOR.MOV");
    if (hashed) {
        Media::OutputOptions options;
        options.hash = true;
        const Media::FileResult result = Media::decryptFile(
            input, output, { m_key.get(), Media::keyIdentifier(m_key.get()), QString() }, nullptr, {}, options);
        QCOMPARE(result.code, ResultCode(outcome));
        const bool written = result.code == ResultCode::success;
        QCOMPARE(result.sha256.toHex(), written ? outputSha256 : QByteArray());
        QCOMPARE(result.outputSize, written ? outputSize : -1);
    } else {
        QCOMPARE(decrypt(input, output, m_key.get(), Media::keyIdentifier(m_key.get())), ResultCode(outcome));
    }
    if (ResultCode(outcome) == ResultCode::success) {
        QCOMPARE(QFileInfo(output).size(), outputSize);
        QCOMPARE(fileSha256Hex(output), outputSha256);
    } else {
        // Neither the output nor a temporary file of it stays behind.
        QCOMPARE(QDir(outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{ QStringLiteral("VECTOR.MO_") });
    }
}

QTEST_GUILESS_MAIN(TestKnownAnswers)
#include "tst_knownanswers.moc"
