/*
 * Decrypts with RSA and AES and hashes with SHA-256 through OpenSSL's EVP calls: make a context,
 * initialise it, process, finalise. The holders free the context on every return. A failed step
 * gives an empty array, which for the decryptions looks the same as an empty plaintext. The free
 * functions keep nothing between calls, while Sha256 carries its context and a failure flag from
 * the constructor through add to result.
 */
#include "crypto/ciphers.h"

#include <QDebug>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace Crypto {

namespace {

const unsigned char* bytes(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

// data() detaches a shared array first, so what OpenSSL writes here does not show up in other
// copies of it.
unsigned char* bytes(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}

QByteArray rsaOaepDecrypt(EVP_PKEY* key, const QByteArray& ciphertext, bool quiet)
{
    const auto failed = [quiet](const char* text) {
        if (!quiet)
            qDebug() << text;
        return QByteArray();
    };
    KeyContext context(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr);
    if (!context)
        return failed("ctx is null");
    if (EVP_PKEY_decrypt_init(context.get()) <= 0)
        return failed("ctx initialize failed");
    // The padding has to be set before the two digests, because OpenSSL refuses OAEP digests while
    // another padding is in force.
    if (EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0)
        return failed("padding setting failed");
    if (EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0)
        return failed("oaep setting failed");
    if (EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0)
        return failed("mgf setting failed");
    // Without an output buffer the first call only gives an upper bound, for example 256 bytes
    // with a 2048-bit key. The second call stores the real length, and the array is cut to that.
    size_t plainSize = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &plainSize, bytes(ciphertext), size_t(ciphertext.size())) <= 0)
        return failed("failed to get buffer size");
    QByteArray plain(qsizetype(plainSize), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(context.get(), bytes(plain), &plainSize, bytes(ciphertext), size_t(ciphertext.size())) <= 0)
        return failed("failed to decrypt");
    plain.truncate(qsizetype(plainSize));
    return plain;
}

} // namespace

QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& ciphertext, bool quiet)
{
    QByteArray plain = rsaOaepDecrypt(key, ciphertext, quiet);
    // Empties the thread's whole queue, including entries that were there before this call.
    if (quiet)
        ERR_clear_error();
    return plain;
}

QByteArray aesDecrypt(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        qDebug() << "ctx is null";
        return {};
    }
    // Before initialisation OpenSSL 3 reports failure here although padding does end up off;
    // it is switched off again once the cipher is set, so the result is not looked at.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // Shorter values would make OpenSSL read past their end.
    if (key.size() < kAesKeySize || iv.size() < kAesIvSize
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1) {
        qDebug() << "AES init failed";
        return {};
    }
    // With padding on, the final step would take the end of the last block for padding bytes, then
    // strip them or fail.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    QByteArray plain(ciphertext.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    int updateSize = 0;
    if (EVP_DecryptUpdate(context.get(), bytes(plain), &updateSize, bytes(ciphertext), int(ciphertext.size())) != 1) {
        qDebug() << "AES update failed";
        return {};
    }
    int finalSize = 0;
    // Without padding there is nothing left to write, but this step catches input that is not a
    // multiple of 16 bytes. With 40 bytes the update gives 32, and the 8 left over make this call
    // fail.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plain) + updateSize, &finalSize) != 1) {
        qDebug() << "AES final failed";
        return {};
    }
    plain.truncate(updateSize + finalSize);
    return plain;
}

QByteArray sha256(const QByteArray& data)
{
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        qDebug() << "Initialize failed";
        return {};
    }
    if (EVP_DigestUpdate(context.get(), data.constData(), size_t(data.size())) != 1) {
        qDebug() << "update failed";
        return {};
    }
    // Sized for the largest digest OpenSSL has; SHA-256 fills 32 bytes and the rest is cut off
    // below.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int digestSize = 0;
    if (EVP_DigestFinal_ex(context.get(), bytes(digest), &digestSize) != 1) {
        qDebug() << "finalize failed";
        return {};
    }
    digest.truncate(int(digestSize));
    return digest;
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    // A constructor has no result to return, so a failure is remembered and comes out as an empty
    // result().
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

void Sha256::add(const char* data, qint64 size)
{
    // Once a step has failed, later pieces are ignored. A negative size must not get through, as
    // the cast to size_t would make it a huge length.
    if (!m_failed && size > 0)
        m_failed = EVP_DigestUpdate(m_context.get(), data, size_t(size)) != 1;
}

// Works once: afterwards add does nothing and a second call returns an empty array. If nothing was
// added, the result is the 32-byte digest of no data, not an empty array.
QByteArray Sha256::result()
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int digestSize = 0;
    if (m_failed || EVP_DigestFinal_ex(m_context.get(), bytes(digest), &digestSize) != 1) {
        m_failed = true;
        return {};
    }
    m_failed = true; // finalised: nothing more can be added
    digest.truncate(int(digestSize));
    return digest;
}

} // namespace Crypto
