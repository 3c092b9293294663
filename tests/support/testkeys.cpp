#include "testkeys.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <map>
#include <memory>

namespace {
struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};

QMutex s_mutex;
std::array<std::unique_ptr<EVP_PKEY, KeyDeleter>, TestKeys::kCount> s_keys;
std::map<int, std::unique_ptr<EVP_PKEY, KeyDeleter>> s_otherKeys;

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}
} // namespace

EVP_PKEY* TestKeys::key(int index)
{
    Q_ASSERT(index >= 0 && index < kCount);
    QMutexLocker lock(&s_mutex);
    if (!s_keys[size_t(index)])
        s_keys[size_t(index)].reset(EVP_RSA_gen(2048));
    return s_keys[size_t(index)].get();
}

QByteArray TestKeys::publicPem(int index)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key(index)) != 1)
        return {};
    return bioBytes(bio.get());
}

QString TestKeys::encryptedPrivatePem(int index, const QString& password)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    QByteArray pass = password.toUtf8();
    if (!bio
        || PEM_write_bio_PKCS8PrivateKey(bio.get(), key(index), EVP_aes_256_cbc(), pass.data(), int(pass.size()),
                                         nullptr, nullptr)
            != 1) {
        return {};
    }
    return QString::fromUtf8(bioBytes(bio.get()));
}

QByteArray TestKeys::privatePem(EVP_PKEY* key, PrivateForm form, const QByteArray& password)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return {};
    QByteArray pass = password;
    int written = 0;
    switch (form) {
    case PrivateForm::PlainPkcs8:
        written = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case PrivateForm::PlainPkcs1:
        written = PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case PrivateForm::EncryptedTraditional:
        written = PEM_write_bio_PrivateKey_traditional(bio.get(), key, EVP_aes_256_cbc(),
                                                       reinterpret_cast<unsigned char*>(pass.data()), int(pass.size()),
                                                       nullptr, nullptr);
        break;
    }
    return written == 1 ? bioBytes(bio.get()) : QByteArray();
}

EVP_PKEY* TestKeys::otherKey(int bits)
{
    QMutexLocker lock(&s_mutex);
    auto& slot = s_otherKeys[bits];
    if (!slot)
        slot.reset(bits == 0 ? EVP_EC_gen("P-256") : EVP_RSA_gen(static_cast<unsigned int>(bits)));
    return slot.get();
}

QByteArray TestKeys::identifier(int index)
{
    return identifier(key(index));
}

QByteArray TestKeys::identifier(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int derSize = i2d_PUBKEY(key, &der);
    if (derSize <= 0)
        return {};
    const QByteArray base64 = QByteArray(reinterpret_cast<const char*>(der), derSize).toBase64();
    OPENSSL_free(der);
    QByteArray text = "-----BEGIN PUBLIC KEY-----\n";
    for (qsizetype at = 0; at < base64.size(); at += 64)
        text += base64.mid(at, 64) + '\n';
    text += "-----END PUBLIC KEY-----\n";
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(6);
}
