#pragma once

#include "crypto/opensslholders.h"
#include "keys/keypairentry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What this program takes as the key material of a pair: the key size, how a stored private key
// is protected, what an import tries, and what is wrong with stored key texts.
namespace Keys {

constexpr int kKeyBits = 2048;
// PBKDF2 iterations of a generated key: the default of the PKCS#8 writer
// (Crypto::encryptedPrivateKeyPem).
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

// An RSA key of the size the camera takes.
bool isRsa2048(const EVP_PKEY* key);

// What is wrong with the stored pairs' key texts, for the store's damage list: a private key
// that is no encrypted PKCS#8 block, a public key that does not read. An empty text is what a
// repaired store holds for a value it lost, reported when it was lost.
QStringList damageOf(const QList<KeyPairEntry>& entries);
// Why a stored pair cannot be used (its private key missing or unreadable, its public key
// unreadable), for a command about to use it; empty when it can be.
QString unusableReason(const KeyPairEntry& entry);

} // namespace Keys
