#include "keys/keymaterial.h"

#include "media/mediakeys.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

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

// The parameter structures of the key derivations, each freed by its own function.
template <typename T, void (*release)(T*)>
struct Releaser
{
    void operator()(T* object) const { release(object); }
};
using Pbes2Parameters = std::unique_ptr<PBE2PARAM, Releaser<PBE2PARAM, PBE2PARAM_free>>;
using Pbkdf2Parameters = std::unique_ptr<PBKDF2PARAM, Releaser<PBKDF2PARAM, PBKDF2PARAM_free>>;
using ScryptParameters = std::unique_ptr<SCRYPT_PARAMS, Releaser<SCRYPT_PARAMS, SCRYPT_PARAMS_free>>;
using Pbes1Parameters = std::unique_ptr<PBEPARAM, Releaser<PBEPARAM, PBEPARAM_free>>;

// The DER of an algorithm's SEQUENCE parameter; empty when it has another form.
QByteArray sequenceParameter(const X509_ALGOR* algorithm)
{
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(nullptr, &type, &value, algorithm);
    if (type != V_ASN1_SEQUENCE || !value)
        return QByteArray();
    const auto* sequence = static_cast<const ASN1_STRING*>(value);
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(sequence)), ASN1_STRING_length(sequence));
}

template <typename Holder, typename Decode>
Holder decodeParameter(const X509_ALGOR* algorithm, Decode decode)
{
    const QByteArray der = sequenceParameter(algorithm);
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return Holder(der.isEmpty() ? nullptr : decode(nullptr, &data, long(der.size())));
}

int nidOf(const X509_ALGOR* algorithm)
{
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    return object ? OBJ_obj2nid(object) : NID_undef;
}

// An INTEGER as a count; false when it is negative or beyond 64 bits.
bool countOf(const ASN1_INTEGER* integer, quint64* count)
{
    uint64_t value = 0;
    if (!integer || ASN1_INTEGER_get_uint64(&value, integer) != 1)
        return false;
    *count = value;
    return true;
}

QString tooManyIterations(quint64 iterations)
{
    return QStringLiteral("its password protection uses %1 iterations, more than the %2 an import tries")
        .arg(iterations)
        .arg(kMostIterations);
}

const QString kUnknownMethod = QStringLiteral("it is encrypted with a method this program cannot open");

// PBES2: PBKDF2 or scrypt, then a cipher.
void readPbes2(const X509_ALGOR* algorithm, Protection* protection)
{
    const Pbes2Parameters pbes2 = decodeParameter<Pbes2Parameters>(algorithm, d2i_PBE2PARAM);
    if (!pbes2 || !pbes2->keyfunc || !pbes2->encryption) {
        protection->readable = false;
        return;
    }
    const int derivation = nidOf(pbes2->keyfunc);
    const bool aes256 = nidOf(pbes2->encryption) == NID_aes_256_cbc;
    if (derivation == NID_id_pbkdf2) {
        const Pbkdf2Parameters pbkdf2 = decodeParameter<Pbkdf2Parameters>(pbes2->keyfunc, d2i_PBKDF2PARAM);
        quint64 iterations = 0;
        if (!pbkdf2 || !countOf(pbkdf2->iter, &iterations)) {
            protection->readable = false;
            return;
        }
        if (iterations > kMostIterations)
            protection->refusal = tooManyIterations(iterations);
        // Without a PRF the standard's default, HMAC-SHA1, applies.
        const bool sha256 = pbkdf2->prf && nidOf(pbkdf2->prf) == NID_hmacWithSHA256;
        protection->asGenerated = aes256 && sha256 && iterations == kIterations;
        return;
    }
    if (derivation == NID_id_scrypt) {
        const ScryptParameters scrypt = decodeParameter<ScryptParameters>(pbes2->keyfunc, d2i_SCRYPT_PARAMS);
        quint64 n = 0;
        quint64 r = 0;
        quint64 p = 0;
        if (!scrypt || !countOf(scrypt->costParameter, &n) || !countOf(scrypt->blockSize, &r)
            || !countOf(scrypt->parallelizationParameter, &p)) {
            protection->readable = false;
            return;
        }
        // Each factor is checked first, so that the product cannot overflow.
        if (n > kMostScryptCost || r > kMostScryptCost || p > kMostScryptCost || n * r > kMostScryptCost
            || n * r * p > kMostScryptCost)
            protection->refusal = QStringLiteral("its scrypt password protection (N %1, r %2, p %3) costs more than the "
                                                 "N times r times p of %4 an import tries")
                                      .arg(n)
                                      .arg(r)
                                      .arg(p)
                                      .arg(kMostScryptCost);
        return;
    }
    protection->refusal = kUnknownMethod;
}

} // namespace

Protection protectionOf(const QByteArray& pem)
{
    Protection protection;
    const OpenSsl::Bio in = readBio(pem);
    const OpenSsl::EncryptedKeyInfo encrypted(in ? PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    if (!encrypted)
        return protection;
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* data = nullptr;
    X509_SIG_get0(encrypted.get(), &algorithm, &data);
    if (!algorithm || !data || ASN1_STRING_length(data) <= 0)
        return protection;
    protection.readable = true;
    const int scheme = nidOf(algorithm);
    if (scheme == NID_pbes2) {
        readPbes2(algorithm, &protection);
        return protection;
    }
    // The older schemes of PKCS#5 and PKCS#12: a salt and an iteration count.
    if (!EVP_PBE_find(EVP_PBE_TYPE_OUTER, scheme, nullptr, nullptr, nullptr)) {
        protection.refusal = kUnknownMethod;
        return protection;
    }
    const Pbes1Parameters pbes1 = decodeParameter<Pbes1Parameters>(algorithm, d2i_PBEPARAM);
    quint64 iterations = 0;
    if (!pbes1 || !countOf(pbes1->iter, &iterations)) {
        protection.readable = false;
        return protection;
    }
    if (iterations > kMostIterations)
        protection.refusal = tooManyIterations(iterations);
    return protection;
}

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

namespace {

QString privateKeyDamage(const QString& privateKey)
{
    return protectionOf(privateKey.toUtf8()).readable ? QString() : QStringLiteral("its private key cannot be read");
}

QString publicKeyDamage(const QString& publicKey)
{
    return MediaFile::readPublicKey(publicKey.toUtf8()) ? QString() : QStringLiteral("its public key cannot be read");
}

} // namespace

QStringList damageOf(const QList<KeyPairEntry>& entries)
{
    QStringList damage;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const KeyPairEntry& entry = entries.at(i);
        const QString which = QStringLiteral("element %1").arg(i + 1)
                              + (entry.name.isEmpty() ? QString() : QStringLiteral(" ('%1')").arg(entry.name));
        for (const QString& problem : { entry.privateKey.isEmpty() ? QString() : privateKeyDamage(entry.privateKey),
                                        entry.publicKey.isEmpty() ? QString() : publicKeyDamage(entry.publicKey) }) {
            if (!problem.isEmpty())
                damage << which + QStringLiteral(": ") + problem;
        }
    }
    return damage;
}

QString unusableReason(const KeyPairEntry& entry)
{
    if (entry.privateKey.isEmpty())
        return QStringLiteral("its private key is missing");
    if (QString problem = privateKeyDamage(entry.privateKey); !problem.isEmpty())
        return problem;
    return publicKeyDamage(entry.publicKey);
}

} // namespace KeyMaterial
