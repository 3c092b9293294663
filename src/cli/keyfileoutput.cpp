/*
 * Delivers key data to the place a command line names and turns the result into a message and an
 * exit status. For "-" the bytes of data go straight to standard output and write is not called;
 * for any other name data is unused and write does the work, once the name has passed the encoding
 * check. Refusals that a different file or --force can cure return UsageError, while output that
 * fails returns SomeFailed.
 */
#include "cli/keyfileoutput.h"

#include "cli/exitstatus.h"
#include "cli/output.h"
#include "media/quoting.h"
#include "platform/filesearch.h"
#include "platform/terminal.h"

namespace Cli {

int writeKeyFile(const QString& file, bool force, const QByteArray& data,
                 const std::function<Keys::KeyFileResult(bool)>& write)
{
    if (file == QLatin1String("-")) {
        if (!Platform::writeAll(Platform::Stream::Output, data)) {
            Cli::error(QStringLiteral("cannot write to standard output"));
            return SomeFailed;
        }
        return Ok;
    }
    // Written, it would get a name of U+FFFD instead: not the file the user will look for.
    if (!Platform::isExactPath(file)) {
        Cli::error(QStringLiteral("cannot write ") + Media::quoted(file) + QStringLiteral(": its name is not valid UTF-8"));
        return UsageError;
    }
    const Keys::KeyFileResult written = write(force);
    switch (written.outcome) {
    case Keys::KeyFileOutcome::Written:
        // Only a note: the file has been written, so the status stays Ok.
        if (written.readableByOthers)
            Cli::error(QStringLiteral("note: ") + Media::quoted(file)
                       + QStringLiteral(" is on a medium without file modes (FAT or exFAT, say): anyone who can reach it can "
                                        "read it; the private key in it is encrypted, keep its password to yourself"));
        return Ok;
    case Keys::KeyFileOutcome::Exists:
        Cli::error(Media::quoted(file) + QStringLiteral(" exists; give --force to replace it"));
        return UsageError;
    case Keys::KeyFileOutcome::NotARegularFile:
        Cli::error(QStringLiteral("cannot write ") + Media::quoted(file)
                   + QStringLiteral(": it is not a regular file (a device, a FIFO, a folder or a link to nothing)"));
        return UsageError;
    case Keys::KeyFileOutcome::InStoreFolder:
        Cli::error(QStringLiteral("cannot write ") + Media::quoted(file)
                   + QStringLiteral(": it is in the folder of the key pair store, which holds the store and its lock; "
                                    "choose a file elsewhere"));
        return UsageError;
    // Leaves the switch for the message below, the one that carries written.error; the other
    // outcomes have fixed texts and return on their own.
    case Keys::KeyFileOutcome::NotWritten:
        break;
    }
    Cli::error(QStringLiteral("cannot write ") + Media::quoted(file) + QStringLiteral(": ") + written.error);
    return SomeFailed;
}

} // namespace Cli
