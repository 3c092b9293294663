/*
 * Recovers a plain media file from an encrypted one in two stages: RSA unwraps a content key and
 * IV from one of the key slots at the file's end, then AES decrypts the head, while the body is
 * copied as it is. decryptFileTo drives the whole path, and unwrapContentKey can do its RSA part
 * beforehand. The slot is picked by comparing identifiers, which are the start of a hash over the
 * public key. Helpers report failure as an empty or null value, which decryptFileTo turns into a
 * result code. The new file is built under a temporary name and takes the target's place as the
 * last step.
 */
#include "mediafile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace MediaFile {

namespace {

// This deleter and the three after it let unique_ptr release OpenSSL objects on every return path,
// so the early returns below need no cleanup code.
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Buffer size when the body cannot be copied inside the kernel.
constexpr qint64 kCopyChunkSize = 1024 * 1024;

// The pointer is into the array's own storage, so it holds only while the array lives and is not
// modified.
const unsigned char* bytes(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

// The output is written under a temporary name in the save folder and renamed over the target
// only once complete, so a failure never leaves a partial file or damages an existing one.
class PendingOutput
{
public:
    // Tries up to 16 random names. The caller must check isOpen() afterwards, as a constructor
    // that found no usable name reports it in no other way.
    explicit PendingOutput(const QString& folder)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            // The random number is written as 16 hex digits padded with zeros: 255 becomes
            // "00000000000000ff".
            const QString name = QStringLiteral("%1/.vaultrix-%2.part")
                                     .arg(folder)
                                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            m_file.setFileName(name);
            // NewOnly refuses a name that already exists, so no other file is opened by accident.
            // Unbuffered keeps QFile from holding back data of its own while copyRange writes to
            // the same descriptor directly.
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                return;
            if (!QFile::exists(name))
                break; // not a name clash: the folder is missing or not writable
        }
        // The last name tried may belong to someone else's file. Clearing it tells the destructor
        // that there is nothing to remove.
        m_file.setFileName(QString());
    }
    ~PendingOutput()
    {
        // After a commit the temporary name no longer exists, and after a failed open it is empty.
        // In the remaining case an unfinished file is left on disk and is deleted here.
        if (!m_committed && !m_file.fileName().isEmpty()) {
            m_file.close();
            m_file.remove();
        }
    }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    QFile& file() { return m_file; }

    // Closes the file and renames it over the target. On failure m_committed stays false, so the
    // destructor still removes the temporary file.
    bool commit(const QString& target, QString* error)
    {
        // close() returns nothing, so a write error that surfaces while closing can be seen only
        // through error(). It must be looked at before the rename puts the file in the target's
        // place.
        m_file.close();
        if (m_file.error() != QFileDevice::NoError) {
            *error = m_file.errorString();
            return false;
        }
#ifdef Q_OS_WIN
        std::error_code code;
        // QFile::rename refuses to overwrite an existing file, whereas this call replaces it.
        std::filesystem::rename(QFileInfo(m_file.fileName()).filesystemFilePath(),
                                QFileInfo(target).filesystemFilePath(), code);
        if (code) {
            *error = QString::fromStdString(code.message());
            return false;
        }
#else
        // The POSIX rename swaps an existing target in one step, which QFile::rename would refuse
        // to do.
        if (std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
#endif
        m_committed = true;
        return true;
    }

private:
    QFile m_file;
    bool m_committed = false;
};

// Copies [begin, end) through a buffer of at most 1 MiB. A range of 2.5 MiB takes reads of 1, 1
// and 0.5 MiB if none comes up short; an empty range succeeds without reading.
bool copyWithBuffer(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error)
{
    QByteArray buffer(int(qMin(kCopyChunkSize, end - begin)), Qt::Uninitialized);
    // Both positions are set explicitly because the Linux copyRange moves the input descriptor
    // with lseek and writes the output at offsets of its own, neither of which QFile knows about.
    if (!input.seek(begin) || !output.seek(begin)) {
        *error = QStringLiteral("seek failed");
        return false;
    }
    for (qint64 position = begin; position < end;) {
        const qint64 wanted = qMin<qint64>(buffer.size(), end - position);
        const qint64 got = input.read(buffer.data(), wanted);
        // Zero means the input ended before the range did, for example because it was shortened
        // meanwhile; that counts as a failure just like a read error.
        if (got <= 0) {
            *error = QStringLiteral("read failed: %1").arg(input.errorString());
            return false;
        }
        if (output.write(buffer.constData(), got) != got) {
            *error = QStringLiteral("write failed: %1").arg(output.errorString());
            return false;
        }
        // Advances by what was really read, so a short read only leads to another round.
        position += got;
    }
    return true;
}

#ifdef Q_OS_LINUX
// Copies [begin, end) to the same offsets of the output inside the kernel, skipping holes of a
// sparse input; falls back to a bounded buffer where in-kernel copy is not available.
bool copyRange(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error)
{
    const int in = input.handle();
    const int out = output.handle();
    // Only a hint for read-ahead, so its result does not matter.
    posix_fadvise(in, begin, end - begin, POSIX_FADV_SEQUENTIAL);
    qint64 position = begin;
    while (position < end) {
        // Gives the first offset at or after position that holds data. With data at 0 to 4096 and
        // again from 1 MiB, the second round starts at 4096 and jumps to 1 MiB.
        qint64 dataStart = lseek(in, position, SEEK_DATA);
        qint64 dataEnd = end;
        if (dataStart < 0) {
            if (errno == ENXIO)
                return true; // only a hole is left; the output is resized over it
            dataStart = position; // no hole information: copy everything
        } else {
            // The end of a file counts as a hole, so data reaching it still gets an end. If the
            // call fails, dataEnd stays at the end of the range.
            const qint64 hole = lseek(in, dataStart, SEEK_HOLE);
            if (hole > dataStart)
                dataEnd = qMin(hole, end);
        }
        // The next data lies beyond the range, so what is left of the range is a hole.
        if (dataStart >= end)
            return true;
        // The kernel advances both offsets by the bytes it copied. A partial copy therefore
        // continues by itself in the next round, and after an error from still marks the first
        // byte not yet copied.
        loff_t from = dataStart;
        loff_t to = dataStart;
        while (from < dataEnd) {
            const ssize_t copied = copy_file_range(in, &from, out, &to, size_t(dataEnd - from), 0);
            if (copied > 0)
                continue;
            if (copied == 0) {
                *error = QStringLiteral("input ended early");
                return false;
            }
            if (errno == EINTR)
                continue;
            // These codes are taken to mean that the kernel cannot copy between these two files,
            // such as EXDEV for different file systems. The buffer then finishes this stretch of
            // data from where the kernel stopped, and the outer loop goes on to the next one.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM
                || errno == ETXTBSY) {
                if (!copyWithBuffer(input, output, from, dataEnd, error))
                    return false;
                break;
            }
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        position = dataEnd;
    }
    return true;
}
#else
bool copyRange(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error)
{
    return copyWithBuffer(input, output, begin, end, error);
}
#endif

// Returns exactly length bytes or nothing, so callers need to test only for an empty array and
// never see a short read.
QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        return {};
    QByteArray data = file.read(length);
    return data.size() == length ? data : QByteArray();
}

// The key slots of a regular file long enough for head and slots; empty otherwise, unlogged.
QByteArray readTrailer(const QString& inputPath)
{
    if (!QFileInfo(inputPath).isFile())
        return {};
    QFile input(inputPath);
    // The smallest accepted size is 51200 + 3 * 518 = 52754 bytes, which also keeps the offset
    // below from going negative.
    if (!input.open(QIODevice::ReadOnly) || input.size() < kMinimumFileSize)
        return {};
    return readAt(input, input.size() - kTrailerSize, kTrailerSize);
}

// The identifier follows the two wrapped values of its slot. For slot 1 it starts at 518 + 512 =
// 1030 and ends before 1036.
QByteArray slotIdentifier(const QByteArray& trailer, int slot)
{
    return trailer.mid(qsizetype(kSlotSize) * slot + 2 * kWrappedSize, kIdentifierSize);
}

} // namespace

PrivateKey readEncryptedPrivateKey(const QByteArray& pem, const QByteArray& passPhrase, unsigned long* errorCode)
{
    // Errors left in the queue by earlier calls on this thread would otherwise be reported as the
    // reason for this failure.
    ERR_clear_error();
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    PrivateKey key;
    if (bio) {
        // No callback: OpenSSL takes the NUL-terminated bytes as the pass phrase.
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(passPhrase.constData())));
    }
    // A key without a usable size counts as a failed parse. Nothing need be queued in that case,
    // and ERR_get_error then gives 0.
    if (key && EVP_PKEY_get_size(key.get()) == 0)
        key.reset();
    if (!key && errorCode)
        *errorCode = ERR_get_error();
    // Later OpenSSL calls on this thread should not find what this parse left behind.
    ERR_clear_error();
    return key;
}

// The BIO reads straight from pem without copying it, which is enough because it is gone before
// the function returns.
PublicKey readPublicKey(const QByteArray& pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return PublicKey(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Writes the key as PEM into memory and hashes that text, with its header, footer and line breaks.
// A hash over the DER form would differ and match no slot identifier made this way.
QByteArray publicKeyHash(const EVP_PKEY* key)
{
    if (!key)
        return {};
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return {};
    char* pemData = nullptr;
    // pemData points into the BIO's own memory, so the BIO has to live until the digest has taken
    // the bytes.
    const long pemSize = BIO_get_mem_data(bio.get(), &pemData);

    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        qDebug() << "Initialize failed";
        return {};
    }
    if (EVP_DigestUpdate(context.get(), pemData, size_t(pemSize)) != 1) {
        qDebug() << "update failed";
        return {};
    }
    // The buffer has room for the longest digest OpenSSL offers; SHA-256 fills 32 bytes and the
    // rest is cut off below.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int digestSize = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &digestSize) != 1) {
        qDebug() << "finalize failed";
        return {};
    }
    digest.truncate(int(digestSize));
    return digest;
}

// A failed hash is empty and stays empty here, which findKeySlot answers with no slot.
QByteArray keyIdentifier(const EVP_PKEY* key)
{
    return publicKeyHash(key).left(int(kIdentifierSize));
}

KeySlot findKeySlot(const QByteArray& trailer, const QByteArray& identifier)
{
    // An empty trailer yields empty identifiers. Without this check an empty identifier would
    // equal them and slot 0 would be reported as found.
    if (identifier.isEmpty())
        return {};
    for (int i = 0; i < kSlotCount; ++i) {
        const qsizetype slot = qsizetype(kSlotSize) * i;
        if (slotIdentifier(trailer, i) == identifier) {
            // For slot 2 the key is at 1036 to 1291 and the IV at 1292 to 1547, counted from the
            // start of the trailer.
            return { trailer.mid(slot, kWrappedSize), trailer.mid(slot + kWrappedSize, kWrappedSize), i };
        }
    }
    return {};
}

KeySlot findKeySlot(const QByteArray& trailer, const EVP_PKEY* key)
{
    return findKeySlot(trailer, keyIdentifier(key));
}

namespace {
// quiet: used ahead of time, when a failure is reported later by the step itself.
QByteArray unwrap(EVP_PKEY* key, const QByteArray& ciphertext, bool quiet)
{
    // A null key takes the same path as a failed allocation, so callers need not check it first.
    KeyContext context(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr);
    if (!context) {
        if (!quiet)
            qDebug() << "ctx is null";
        return {};
    }
    // The padding and digest settings below apply to a started decrypt operation, so this has to
    // come first.
    if (EVP_PKEY_decrypt_init(context.get()) <= 0) {
        if (!quiet)
            qDebug() << "ctx initialize failed";
        return {};
    }
    if (EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0) {
        if (!quiet)
            qDebug() << "padding setting failed";
        return {};
    }
    // Both digests are set explicitly because OpenSSL defaults to SHA-1 for OAEP. They must match
    // those used for wrapping, or decryption fails.
    if (EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0) {
        if (!quiet)
            qDebug() << "oaep setting failed";
        return {};
    }
    if (EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0) {
        if (!quiet)
            qDebug() << "mgf setting failed";
        return {};
    }
    size_t plainSize = 0;
    // Without an output buffer the call only reports how much room is needed, which is an upper
    // bound and not the length of the result.
    if (EVP_PKEY_decrypt(context.get(), nullptr, &plainSize, bytes(ciphertext), size_t(ciphertext.size())) <= 0) {
        if (!quiet)
            qDebug() << "failed to get buffer size";
        return {};
    }
    QByteArray plain(qsizetype(plainSize), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &plainSize, bytes(ciphertext),
                         size_t(ciphertext.size()))
        <= 0) {
        if (!quiet)
            qDebug() << "failed to decrypt";
        return {};
    }
    // plainSize now holds the true length: a 2048-bit key asks for 256 bytes of room, while a
    // content key fills 32 of them.
    plain.truncate(qsizetype(plainSize));
    return plain;
}

} // namespace

QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& ciphertext)
{
    return unwrap(key, ciphertext, false);
}

// Empty ciphertext also gives an empty result, which callers cannot tell from a failure.
QByteArray aesDecrypt(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        qDebug() << "ctx is null";
        return {};
    }
    // Before initialisation OpenSSL 3 reports failure here although padding does end up off;
    // it is switched off again once the cipher is set, so the result is not looked at.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // Shorter values would make OpenSSL read past their end.
    if (key.size() < kContentKeySize || iv.size() < kContentIvSize
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1) {
        qDebug() << "AES init failed";
        return {};
    }
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // OpenSSL may write up to one block more than it is given, hence the spare room.
    QByteArray plain(ciphertext.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    int updateSize = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &updateSize, bytes(ciphertext),
                          int(ciphertext.size()))
        != 1) {
        qDebug() << "AES update failed";
        return {};
    }
    int finalSize = 0;
    // With padding off this fails if the input is not a whole number of 16-byte blocks. The head
    // is 3200 blocks, so nothing is left over.
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + updateSize, &finalSize) != 1) {
        qDebug() << "AES final failed";
        return {};
    }
    plain.truncate(updateSize + finalSize);
    return plain;
}

QString localPath(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    const QString scheme = url.scheme();
    // A URL parsed from a plain path splits "?" and "#" off as query and fragment and decodes
    // "%25" back to "%"; put the parts together again instead of reading the encoded text.
    if (scheme.isEmpty() || scheme.size() == 1) {
        // For "/a/b?c#d" the path is "/a/b", and the lines below add "?c" and "#d" back. Testing
        // hasQuery and hasFragment instead of their text also keeps a lone "?" or "#" at the end.
        QString path = url.path(QUrl::FullyDecoded);
        if (scheme.size() == 1)
            path.prepend(scheme.toUpper() + QLatin1Char(':')); // a drive letter, as in "C:/Media"
        if (url.hasQuery())
            path += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
        if (url.hasFragment())
            path += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
        return path;
    }
    // Other schemes have no local path, so the caller gets the URL as text.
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

// The suffix is what follows the last dot, while the base name ends at the first: "IMG_1.a.JP_"
// becomes "IMG_1.JPG" in the save folder.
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

std::optional<std::array<QByteArray, kSlotCount>> readSlotIdentifiers(const QString& inputPath)
{
    const QByteArray trailer = readTrailer(inputPath);
    if (trailer.isEmpty())
        return std::nullopt;
    std::array<QByteArray, kSlotCount> identifiers;
    for (int i = 0; i < kSlotCount; ++i)
        identifiers[size_t(i)] = slotIdentifier(trailer, i);
    return identifiers;
}

// Keeps the trailer along with the result so that decryptFileTo can tell whether the file still
// has the same slots.
std::optional<ContentKey> unwrapContentKey(const QString& inputPath, EVP_PKEY* key, const QByteArray& identifier)
{
    ContentKey unwrapped;
    unwrapped.trailer = readTrailer(inputPath);
    const KeySlot slot = findKeySlot(unwrapped.trailer, identifier);
    // Covers an unreadable file as well, since its empty trailer matches no identifier.
    if (slot.slotIndex < 0)
        return std::nullopt;
    unwrapped.key = unwrap(key, slot.encryptedKey, true);
    unwrapped.iv = unwrap(key, slot.encryptedIv, true);
    // Failed attempts leave entries in this thread's error queue, where a later call could take
    // them for its own.
    ERR_clear_error();
    // A failed unwrap is empty and so fails the length check too.
    if (unwrapped.key.size() != kContentKeySize || unwrapped.iv.size() != kContentIvSize)
        return std::nullopt;
    return unwrapped;
}

// The key is unwrapped and the head decrypted before the output is created, so a file this key
// cannot open leaves nothing in the save folder.
ResultCode decryptFileTo(const QString& inputPath, const QString& outputPath, EVP_PKEY* key,
                         const QByteArray& identifier, const ContentKey* unwrapped)
{
    QFile input(inputPath);
    // A FIFO or device would block or never end; only regular files are media.
    if (!QFileInfo(inputPath).isFile() || !input.open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open file: " << __FILE__ << __LINE__;
        return ResultCode::fileFormatError;
    }
    const qint64 size = input.size();
    if (size < kMinimumFileSize) {
        qDebug() << "File too short for head and key slots" << inputPath << size << ": " << __FILE__ << __LINE__;
        return ResultCode::fileFormatError;
    }

    const QByteArray trailer = readAt(input, size - kTrailerSize, kTrailerSize);
    if (trailer.isEmpty()) {
        qCritical() << "Cannot read file: " << input.errorString() << __FILE__ << __LINE__;
        return ResultCode::fileFormatError;
    }
    QByteArray contentKey;
    QByteArray contentIv;
    // The whole trailer is compared: if the file was replaced in the meantime, the prepared key is
    // ignored and the RSA work is done again from the current slots.
    if (unwrapped && unwrapped->trailer == trailer) {
        // Unwrapped from these very slots while the previous file was being written.
        contentKey = unwrapped->key;
        contentIv = unwrapped->iv;
    } else {
        const KeySlot slot = findKeySlot(trailer, identifier);
        if (slot.slotIndex < 0) {
            qDebug() << "このキーでは復号化できません: " << __FILE__ << __LINE__;
            return ResultCode::KeyError;
        }
        // Both are unwrapped before either is looked at.
        contentKey = rsaDecrypt(key, slot.encryptedKey);
        contentIv = rsaDecrypt(key, slot.encryptedIv);
        if (contentKey.isEmpty() || contentIv.isEmpty()) {
            qDebug() << "共通キーの復号に失敗しました: " << __FILE__ << __LINE__;
            return ResultCode::KeyError;
        }
        // aesDecrypt turns away only values that are too short, so longer ones have to be caught
        // here.
        if (contentKey.size() != kContentKeySize || contentIv.size() != kContentIvSize) {
            qDebug() << "unexpected content key or IV length" << contentKey.size() << contentIv.size();
            qDebug() << "共通キーの復号に失敗しました: " << __FILE__ << __LINE__;
            return ResultCode::KeyError;
        }
    }

    const QByteArray head = readAt(input, 0, kHeadSize);
    if (head.isEmpty()) {
        qCritical() << "Cannot read file: " << input.errorString() << __FILE__ << __LINE__;
        return ResultCode::fileFormatError;
    }
    const QByteArray plainHead = aesDecrypt(head, contentKey, contentIv);
    if (plainHead.isEmpty()) {
        qDebug() << "AES復号化に失敗しました: " << __FILE__ << __LINE__;
        return ResultCode::KeyError;
    }

    const QFileInfo target(outputPath);
    // Truncating a read-only file would fail; replacing it by rename must not succeed instead.
    if (target.exists() && (!target.isFile() || !target.isWritable())) {
        qDebug() << "復号化されたファイルを保存できません: " << __FILE__ << __LINE__;
        return ResultCode::FileSaveError;
    }
    // The temporary file goes into the target's own folder, because a rename cannot move it across
    // file systems.
    PendingOutput output(target.absolutePath());
    if (!output.isOpen()) {
        qDebug() << "復号化されたファイルを保存できません: " << __FILE__ << __LINE__;
        return ResultCode::FileSaveError;
    }
    // The rename replaces the old file along with its permissions, so they are carried over to the
    // new one beforehand.
    if (target.exists())
        output.file().setPermissions(target.permissions());

    // The body keeps its offsets: in both files it starts right after the head. Everything up to
    // the slots is copied from offset 0 and the head then written over its encrypted bytes: the
    // kernel copies a range that starts at 0 about a tenth faster than one starting at 51200.
    const qint64 bodyEnd = size - kTrailerSize;
    QString error;
    bool written = copyRange(input, output.file(), 0, bodyEnd, &error);
    // This must follow the copy, which would otherwise put the encrypted head back. The seek is
    // needed because the copy may have left the position elsewhere.
    if (written && (!output.file().seek(0) || output.file().write(plainHead) != plainHead.size())) {
        error = output.file().errorString();
        written = false;
    }
    // Skipped holes write nothing, so a body ending in a hole leaves the output too short until
    // this sets its length. It has to happen before commit closes the file.
    if (written && !output.file().resize(bodyEnd)) {
        error = output.file().errorString();
        written = false;
    }
    // The rename is reached only if each step before it succeeded; otherwise the output's
    // destructor deletes the temporary file.
    written = written && output.commit(outputPath, &error);
    if (!written) {
        qDebug() << "write failed" << error;
        qDebug() << "復号化されたファイルを保存できません: " << __FILE__ << __LINE__;
        return ResultCode::FileSaveError;
    }
    return ResultCode::success;
}

// Passes no prepared content key, so the RSA work is done within this call.
ResultCode decryptFileInto(const QString& inputPath, const QString& saveFolder, EVP_PKEY* key,
                           const QByteArray& identifier)
{
    const std::optional<QString> outputPath = outputPathFor(inputPath, saveFolder);
    if (!outputPath)
        return ResultCode::fileFormatError;
    return decryptFileTo(inputPath, *outputPath, key, identifier);
}

} // namespace MediaFile
