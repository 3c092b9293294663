#include "media/mediakeys.h"

#include <QDebug>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace MediaFile {

namespace {

const unsigned char* bytes(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

} // namespace

PrivateKey readEncryptedPrivateKey(const QByteArray& pem, const QByteArray& passPhrase, unsigned long* errorCode)
{
    ERR_clear_error();
    OpenSsl::Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    PrivateKey key;
    // Only an encrypted PKCS#8 block is read: the general PEM reader also takes an unencrypted
    // key, which would then open with any password. The pass phrase goes in with its length, so
    // that a NUL byte in it does not end it early.
    const OpenSsl::EncryptedKeyInfo encrypted(bio ? PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (encrypted) {
        const OpenSsl::KeyInfo info(PKCS8_decrypt(encrypted.get(), passPhrase.constData(), int(passPhrase.size())));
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

PublicKey readPublicKey(const QByteArray& pem)
{
    OpenSsl::Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return PublicKey(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

QByteArray publicKeyHash(const EVP_PKEY* key)
{
    if (!key)
        return {};
    OpenSsl::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return {};
    char* pemData = nullptr;
    const long pemSize = BIO_get_mem_data(bio.get(), &pemData);

    OpenSsl::DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        qDebug() << "Initialize failed";
        return {};
    }
    if (EVP_DigestUpdate(context.get(), pemData, size_t(pemSize)) != 1) {
        qDebug() << "update failed";
        return {};
    }
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int digestSize = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &digestSize) != 1) {
        qDebug() << "finalize failed";
        return {};
    }
    digest.truncate(int(digestSize));
    return digest;
}

QByteArray keyIdentifier(const EVP_PKEY* key)
{
    return publicKeyHash(key).left(int(kIdentifierSize));
}

QByteArray keyIdentifier(const QByteArray& publicKeyPem)
{
    const PublicKey key = readPublicKey(publicKeyPem);
    return keyIdentifier(key.get());
}

KeySlot findKeySlot(const QByteArray& trailer, const EVP_PKEY* key)
{
    return findKeySlot(trailer, keyIdentifier(key));
}

QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& ciphertext, bool quiet)
{
    const auto failed = [quiet](const char* text) {
        if (!quiet)
            qDebug() << text;
        return QByteArray();
    };
    OpenSsl::KeyContext context(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr);
    if (!context)
        return failed("ctx is null");
    if (EVP_PKEY_decrypt_init(context.get()) <= 0)
        return failed("ctx initialize failed");
    if (EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0)
        return failed("padding setting failed");
    if (EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0)
        return failed("oaep setting failed");
    if (EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0)
        return failed("mgf setting failed");
    size_t plainSize = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &plainSize, bytes(ciphertext), size_t(ciphertext.size())) <= 0)
        return failed("failed to get buffer size");
    QByteArray plain(qsizetype(plainSize), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &plainSize, bytes(ciphertext),
                         size_t(ciphertext.size()))
        <= 0) {
        return failed("failed to decrypt");
    }
    plain.truncate(qsizetype(plainSize));
    return plain;
}

QByteArray aesDecrypt(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv)
{
    OpenSsl::CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        qDebug() << "ctx is null";
        return {};
    }
    // Before initialisation OpenSSL 3 reports failure here although padding does end up off;
    // it is switched off again once the cipher is set, so the result is not looked at.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // Shorter values would make OpenSSL read past their end.
    if (key.size() < kContentKeySize || iv.size() < kContentIvSize
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1) {
        qDebug() << "AES init failed";
        return {};
    }
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    QByteArray plain(ciphertext.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    int updateSize = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &updateSize, bytes(ciphertext),
                          int(ciphertext.size()))
        != 1) {
        qDebug() << "AES update failed";
        return {};
    }
    int finalSize = 0;
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + updateSize, &finalSize) != 1) {
        qDebug() << "AES final failed";
        return {};
    }
    plain.truncate(updateSize + finalSize);
    return plain;
}

} // namespace MediaFile
