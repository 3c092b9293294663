// Feeds arbitrary file names and bytes through the per-file procedure with a loaded key.
// Input: [flags][size hint, 2 bytes][name length][name][content]
//   flags bit 0-1: suffix appended to the name (none, ".JP_", ".DN_", ".MO_")
//   flags bit 2-3: key slots put over the end (none, for the loaded key, content key 31 bytes,
//                  IV 17 bytes), so the deeper steps are reached
//   flags bit 4:   pad the content with zeros to size hint x 4 bytes first
// Besides the sanitizers, it checks that nothing appears outside the save folder and that the
// save folder holds at most the one output the name calls for.
#include "media/mediafile.h"

#include "testencryptor.h"
#include "testkeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
QTemporaryDir* s_root = nullptr;
EVP_PKEY* s_key = nullptr;
QByteArray s_identifier;
QByteArray s_trailers[3];

void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz_mediafile: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString fileName(const QByteArray& raw, int suffix)
{
    QString name = QString::fromUtf8(raw);
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("x");
    static const char* const suffixes[] = { "", ".JP_", ".DN_", ".MO_" };
    return name + QLatin1String(suffixes[suffix]);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // VAULTRIX_FUZZ_LOG=1 keeps the log, to see what one input does.
    if (!qEnvironmentVariableIsSet("VAULTRIX_FUZZ_LOG"))
        qInstallMessageHandler(quiet);
    s_root = new QTemporaryDir;
    std::atexit([] { delete s_root; });
    s_key = TestKeys::key(0);
    s_identifier = Media::keyIdentifier(s_key);
    TestEncryptor::Recipe recipe = TestEncryptor::forKeys({ nullptr, s_key }, 1);
    s_trailers[0] = TestEncryptor::trailer(recipe);
    recipe.contentKey = QByteArray(31, 'k');
    s_trailers[1] = TestEncryptor::trailer(recipe);
    recipe.contentKey.clear();
    recipe.contentIv = QByteArray(17, 'i');
    s_trailers[2] = TestEncryptor::trailer(recipe);
    if (!s_root->isValid() || s_identifier.size() != 6 || s_trailers[0].isEmpty())
        fail("set-up", s_root->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int flags = data[0];
    const qsizetype sizeHint = (qsizetype(data[1]) | qsizetype(data[2]) << 8) * 4;
    const qsizetype nameLength = qMin<qsizetype>(data[3], qsizetype(size) - 4);
    const QByteArray rawName(reinterpret_cast<const char*>(data) + 4, nameLength);
    QByteArray content(reinterpret_cast<const char*>(data) + 4 + nameLength, qsizetype(size) - 4 - nameLength);
    if (flags & 0x10 && content.size() < sizeHint)
        content.append(QByteArray(sizeHint - content.size(), '\0'));
    if (const int keySlots = (flags >> 2) & 3) {
        const QByteArray& trailer = s_trailers[keySlots - 1];
        if (content.size() >= trailer.size())
            content.replace(content.size() - trailer.size(), trailer.size(), trailer);
        else
            content.append(trailer);
    }

    const QString inFolder = s_root->filePath(QStringLiteral("in"));
    const QString saveFolder = s_root->filePath(QStringLiteral("out"));
    QDir().mkpath(inFolder);
    QDir().mkpath(saveFolder);
    const QString name = fileName(rawName, flags & 3);
    const QString input = inFolder + QLatin1Char('/') + name;
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0; // a name the file system refuses, too long for instance
    file.write(content);
    file.close();

    const std::optional<QString> outputPath = Media::outputPathFor(input, saveFolder);
    const Media::ResultCode code = Media::decryptFileInto(input, saveFolder, s_key, s_identifier);

    if (qEnvironmentVariableIsSet("VAULTRIX_FUZZ_LOG"))
        qDebug() << "outcome" << int(code) << input << content.size();
    if (entries(s_root->path()) != QStringList({ "in", "out" }))
        fail("written outside the save folder", entries(s_root->path()).join(QLatin1Char(' ')));
    if (entries(inFolder) != QStringList({ name }))
        fail("input folder changed", entries(inFolder).join(QLatin1Char(' ')));
    const QStringList outputs = entries(saveFolder);
    if (code == Media::ResultCode::success) {
        if (!outputPath || outputs != QStringList({ QFileInfo(*outputPath).fileName() }))
            fail("unexpected output", outputs.join(QLatin1Char(' ')));
        if (QFileInfo(*outputPath).size() != content.size() - Media::kTrailerSize)
            fail("output size", *outputPath);
    } else if (!outputs.isEmpty()) {
        fail("output left after a failure", outputs.join(QLatin1Char(' ')));
    }
    QDir(inFolder).removeRecursively();
    QDir(saveFolder).removeRecursively();
    return 0;
}
