/*
 * Matches the identifiers in the inputs' key slots against a list of key identifiers and chooses
 * keys from the matches. A key is known by its position in that list throughout. Files are read in
 * the first step alone; keyForEachInput and chooseKey work on the index lists it returns.
 */
#include "media/keychoice.h"

#include "media/mediaformat.h"

namespace Media {

QList<QList<int>> keysInSlots(const QStringList& inputs, const QList<QByteArray>& identifiers)
{
    QList<QList<int>> found;
    found.reserve(inputs.size());
    for (const QString& input : inputs)
        found.append(keysInSlotBlock(readTrailer(input), identifiers));
    return found;
}

QList<int> keysInSlotBlock(const QByteArray& trailer, const QList<QByteArray>& identifiers)
{
    QList<int> keys;
    if (trailer.isEmpty())
        return keys;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QByteArray identifier = slotIdentifier(trailer, slot);
        // An unreadable stored key has no identifier and opens nothing; of two keys with one
        // identifier the first counts.
        const int key = identifier.isEmpty() ? -1 : int(identifiers.indexOf(identifier));
        // A key named in two slots is listed once; otherwise chooseKey would count that input
        // twice and cannotOpen could fall below zero.
        if (key >= 0 && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

QList<int> keyForEachInput(const QList<QList<int>>& keysInSlots)
{
    QList<int> keys;
    keys.reserve(keysInSlots.size());
    // An input without a match still gets an entry, so positions keep matching the inputs.
    for (const QList<int>& inSlots : keysInSlots)
        keys.append(inSlots.isEmpty() ? kNoKey : inSlots.first());
    return keys;
}

KeyChoice chooseKey(const QList<QList<int>>& keysInSlots, int keyCount)
{
    KeyChoice choice;
    choice.opensPerKey.fill(0, keyCount);
    for (const QList<int>& inSlots : keysInSlots) {
        for (const int key : inSlots) {
            if (key >= 0 && key < keyCount)
                ++choice.opensPerKey[key];
        }
    }
    for (int key = 0; key < keyCount; ++key) {
        // Strictly greater, so counts of 2, 3, 3 choose key 1, and all zeros leave kNoKey.
        if (choice.opensPerKey.at(key) > choice.opens) {
            choice.key = key;
            choice.opens = choice.opensPerKey.at(key);
        }
    }
    choice.cannotOpen = int(keysInSlots.size()) - choice.opens;
    return choice;
}

} // namespace Media
