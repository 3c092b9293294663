#pragma once

#include "filedecryptor.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>

// The encrypted media file and the steps that turn one of them back into its plain file.
// No state and no signals: the decryption controller and the command-line tool both call it.
//
// Layout: [51200-byte AES-256-CBC head][plain body][three 518-byte key slots]
// Slot: [RSA-OAEP content key, 256][RSA-OAEP content IV, 256][key identifier, 6]
namespace MediaFile {

using ResultCode = FileDecryptor::ResultCode;

inline constexpr qint64 kHeadSize = 51200;
inline constexpr qint64 kWrappedSize = 256;
inline constexpr qint64 kIdentifierSize = 6;
inline constexpr qint64 kSlotSize = 2 * kWrappedSize + kIdentifierSize;
inline constexpr int kSlotCount = 3;
inline constexpr qint64 kTrailerSize = kSlotCount * kSlotSize;
// Anything shorter has no head and trailer to read.
inline constexpr qint64 kMinimumFileSize = kHeadSize + kTrailerSize;
inline constexpr int kContentKeySize = 32;
inline constexpr int kContentIvSize = 16;

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using PublicKey = std::unique_ptr<EVP_PKEY, KeyDeleter>;

struct KeySlot
{
    QByteArray encryptedKey;
    QByteArray encryptedIv;
    int slotIndex = -1;
};

// Parses an encrypted PKCS#8 PEM block with the pass phrase bytes. On failure returns null and,
// when errorCode is given, stores the earliest error of this thread's OpenSSL error queue.
PrivateKey readEncryptedPrivateKey(const QByteArray& pem, const QByteArray& passPhrase,
                                   unsigned long* errorCode = nullptr);
// Parses the first SubjectPublicKeyInfo PEM block; null on failure.
PublicKey readPublicKey(const QByteArray& pem);

// SHA-256 over the key's SubjectPublicKeyInfo PEM text; empty on failure or without a key.
QByteArray publicKeyHash(const EVP_PKEY* key);
// The first 6 bytes of publicKeyHash: what a key slot carries for its recipient.
QByteArray keyIdentifier(const EVP_PKEY* key);

// First slot whose identifier equals the given one; slotIndex -1 when none does.
KeySlot findKeySlot(const QByteArray& trailer, const QByteArray& identifier);
KeySlot findKeySlot(const QByteArray& trailer, const EVP_PKEY* key);

// RSA-OAEP (SHA-256, MGF1-SHA-256); empty on any failure.
QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& ciphertext);
// AES-256-CBC without padding; empty on any failure.
QByteArray aesDecrypt(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv);

// The real local path behind an input or folder URL. File URLs give their local file; a URL made
// from a plain path gives that path back, "%", "#" and "?" included.
QString localPath(const QUrl& url);
// The file name with its suffix, as shown next to its result.
QString displayName(const QString& inputPath);
// ".JPG", ".DNG" or ".MOV" for "JP_", "DN_", "MO_" (case-sensitive); empty otherwise.
QString outputExtension(const QString& suffix);
// saveFolder + "/" + base name up to the first "." + extension; no path for an unsupported
// suffix (logged).
std::optional<QString> outputPathFor(const QString& inputPath, const QString& saveFolder);

// The identifiers of the three slots, slot 0 first; nothing when the file cannot be read or is
// too short to hold a head and a trailer.
std::optional<std::array<QByteArray, kSlotCount>> readSlotIdentifiers(const QString& inputPath);

// A file's content key and IV, unwrapped ahead of time, and the slots they came from.
struct ContentKey
{
    QByteArray trailer;
    QByteArray key;
    QByteArray iv;
};
// Reads the slots and unwraps content key and IV without logging anything, so that a batch can
// do the RSA work for the next file while the current one is written; nothing when a step fails
// (decryptFileTo then repeats it and reports the failure).
std::optional<ContentKey> unwrapContentKey(const QString& inputPath, EVP_PKEY* key, const QByteArray& identifier);

// Decrypts one input into outputPath. identifier is keyIdentifier(key), computed once per batch.
// unwrapped, when given, is used if the file still carries the same slots.
// The output appears complete or not at all; an existing file is replaced only on success.
ResultCode decryptFileTo(const QString& inputPath, const QString& outputPath, EVP_PKEY* key,
                         const QByteArray& identifier, const ContentKey* unwrapped = nullptr);
// outputPathFor followed by decryptFileTo; fileFormatError for an unsupported suffix.
ResultCode decryptFileInto(const QString& inputPath, const QString& saveFolder, EVP_PKEY* key,
                           const QByteArray& identifier);

} // namespace MediaFile
