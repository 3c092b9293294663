#pragma once

#include "crypto/opensslholders.h"

#include <QByteArray>

// The ciphers and the digest the encrypted media take: RSA-OAEP, AES-256-CBC, SHA-256.
namespace Crypto {

inline constexpr int kAesKeySize = 32;
inline constexpr int kAesIvSize = 16;

// RSA-OAEP (SHA-256, MGF1-SHA-256, empty label); empty on any failure. quiet: nothing is logged
// and nothing left on this thread's OpenSSL error queue, for work done ahead of time whose
// failure is reported later by the step itself.
QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& ciphertext, bool quiet = false);
// AES-256-CBC without padding; empty on any failure, a key or IV too short included.
QByteArray aesDecrypt(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv);
// The SHA-256 digest of the bytes; empty on failure.
QByteArray sha256(const QByteArray& data);

// The SHA-256 digest of bytes handed over piece by piece, as they pass on their way elsewhere.
class Sha256
{
public:
    Sha256();
    void add(const char* data, qint64 size);
    // The digest of everything added; empty when any step failed.
    QByteArray result();

private:
    DigestContext m_context;
    bool m_failed = false;
};

} // namespace Crypto
