/*
 * Lists the stored pairs with an identifier computed from each public key; an entry whose
 * identifier comes out empty is still listed.
 */
#include "cli/storedpairs.h"

#include "keys/keystore.h"
#include "media/mediakeys.h"

namespace Cli {

QList<StoredPair> storedPairs(const Keys::KeyStore& keys)
{
    QList<StoredPair> pairs;
    for (const Keys::KeyPairEntry& entry : keys.entries())
        pairs.append({ entry.name, Media::keyIdentifier(entry.publicKey.toUtf8()) });
    return pairs;
}

} // namespace Cli
