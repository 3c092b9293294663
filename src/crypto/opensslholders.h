#pragma once

#include <openssl/types.h>

// Declared in <openssl/x509.h>, which users of these holders need not include.
typedef struct X509_sig_st X509_SIG;

#include <memory>

// The one set of owners for OpenSSL objects: every early return frees what was made. The free
// calls are defined out of line, so a user of these types needs no OpenSSL library of its own.
namespace Crypto {

struct Free
{
    void operator()(EVP_PKEY* key) const;
    void operator()(EVP_PKEY_CTX* context) const;
    void operator()(EVP_CIPHER_CTX* context) const;
    void operator()(EVP_MD_CTX* context) const;
    void operator()(BIO* bio) const;
    void operator()(X509_SIG* encryptedKey) const;
    void operator()(PKCS8_PRIV_KEY_INFO* keyInfo) const;
};

using Key = std::unique_ptr<EVP_PKEY, Free>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Free>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Free>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Free>;
using Bio = std::unique_ptr<BIO, Free>;
using EncryptedKeyInfo = std::unique_ptr<X509_SIG, Free>;
using KeyInfo = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Free>;

} // namespace Crypto
