#pragma once

#include "keys/keybackup.h"

#include <QString>

namespace Keys { class KeyStore; }

// What the commands say about the key pair store and the pairs they store, on standard output
// or standard error; the functions that return an int return the exit status that goes with it.
namespace Cli {

// Before any command: what is damaged in the store and what was kept of it.
void reportDamagedStore(const Keys::KeyStore& keys);
// A name that is not stored.
int unknownKey(const QString& name);
// "generated key pair NAME ID, public key written to FILE", or imported.
void reportStored(const QString& how, const Keys::KeyStore& keys, const QString& name);
// Why a pair could not be stored; file is the file imported from (empty for generate), holder
// the pair that already holds the key.
int refusePair(Keys::PairResult result, const QString& name, const QString& file, const QString& holder, const QString& detail);
// A change the store did not take: why, and what holds instead (nothing is stored later).
int notStored(const Keys::KeyStore& keys, const QString& outcome = QStringLiteral("nothing was stored"));

} // namespace Cli
