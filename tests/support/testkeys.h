#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

// RSA-2048 key pairs for tests, generated on first use and kept for the rest of the process,
// so a test program pays for each key it needs once.
class TestKeys
{
public:
    static constexpr int kCount = 8;

    // Key pair number index (0 to kCount - 1); owned here, valid until the process ends.
    static EVP_PKEY* key(int index);
    // The public half as SubjectPublicKeyInfo PEM text.
    static QByteArray publicPem(int index);
    // The private half as an encrypted PKCS#8 PEM block (AES-256-CBC) under the password's UTF-8 bytes.
    static QString encryptedPrivatePem(int index, const QString& password);
    // Other forms a private key file may take.
    enum class PrivateForm {
        PlainPkcs8,          // "PRIVATE KEY"
        PlainPkcs1,          // "RSA PRIVATE KEY"
        EncryptedTraditional // "RSA PRIVATE KEY" with PEM encryption headers, AES-256-CBC
    };
    static QByteArray privatePem(EVP_PKEY* key, PrivateForm form, const QByteArray& password = {});
    // An RSA key of another size, or an EC P-256 key when bits is 0; kept like the others.
    static EVP_PKEY* otherKey(int bits);

    // The 6-byte key identifier, built here from the DER form and the PEM line rules rather than
    // through the PEM writer the program uses.
    static QByteArray identifier(int index);
    static QByteArray identifier(EVP_PKEY* key);
};
