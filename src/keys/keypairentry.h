#pragma once

#include <QString>

namespace Keys {

// One stored key pair. Both keys are PEM text exactly as OpenSSL writes it, line feeds included,
// because the media key identifier is a digest over the public key's PEM text.
struct KeyPairEntry
{
    QString name;
    QString privateKey; // encrypted PKCS#8, AES-256-CBC under the user's password
    QString publicKey;  // SubjectPublicKeyInfo

    bool operator==(const KeyPairEntry& other) const
    {
        return name == other.name && privateKey == other.privateKey && publicKey == other.publicKey;
    }
};

} // namespace Keys
