#pragma once

#include "crypto/opensslholders.h"
#include "media/mediaformat.h"

#include <QByteArray>

// Which key a key slot is for: the identifier a slot carries for its recipient.
namespace Media {

// SHA-256 over the key's SubjectPublicKeyInfo PEM text; empty on failure or without a key.
QByteArray publicKeyHash(const EVP_PKEY* key);
// The first 6 bytes of publicKeyHash: what a key slot carries for its recipient.
QByteArray keyIdentifier(const EVP_PKEY* key);
// The same for a public key given as PEM text, as the key store holds it; empty when it cannot
// be read.
QByteArray keyIdentifier(const QByteArray& publicKeyPem);

KeySlot findKeySlot(const QByteArray& trailer, const EVP_PKEY* key);

} // namespace Media
