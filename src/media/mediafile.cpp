#include "media/mediafile.h"

#include "crypto/ciphers.h"
#include "media/outputplan.h"
#include "media/quoting.h"
#include "media/temporaryoutput.h"
#include "platform/fileattributes.h"
#include "platform/filecopy.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace Media {

// The head is AES-256-CBC under the content key and IV of the slots.
static_assert(kContentKeySize == Crypto::kAesKeySize && kContentIvSize == Crypto::kAesIvSize);

QString localPath(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    const QString scheme = url.scheme();
    // A URL parsed from a plain path splits "?" and "#" off as query and fragment and decodes
    // "%25" back to "%"; put the parts together again instead of reading the encoded text.
    if (scheme.isEmpty() || scheme.size() == 1) {
        QString path = url.path(QUrl::FullyDecoded);
        if (scheme.size() == 1)
            path.prepend(scheme.toUpper() + QLatin1Char(':')); // a drive letter, as in "C:/Media"
        if (url.hasQuery())
            path += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
        if (url.hasFragment())
            path += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
        return path;
    }
    return url.toString();
}

QString displayName(const QString& inputPath)
{
    return QFileInfo(inputPath).fileName();
}

QString outputExtension(const QString& suffix)
{
    if (suffix == QLatin1String("JP_"))
        return QStringLiteral(".JPG");
    if (suffix == QLatin1String("DN_"))
        return QStringLiteral(".DNG");
    if (suffix == QLatin1String("MO_"))
        return QStringLiteral(".MOV");
    return {};
}

std::optional<QString> outputPathFor(const QString& inputPath, const QString& saveFolder)
{
    const QFileInfo info(inputPath);
    const QString extension = outputExtension(info.suffix());
    if (extension.isEmpty()) {
        QDebug line = qDebug();
        line.noquote() << QCoreApplication::translate("FileDecryptor", "This file format is not supported.");
        line.quote() << info.suffix() << ": " << __FILE__ << __LINE__;
        return std::nullopt;
    }
    return saveFolder + QLatin1Char('/') + info.baseName() + extension;
}

FileResult keptFileOutcome(const QString& outputPath, const ExistingFile& existing)
{
    if (existing.kind == ExistingFile::Kind::ThisInputs)
        return { ResultCode::success, outputPath, outputPath + QStringLiteral(" exists already"), true };
    QString reason = QStringLiteral("not written: ") + outputPath + QStringLiteral(" exists already");
    if (existing.kind == ExistingFile::Kind::Another && !existing.difference.isEmpty())
        reason += QLatin1Char(' ') + existing.difference;
    return { ResultCode::FileSaveError, outputPath, reason };
}

std::optional<ContentKey> unwrapContentKey(const QString& inputPath, EVP_PKEY* key, const QByteArray& identifier)
{
    const QByteArray trailer = readTrailer(inputPath);
    std::optional<ContentKey> unwrapped = unwrapContentKey(findKeySlot(trailer, identifier), key);
    if (unwrapped)
        unwrapped->trailer = trailer;
    return unwrapped;
}

std::optional<ContentKey> unwrapContentKey(const KeySlot& slot, EVP_PKEY* key)
{
    if (slot.slotIndex < 0)
        return std::nullopt;
    // The quiet decryption leaves no error behind for a slot that does not open.
    ContentKey unwrapped{ QByteArray(), Crypto::rsaDecrypt(key, slot.encryptedKey, true),
                          Crypto::rsaDecrypt(key, slot.encryptedIv, true), slot };
    if (unwrapped.key.size() != kContentKeySize || unwrapped.iv.size() != kContentIvSize)
        return std::nullopt;
    return unwrapped;
}

namespace {

FileResult failure(ResultCode code, const QString& outputPath, const QString& reason)
{
    return { code, outputPath, reason };
}

QString cannotWrite(const QString& outputPath)
{
    qDebug() << "復号化されたファイルを保存できません: " << __FILE__ << __LINE__;
    return QStringLiteral("cannot write ") + outputPath;
}

// The content key and IV from the file's slots, or a reason why there are none.
std::optional<ContentKey> contentKeyOf(const QByteArray& trailer, const DecryptionKey& key, const ContentKey* unwrapped,
                                       QString* reason)
{
    const KeySlot slot = findKeySlot(trailer, key.identifier);
    // Unwrapped from this very slot ahead of time: not from a file that has replaced the input since.
    if (unwrapped && slot.slotIndex >= 0 && unwrapped->slot.encryptedKey == slot.encryptedKey
        && unwrapped->slot.encryptedIv == slot.encryptedIv) {
        return *unwrapped;
    }
    const QString keyName = key.name.isEmpty() ? QStringLiteral("this key pair") : quoted(key.name);
    if (slot.slotIndex < 0) {
        qDebug() << "このキーでは復号化できません: " << __FILE__ << __LINE__;
        *reason = key.name.isEmpty() ? QStringLiteral("not encrypted for this key pair")
                                     : QStringLiteral("not encrypted for key pair ") + keyName;
        return std::nullopt;
    }
    *reason = QStringLiteral("its key slot for ") + keyName
        + QStringLiteral(" cannot be unwrapped or the head cannot be decrypted");
    // Both are unwrapped before either is looked at.
    ContentKey content{ trailer, Crypto::rsaDecrypt(key.key, slot.encryptedKey),
                        Crypto::rsaDecrypt(key.key, slot.encryptedIv) };
    if (content.key.isEmpty() || content.iv.isEmpty()) {
        qDebug() << "共通キーの復号に失敗しました: " << __FILE__ << __LINE__;
        return std::nullopt;
    }
    if (content.key.size() != kContentKeySize || content.iv.size() != kContentIvSize) {
        qDebug() << "unexpected content key or IV length" << content.key.size() << content.iv.size();
        qDebug() << "共通キーの復号に失敗しました: " << __FILE__ << __LINE__;
        return std::nullopt;
    }
    return content;
}

// The outcome of an input whose output name is taken by a file that is to be kept.
FileResult keptExisting(const QString& inputPath, const QString& outputPath, const QByteArray& mark)
{
    return keptFileOutcome(outputPath, examineOutput(inputPath, outputPath, mark));
}

// The body keeps its offsets: in both files it starts right after the head. Everything up to the
// slots is copied from offset 0 and the head then written over its encrypted bytes: the kernel
// copies a range that starts at 0 about a tenth faster than one starting at 51200.
// With digest, the output's bytes are added to it in order as they are written: the plain head,
// then the body as it passes the copy's buffer.
bool writeContent(QFile& input, qint64 size, const QByteArray& plainHead, QFile& output, const ReadProgress& progress,
                  Crypto::Sha256* digest, QString* error)
{
    const qint64 bodyEnd = size - kTrailerSize;
    Platform::CopyProgress pieces;
    if (progress)
        pieces = [&progress, size](qint64 position) { return progress(position, size); };
    Platform::CopyData seen;
    const qint64 headEnd = qMin<qint64>(plainHead.size(), bodyEnd);
    if (digest) {
        digest->add(plainHead.constData(), headEnd);
        seen = [digest, headEnd](qint64 position, const char* data, qint64 count) {
            const qint64 skip = qBound<qint64>(0, headEnd - position, count);
            digest->add(data + skip, count - skip);
        };
    }
    if (!Platform::copyFileRange(input, output, 0, bodyEnd, error, pieces, seen))
        return false;
    if (!output.seek(0)) {
        *error = output.errorString();
        return false;
    }
    if (!Platform::writeAll(output, plainHead.constData(), plainHead.size(), error))
        return false;
    // Sizes the output over a hole that ends the body, which the copy skipped.
    if (!output.resize(bodyEnd)) {
        *error = output.errorString();
        return false;
    }
    return true;
}

// Writes the plain head and the body into a temporary file and puts it in place of outputPath.
FileResult writeOutput(QFile& input, qint64 size, const QByteArray& plainHead, const QByteArray& mark,
                       const QString& outputPath, const ReadProgress& progress, const OutputOptions& options)
{
    const QFileInfo target(outputPath);
    // Taken since the run was planned (by another run, say): kept, and nothing decrypted.
    if (!options.replace && (target.isFile() || target.isSymLink()))
        return keptExisting(input.fileName(), outputPath, mark);
    // Truncating a read-only file would fail; replacing it by rename must not succeed instead.
    if (target.exists() && (!target.isFile() || !target.isWritable()))
        return failure(ResultCode::FileSaveError, outputPath, cannotWrite(outputPath));
    TemporaryOutput output(outputPath, bool(options.makeFolder));
    QString error;
    bool written = output.open(&error);
    if (!written && !output.file().isOpen())
        return failure(ResultCode::FileSaveError, outputPath, cannotWrite(outputPath));
    std::optional<Crypto::Sha256> digest;
    if (options.hash)
        digest.emplace();
    written = written && writeContent(input, size, plainHead, output.file(), progress, digest ? &*digest : nullptr, &error);
    // What tells a later run that this is this input's output. Without it the output is still
    // the photo; a later run then takes it for another's and keeps it.
    if (written && Platform::writeAttribute(output.file(), markAttribute(), mark) == Platform::Attribute::Failed)
        qDebug() << "mark not kept" << outputPath;
    written = written && output.finish(input, &error);
    // The folder appears only with its first file, so a run that fails or is stopped leaves none.
    if (written && options.makeFolder && !options.makeFolder(target.absolutePath(), &error)) {
        qDebug() << "write failed" << error;
        return failure(ResultCode::FileSaveError, outputPath, error);
    }
    const Platform::Placed placed = written
        ? output.commit(options.replace ? Platform::Existing::Replace : Platform::Existing::Keep, &error)
        : Platform::Placed::Failed;
    if (placed == Platform::Placed::TargetExists)
        return keptExisting(input.fileName(), outputPath, mark);
    if (placed != Platform::Placed::Done) {
        qDebug() << "write failed" << error;
        return failure(ResultCode::FileSaveError, outputPath, cannotWrite(outputPath) + QStringLiteral(": ") + error);
    }
    FileResult result{ ResultCode::success, outputPath, QStringLiteral("written to ") + outputPath };
    if (digest) {
        result.outputSize = size - kTrailerSize;
        result.sha256 = digest->result();
    }
    return result;
}

} // namespace

FileResult decryptFile(const QString& inputPath, const QString& outputPath, const DecryptionKey& key,
                       const ContentKey* unwrapped, const ReadProgress& progress, const OutputOptions& options)
{
    QFile input(inputPath);
    // A FIFO or device would block or never end; only regular files are media.
    if (!QFileInfo(inputPath).isFile() || !input.open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open file: " << __FILE__ << __LINE__;
        return failure(ResultCode::fileFormatError, outputPath, QStringLiteral("cannot be read"));
    }
    const qint64 size = input.size();
    if (size < kMinimumFileSize) {
        qDebug() << "File too short for head and key slots" << inputPath << size << ": " << __FILE__ << __LINE__;
        return failure(ResultCode::fileFormatError, outputPath,
                       QStringLiteral("too short for an encrypted media file (%1 bytes)").arg(size));
    }

    const QByteArray trailer = readAt(input, size - kTrailerSize, kTrailerSize);
    if (trailer.isEmpty()) {
        qCritical() << "Cannot read file: " << input.errorString() << __FILE__ << __LINE__;
        return failure(ResultCode::fileFormatError, outputPath, QStringLiteral("cannot be read"));
    }
    QString reason;
    const std::optional<ContentKey> content = contentKeyOf(trailer, key, unwrapped, &reason);
    if (!content)
        return failure(ResultCode::KeyError, outputPath, reason);

    const QByteArray head = readAt(input, 0, kHeadSize);
    if (head.isEmpty()) {
        qCritical() << "Cannot read file: " << input.errorString() << __FILE__ << __LINE__;
        return failure(ResultCode::fileFormatError, outputPath, QStringLiteral("cannot be read"));
    }
    const QByteArray plainHead = Crypto::aesDecrypt(head, content->key, content->iv);
    if (plainHead.isEmpty()) {
        qDebug() << "AES復号化に失敗しました: " << __FILE__ << __LINE__;
        return failure(ResultCode::KeyError, outputPath, reason);
    }
    return writeOutput(input, size, plainHead, inputMark(trailer), outputPath, progress, options);
}

ResultCode decryptFileTo(const QString& inputPath, const QString& outputPath, EVP_PKEY* key,
                         const QByteArray& identifier, const ContentKey* unwrapped)
{
    return decryptFile(inputPath, outputPath, DecryptionKey{ key, identifier, QString() }, unwrapped).code;
}

ResultCode decryptFileInto(const QString& inputPath, const QString& saveFolder, EVP_PKEY* key,
                           const QByteArray& identifier)
{
    const std::optional<QString> outputPath = outputPathFor(inputPath, saveFolder);
    if (!outputPath)
        return ResultCode::fileFormatError;
    return decryptFileTo(inputPath, *outputPath, key, identifier);
}

} // namespace Media
