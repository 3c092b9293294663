#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// Which stored key pair opens which encrypted media: read from the identifiers in the files' key
// slots, before any password is asked for. Both programs choose their keys with it.
namespace Media {

// For each input, the indices into identifiers of the keys named in its slots, in slot order
// (slot 0 first), each once. Empty for an input whose slots cannot be read.
QList<QList<int>> keysInSlots(const QStringList& inputs, const QList<QByteArray>& identifiers);
// The same for one input's key slots, read before (empty: none could be read).
QList<int> keysInSlotBlock(const QByteArray& trailer, const QList<QByteArray>& identifiers);

// For each input, the key a batch decrypts it with: the first of its slots that names one of
// the keys wins, as the per-file procedure takes the first slot with its key's identifier.
// kNoKey when no slot does.
inline constexpr int kNoKey = -1;
QList<int> keyForEachInput(const QList<QList<int>>& keysInSlots);

struct KeyChoice
{
    int key = kNoKey;   // the key that opens most of the inputs, the first of them on a tie
    int opens = 0;      // how many inputs it opens
    int cannotOpen = 0; // how many it does not
    QList<int> opensPerKey; // for every key, how many inputs it opens
};
KeyChoice chooseKey(const QList<QList<int>>& keysInSlots, int keyCount);

} // namespace Media
