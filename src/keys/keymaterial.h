#pragma once

#include "media/opensslholders.h"

#include <QByteArray>

// The PEM texts of a key pair as this program stores them, made and checked with OpenSSL.
namespace KeyMaterial {

constexpr int kKeyBits = 2048;

// Encrypted PKCS#8 (PBES2, PBKDF2, AES-256-CBC) under the pass phrase bytes; empty on failure.
QByteArray encryptedPrivateKey(EVP_PKEY* key, const QByteArray& passPhrase);
// SubjectPublicKeyInfo; empty on failure.
QByteArray publicKey(EVP_PKEY* key);
// The first encrypted PKCS#8 block of the text, written again as OpenSSL writes it: the same
// encrypted key in the stored form. Empty when there is none.
QByteArray canonicalEncryptedPrivateKey(const QByteArray& pem);
// A private key block that needs no password (PKCS#8 or the traditional forms); null when the
// text holds none, or only an encrypted one.
OpenSsl::Key readUnencryptedPrivateKey(const QByteArray& pem);
// An RSA key of the size the camera takes.
bool isRsa2048(const EVP_PKEY* key);

} // namespace KeyMaterial
