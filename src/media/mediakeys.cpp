#include "media/mediakeys.h"

#include "crypto/ciphers.h"
#include "crypto/pemkeys.h"

namespace Media {

QByteArray publicKeyHash(const EVP_PKEY* key)
{
    // The digest covers the PEM text exactly as OpenSSL writes it, final line feed included.
    const QByteArray pem = Crypto::publicKeyPem(key);
    return pem.isEmpty() ? QByteArray() : Crypto::sha256(pem);
}

QByteArray keyIdentifier(const EVP_PKEY* key)
{
    return publicKeyHash(key).left(int(kIdentifierSize));
}

QByteArray keyIdentifier(const QByteArray& publicKeyPem)
{
    const Crypto::PublicKey key = Crypto::readPublicKey(publicKeyPem);
    return keyIdentifier(key.get());
}

KeySlot findKeySlot(const QByteArray& trailer, const EVP_PKEY* key)
{
    return findKeySlot(trailer, keyIdentifier(key));
}

} // namespace Media
