#include "cli/keyfileoutput.h"

#include "cli/exitstatus.h"
#include "cli/output.h"
#include "media/quoting.h"
#include "platform/filesearch.h"
#include "platform/terminal.h"

namespace Cli {

int writeKeyFile(const QString& file, bool force, const QByteArray& data,
                 const std::function<KeyFiles::Result(bool)>& write)
{
    if (file == QLatin1String("-")) {
        if (!Terminal::writeAll(Terminal::Stream::Output, data)) {
            Output::error(QStringLiteral("cannot write to standard output"));
            return SomeFailed;
        }
        return Ok;
    }
    // Written, it would get a name of U+FFFD instead: not the file the user will look for.
    if (!Platform::isExactPath(file)) {
        Output::error(QStringLiteral("cannot write ") + quoted(file) + QStringLiteral(": its name is not valid UTF-8"));
        return UsageError;
    }
    const KeyFiles::Result written = write(force);
    switch (written.outcome) {
    case KeyFiles::Outcome::Written:
        if (written.readableByOthers)
            Output::error(QStringLiteral("note: ") + quoted(file)
                       + QStringLiteral(" is on a medium without file modes (FAT or exFAT, say): anyone who can reach it can "
                                        "read it; the private key in it is encrypted, keep its password to yourself"));
        return Ok;
    case KeyFiles::Outcome::Exists:
        Output::error(quoted(file) + QStringLiteral(" exists; give --force to replace it"));
        return UsageError;
    case KeyFiles::Outcome::NotARegularFile:
        Output::error(QStringLiteral("cannot write ") + quoted(file)
                   + QStringLiteral(": it is not a regular file (a device, a FIFO, a folder or a link to nothing)"));
        return UsageError;
    case KeyFiles::Outcome::InStoreFolder:
        Output::error(QStringLiteral("cannot write ") + quoted(file)
                   + QStringLiteral(": it is in the folder of the key pair store, which holds the store and its lock; "
                                    "choose a file elsewhere"));
        return UsageError;
    case KeyFiles::Outcome::NotWritten:
        break;
    }
    Output::error(QStringLiteral("cannot write ") + quoted(file) + QStringLiteral(": ") + written.error);
    return SomeFailed;
}

} // namespace Cli
