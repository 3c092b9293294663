#include "keys/keymaterial.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace KeyMaterial {

namespace {

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || !data)
        return QByteArray();
    return QByteArray(data, static_cast<qsizetype>(length));
}

OpenSsl::Bio readBio(const QByteArray& pem)
{
    return OpenSsl::Bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

// Never asked: an encrypted block then fails to read instead of opening with an empty password.
int refusePassword(char*, int, int, void*)
{
    return -1;
}

} // namespace

QByteArray encryptedPrivateKey(EVP_PKEY* key, const QByteArray& passPhrase)
{
    const OpenSsl::Bio bio(BIO_new(BIO_s_mem()));
    // The pass phrase goes in with its length and no callback, the bytes decryption passes.
    if (!bio
        || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), passPhrase.constData(),
                                         static_cast<int>(passPhrase.size()), nullptr, nullptr) != 1)
        return QByteArray();
    return bioBytes(bio.get());
}

QByteArray publicKey(EVP_PKEY* key)
{
    const OpenSsl::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return QByteArray();
    return bioBytes(bio.get());
}

QByteArray canonicalEncryptedPrivateKey(const QByteArray& pem)
{
    const OpenSsl::Bio in = readBio(pem);
    const OpenSsl::EncryptedKeyInfo encrypted(in ? PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    const OpenSsl::Bio out(BIO_new(BIO_s_mem()));
    if (!encrypted || !out || PEM_write_bio_PKCS8(out.get(), encrypted.get()) != 1)
        return QByteArray();
    return bioBytes(out.get());
}

OpenSsl::Key readUnencryptedPrivateKey(const QByteArray& pem)
{
    const OpenSsl::Bio bio = readBio(pem);
    OpenSsl::Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassword, nullptr) : nullptr);
    ERR_clear_error();
    return key;
}

bool isRsa2048(const EVP_PKEY* key)
{
    return key && EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_bits(key) == kKeyBits;
}

} // namespace KeyMaterial
