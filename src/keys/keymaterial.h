#pragma once

#include "keys/keypairentry.h"
#include "media/opensslholders.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The PEM texts of a key pair as this program stores them, made and checked with OpenSSL.
namespace KeyMaterial {

constexpr int kKeyBits = 2048;
// PBKDF2 iterations of a generated key: OpenSSL's default for the PKCS#8 writer.
constexpr quint64 kIterations = 2048;
// The most key derivation work an import tries before the password is asked for. A million
// PBKDF2 iterations take about a second; a key made with twenty million took 42 s at each use.
constexpr quint64 kMostIterations = 1000000;
// For scrypt, N times r times p: eight times what 'openssl pkcs8 -scrypt' uses.
constexpr quint64 kMostScryptCost = quint64(1) << 20;

// How an encrypted PKCS#8 key is protected, read from its parameters without the password.
struct Protection
{
    bool readable = false;    // an encrypted PKCS#8 block that parses
    bool asGenerated = false; // PBES2: PBKDF2, HMAC-SHA256, kIterations, AES-256-CBC
    QString refusal;          // why opening it is not tried; empty when it may be
};
Protection protectionOf(const QByteArray& pem);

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

// What is wrong with the stored pairs' key texts, for the store's damage list: a private key
// that is no encrypted PKCS#8 block, a public key that does not read. An empty text is what a
// repaired store holds for a value it lost, reported when it was lost.
QStringList damageOf(const QList<KeyPairEntry>& entries);
// Why a stored pair cannot be used (its private key missing or unreadable, its public key
// unreadable), for a command about to use it; empty when it can be.
QString unusableReason(const KeyPairEntry& entry);

} // namespace KeyMaterial
