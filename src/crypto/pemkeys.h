#pragma once

#include "crypto/opensslholders.h"

#include <QByteArray>

// RSA keys and their PEM texts: made, read and written with OpenSSL. What a program takes or
// refuses (key size, password rules, import limits) is decided by the callers.
namespace Crypto {

// A private key, as the key store opens it and the media steps use it.
using PrivateKey = Key;
using PublicKey = Key;

// An RSA key of that many bits from OpenSSL's quick key generation (public exponent 65537);
// null on failure, whose reason is left on this thread's OpenSSL error queue.
PrivateKey generateRsaKey(int bits);
// An RSA key of exactly that many bits.
bool isRsa(const EVP_PKEY* key, int bits);
// Whether both hold the same public key.
bool sameKey(const EVP_PKEY* first, const EVP_PKEY* second);

// Parses an encrypted PKCS#8 PEM block with the pass phrase bytes, all of them; any other kind of
// private key block is refused, whatever the pass phrase. On failure returns null and,
// when errorCode is given, stores the earliest error of this thread's OpenSSL error queue.
PrivateKey readEncryptedPrivateKey(const QByteArray& pem, const QByteArray& passPhrase,
                                   unsigned long* errorCode = nullptr);
// A private key block that needs no password (PKCS#8 or the traditional forms); null when the
// text holds none, or only an encrypted one.
PrivateKey readUnencryptedPrivateKey(const QByteArray& pem);
// Parses the first SubjectPublicKeyInfo PEM block; null on failure.
PublicKey readPublicKey(const QByteArray& pem);

// Encrypted PKCS#8 under the pass phrase bytes, with the defaults of OpenSSL's PKCS#8 writer
// (PBES2: PBKDF2 with HMAC-SHA256 and 2048 iterations, AES-256-CBC, fresh salt and IV); empty on
// failure.
QByteArray encryptedPrivateKeyPem(const EVP_PKEY* key, const QByteArray& passPhrase);
// SubjectPublicKeyInfo PEM as OpenSSL writes it; empty on failure or without a key.
QByteArray publicKeyPem(const EVP_PKEY* key);
// The first encrypted PKCS#8 block of the text, written again as OpenSSL writes it: the same
// encrypted key in the stored form. Empty when there is none.
QByteArray canonicalEncryptedPrivateKey(const QByteArray& pem);

// Empties this thread's OpenSSL error queue, so that a later failure's code is its own.
void clearErrors();
// The earliest code of this thread's OpenSSL error queue, taken off it; 0 when it is empty.
unsigned long takeError();

} // namespace Crypto
