#pragma once

#include "media/mediaformat.h"
#include "media/opensslholders.h"

#include <QByteArray>

// The RSA keys of the media format: reading them from PEM text, the identifier a key slot
// carries for its recipient, and the two ciphers of a file.
namespace MediaFile {

using PrivateKey = OpenSsl::Key;
using PublicKey = OpenSsl::Key;
using KeyDeleter = OpenSsl::Free;

// Parses an encrypted PKCS#8 PEM block with the pass phrase bytes, all of them; any other kind of
// private key block is refused, whatever the pass phrase. On failure returns null and,
// when errorCode is given, stores the earliest error of this thread's OpenSSL error queue.
PrivateKey readEncryptedPrivateKey(const QByteArray& pem, const QByteArray& passPhrase,
                                   unsigned long* errorCode = nullptr);
// Parses the first SubjectPublicKeyInfo PEM block; null on failure.
PublicKey readPublicKey(const QByteArray& pem);

// SHA-256 over the key's SubjectPublicKeyInfo PEM text; empty on failure or without a key.
QByteArray publicKeyHash(const EVP_PKEY* key);
// The first 6 bytes of publicKeyHash: what a key slot carries for its recipient.
QByteArray keyIdentifier(const EVP_PKEY* key);
// The same for a public key given as PEM text, as the key store holds it; empty when it cannot
// be read.
QByteArray keyIdentifier(const QByteArray& publicKeyPem);

KeySlot findKeySlot(const QByteArray& trailer, const EVP_PKEY* key);

// RSA-OAEP (SHA-256, MGF1-SHA-256); empty on any failure. quiet: nothing is logged, for work done
// ahead of time whose failure is reported later by the step itself.
QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& ciphertext, bool quiet = false);
// AES-256-CBC without padding; empty on any failure.
QByteArray aesDecrypt(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv);

} // namespace MediaFile
