#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Keys { class KeyStore; }

namespace Cli {

// A stored key pair as the commands show and match it: its name and the identifier that key
// slots carry for it.
struct StoredPair
{
    QString name;
    QByteArray identifier; // empty when the stored public key cannot be read
};

// The pairs in stored order.
QList<StoredPair> storedPairs(const Keys::KeyStore& keys);

} // namespace Cli
