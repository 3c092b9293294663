#pragma once

#include "keys/keyfiles.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Cli {

// Writes a back-up or public key where the command line names it: "-" is standard output (data),
// any other FILE is written by write(force) by the rules of Keys::writeKeyFile. Says what went wrong;
// returns the exit status.
int writeKeyFile(const QString& file, bool force, const QByteArray& data,
                 const std::function<Keys::KeyFileResult(bool)>& write);

} // namespace Cli
