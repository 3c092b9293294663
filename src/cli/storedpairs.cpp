#include "cli/storedpairs.h"

#include "keys/keystore.h"
#include "media/mediakeys.h"

QList<StoredPair> storedPairs(const KeyStore& keys)
{
    QList<StoredPair> pairs;
    for (const KeyPairEntry& entry : keys.entries())
        pairs.append({ entry.name, MediaFile::keyIdentifier(entry.publicKey.toUtf8()) });
    return pairs;
}
