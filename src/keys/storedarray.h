#pragma once

#include "keys/keypairentry.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// The "Keypairs" array as the values below its group: what it loads as, however the store was
// left, and the values that hold a list of pairs.
namespace Keys {

extern const QString kGroup;

struct StoredArrayReading
{
    QList<KeyPairEntry> entries;
    // Empty when the array is as this program writes it; otherwise what is wrong, for the log.
    QStringList damage;
};

// Every element the values hold is loaded, whatever "size" says, and the work is bounded by the
// values themselves. A value in cutShort is taken as missing. As the store has always been read,
// a missing value loads as empty text and Base64 is decoded leniently. A name held by more than
// one pair is damage too: lookups reach only the first of them.
StoredArrayReading readStoredArray(const QMap<QString, QVariant>& values, const QSet<QString>& cutShort = {});

// What read says of these entries' shared names, in its words: a rewrite keeps every pair, so the
// array read back from it says the same.
QStringList sharedNames(const QList<KeyPairEntry>& entries);

// The values of a rewritten array, in the order they are written: each element's name, private
// and public key, then the size.
QList<std::pair<QString, QVariant>> storedArrayValues(const QList<KeyPairEntry>& entries);

} // namespace Keys
