#pragma once

#include <QByteArray>
#include <QtGlobal>

// How an encrypted PKCS#8 private key is protected, read from its parameters without the
// password: what the key derivation would cost and whether it is the one OpenSSL's writer uses.
namespace Crypto {

struct KeyProtection
{
    enum class Scheme {
        Unknown, // another PBES2 derivation, or an older scheme OpenSSL does not know
        Pbkdf2,  // PBES2 with PBKDF2
        Scrypt,  // PBES2 with scrypt
        Pbes1,   // the older schemes of PKCS#5 and PKCS#12: a salt and an iteration count
    };

    bool readable = false; // an encrypted PKCS#8 block that parses, its parameters included
    Scheme scheme = Scheme::Unknown;
    quint64 iterations = 0;   // PBKDF2 and the older schemes
    bool hmacSha256 = false;  // PBKDF2's pseudo-random function is HMAC-SHA256
    bool aes256Cbc = false;   // PBES2's cipher is AES-256-CBC
    quint64 scryptN = 0;      // scrypt's cost
    quint64 scryptR = 0;      // scrypt's block size
    quint64 scryptP = 0;      // scrypt's parallelisation
};

// The protection of the first encrypted PKCS#8 block of the text; not readable when there is
// none or it is damaged.
KeyProtection keyProtection(const QByteArray& pem);

} // namespace Crypto
