/*
 * Gives each holder type its OpenSSL free function, chosen by overload on the pointer type.
 * unique_ptr calls it only for a pointer that is not null.
 */
#include "crypto/opensslholders.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace Crypto {

void Free::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

void Free::operator()(EVP_PKEY_CTX* context) const
{
    EVP_PKEY_CTX_free(context);
}

void Free::operator()(EVP_CIPHER_CTX* context) const
{
    EVP_CIPHER_CTX_free(context);
}

void Free::operator()(EVP_MD_CTX* context) const
{
    EVP_MD_CTX_free(context);
}

// Frees this one BIO, not others chained behind it.
void Free::operator()(BIO* bio) const
{
    BIO_free(bio);
}

void Free::operator()(X509_SIG* encryptedKey) const
{
    X509_SIG_free(encryptedKey);
}

void Free::operator()(PKCS8_PRIV_KEY_INFO* keyInfo) const
{
    PKCS8_PRIV_KEY_INFO_free(keyInfo);
}

} // namespace Crypto
