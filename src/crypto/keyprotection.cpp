/*
 * Finds out how a PEM private key is encrypted from the algorithm identifier stored beside the
 * ciphertext, without decrypting anything. keyProtection parses the block, sets readable and
 * passes the algorithm to readPbes2 or readPbes1; readPbes2 goes on to readPbkdf2 or readScrypt.
 * They fill one shared KeyProtection and withdraw readable when parameters do not decode or a
 * count does not fit. A known scheme is set before its parameters are decoded, so an unreadable
 * result can still name it.
 */
#include "crypto/keyprotection.h"

#include "crypto/opensslholders.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace Crypto {

namespace {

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
    // The type decides what value points to. Only for a SEQUENCE is it known here to be an
    // ASN1_STRING holding the DER, so the cast below depends on this check.
    if (type != V_ASN1_SEQUENCE || !value)
        return QByteArray();
    const auto* sequence = static_cast<const ASN1_STRING*>(value);
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(sequence)), ASN1_STRING_length(sequence));
}

// Decodes the parameter with one of OpenSSL's d2i functions into a new structure that the Holder
// frees. It is null when the parameter is not a SEQUENCE or does not decode. The d2i function
// moves the pointer it is given, which is why it gets the address of a local one.
template <typename Holder, typename Decode>
Holder decodeParameter(const X509_ALGOR* algorithm, Decode decode)
{
    const QByteArray der = sequenceParameter(algorithm);
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return Holder(der.isEmpty() ? nullptr : decode(nullptr, &data, long(der.size())));
}

// The object still belongs to the algorithm and is not freed. An identifier OpenSSL has no number
// for gives NID_undef, which matches none of the schemes compared against.
int nidOf(const X509_ALGOR* algorithm)
{
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    return object ? OBJ_obj2nid(object) : NID_undef;
}

// An INTEGER as a count; false when it is negative or beyond 64 bits.
bool countOf(const ASN1_INTEGER* integer, quint64* count)
{
    // Read into a local because uint64_t and quint64 can be different types, whose pointers do not
    // convert. It also leaves count untouched on failure.
    uint64_t value = 0;
    if (!integer || ASN1_INTEGER_get_uint64(&value, integer) != 1)
        return false;
    *count = value;
    return true;
}

void readPbkdf2(const X509_ALGOR* keyFunction, KeyProtection* protection)
{
    protection->scheme = KeyProtection::Scheme::Pbkdf2;
    const Pbkdf2Parameters pbkdf2 = decodeParameter<Pbkdf2Parameters>(keyFunction, d2i_PBKDF2PARAM);
    if (!pbkdf2 || !countOf(pbkdf2->iter, &protection->iterations)) {
        protection->readable = false;
        return;
    }
    // Without a PRF the standard's default, HMAC-SHA1, applies.
    protection->hmacSha256 = pbkdf2->prf && nidOf(pbkdf2->prf) == NID_hmacWithSHA256;
}

// The counts are read in turn and stop at the first bad one. With a negative parallelisation,
// scryptN and scryptR are already filled in while readable turns false, so check readable before
// using them.
void readScrypt(const X509_ALGOR* keyFunction, KeyProtection* protection)
{
    protection->scheme = KeyProtection::Scheme::Scrypt;
    const ScryptParameters scrypt = decodeParameter<ScryptParameters>(keyFunction, d2i_SCRYPT_PARAMS);
    if (!scrypt || !countOf(scrypt->costParameter, &protection->scryptN)
        || !countOf(scrypt->blockSize, &protection->scryptR)
        || !countOf(scrypt->parallelizationParameter, &protection->scryptP))
        protection->readable = false;
}

// PBES2: PBKDF2 or scrypt, then a cipher.
void readPbes2(const X509_ALGOR* algorithm, KeyProtection* protection)
{
    const Pbes2Parameters pbes2 = decodeParameter<Pbes2Parameters>(algorithm, d2i_PBE2PARAM);
    if (!pbes2 || !pbes2->keyfunc || !pbes2->encryption) {
        protection->readable = false;
        return;
    }
    protection->aes256Cbc = nidOf(pbes2->encryption) == NID_aes_256_cbc;
    // A derivation that is neither of these two leaves the scheme Unknown but the result readable,
    // with aes256Cbc still telling the cipher.
    const int derivation = nidOf(pbes2->keyfunc);
    if (derivation == NID_id_pbkdf2)
        readPbkdf2(pbes2->keyfunc, protection);
    else if (derivation == NID_id_scrypt)
        readScrypt(pbes2->keyfunc, protection);
}

void readPbes1(const X509_ALGOR* algorithm, KeyProtection* protection)
{
    // A scheme missing from OpenSSL's own table is left as Unknown and readable, since the form of
    // its parameters is not known.
    if (!EVP_PBE_find(EVP_PBE_TYPE_OUTER, nidOf(algorithm), nullptr, nullptr, nullptr))
        return;
    protection->scheme = KeyProtection::Scheme::Pbes1;
    const Pbes1Parameters pbes1 = decodeParameter<Pbes1Parameters>(algorithm, d2i_PBEPARAM);
    if (!pbes1 || !countOf(pbes1->iter, &protection->iterations))
        protection->readable = false;
}

} // namespace

KeyProtection keyProtection(const QByteArray& pem)
{
    KeyProtection protection;
    // The BIO reads pem's bytes in place without a copy, so pem has to outlive it.
    const Bio in(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const EncryptedKeyInfo encrypted(in ? PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr) : nullptr);
    // A text without a matching block leaves errors on this thread's queue, where a later OpenSSL
    // check could take them for its own.
    ERR_clear_error();
    if (!encrypted)
        return protection;
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* data = nullptr;
    // Both pointers lead into encrypted, which keeps ownership and has to stay alive while the
    // readers run.
    X509_SIG_get0(encrypted.get(), &algorithm, &data);
    if (!algorithm || !data || ASN1_STRING_length(data) <= 0)
        return protection;
    // Set before the readers run, because they only ever take it back.
    protection.readable = true;
    if (nidOf(algorithm) == NID_pbes2)
        readPbes2(algorithm, &protection);
    else
        readPbes1(algorithm, &protection);
    return protection;
}

} // namespace Crypto
