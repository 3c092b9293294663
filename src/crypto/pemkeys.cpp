#include "crypto/pemkeys.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace Crypto {

namespace {

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || !data)
        return QByteArray();
    return QByteArray(data, static_cast<qsizetype>(length));
}

Bio readBio(const QByteArray& pem)
{
    return Bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

// Never asked: an encrypted block then fails to read instead of opening with an empty password.
int refusePassword(char*, int, int, void*)
{
    return -1;
}

} // namespace

PrivateKey generateRsaKey(int bits)
{
    return PrivateKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
}

bool isRsa(const EVP_PKEY* key, int bits)
{
    return key && EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_bits(key) == bits;
}

bool sameKey(const EVP_PKEY* first, const EVP_PKEY* second)
{
    return first && second && EVP_PKEY_eq(first, second) == 1;
}

PrivateKey readEncryptedPrivateKey(const QByteArray& pem, const QByteArray& passPhrase, unsigned long* errorCode)
{
    ERR_clear_error();
    const Bio bio = readBio(pem);
    PrivateKey key;
    // Only an encrypted PKCS#8 block is read: the general PEM reader also takes an unencrypted
    // key, which would then open with any password. The pass phrase goes in with its length, so
    // that a NUL byte in it does not end it early.
    const EncryptedKeyInfo encrypted(bio ? PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (encrypted) {
        const KeyInfo info(PKCS8_decrypt(encrypted.get(), passPhrase.constData(), int(passPhrase.size())));
        if (info)
            key.reset(EVP_PKCS82PKEY(info.get()));
    }
    if (key && EVP_PKEY_get_size(key.get()) == 0)
        key.reset();
    if (!key && errorCode)
        *errorCode = ERR_get_error();
    ERR_clear_error();
    return key;
}

PrivateKey readUnencryptedPrivateKey(const QByteArray& pem)
{
    const Bio bio = readBio(pem);
    PrivateKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassword, nullptr) : nullptr);
    ERR_clear_error();
    return key;
}

PublicKey readPublicKey(const QByteArray& pem)
{
    const Bio bio = readBio(pem);
    return PublicKey(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

QByteArray encryptedPrivateKeyPem(const EVP_PKEY* key, const QByteArray& passPhrase)
{
    const Bio bio(BIO_new(BIO_s_mem()));
    // The pass phrase goes in with its length and no callback, the bytes decryption passes.
    if (!bio
        || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), passPhrase.constData(),
                                         static_cast<int>(passPhrase.size()), nullptr, nullptr) != 1)
        return QByteArray();
    return bioBytes(bio.get());
}

QByteArray publicKeyPem(const EVP_PKEY* key)
{
    if (!key)
        return QByteArray();
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return QByteArray();
    return bioBytes(bio.get());
}

QByteArray canonicalEncryptedPrivateKey(const QByteArray& pem)
{
    const Bio in = readBio(pem);
    const EncryptedKeyInfo encrypted(in ? PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    const Bio out(BIO_new(BIO_s_mem()));
    if (!encrypted || !out || PEM_write_bio_PKCS8(out.get(), encrypted.get()) != 1)
        return QByteArray();
    return bioBytes(out.get());
}

void clearErrors()
{
    ERR_clear_error();
}

unsigned long takeError()
{
    return ERR_get_error();
}

} // namespace Crypto
