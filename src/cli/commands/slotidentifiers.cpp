// vaultrix-cli inspect (this file is named for what the command shows): the key identifiers in
// the slots of encrypted files, and the stored pairs they name.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/mediasearch.h"
#include "cli/output.h"
#include "cli/storedpairs.h"
#include "keys/keystore.h"
#include "media/mediafile.h"
#include "media/mediafinder.h"
#include "media/quoting.h"

#include <QJsonArray>
#include <array>
#include <QJsonObject>

namespace Cli {

namespace {

const char kHelp[] =
    "For each encrypted file, show the key identifier held in each of its three\n"
    "key slots and the names of the stored pairs that match it. A slot that is\n"
    "not in use holds arbitrary bytes and matches no pair. A FILE that is a\n"
    "folder is searched as by 'decrypt'; one that does not exist, and a folder\n"
    "without media, is reported on standard error.\n"
    "\n"
    "      --json              print one JSON object per line instead\n"
    "  -q, --quiet             print only the files that cannot be read and the\n"
    "                          summary\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "With --json each file is an object {\"type\": \"file\", \"input\", \"slots\"},\n"
    "each slot {\"slot\", \"identifier\", \"pairs\"} (the names of the matching\n"
    "pairs), or for a file that cannot be read {\"type\": \"file\", \"input\",\n"
    "\"error\"}; the last line is {\"type\": \"summary\", \"files\", \"failed\"}.\n"
    "Names are escaped as on the lines for people. Nothing else goes to standard\n"
    "output.\n"
    "\n"
    "Exit status is 0 if every file could be read, 1 otherwise, 2 for a usage\n"
    "error or when no FILE gave a file to inspect.\n";

// The pairs whose identifier the slot carries.
QStringList pairsOf(const QList<StoredPair>& pairs, const QByteArray& identifier)
{
    // A pair whose public key could not be read has an empty identifier, as listKeys reports it,
    // so the test below leaves it out. The loop does not stop at the first match: every stored
    // pair with the same identifier is named, in the order of the store list.
    QStringList names;
    for (const StoredPair& pair : pairs) {
        if (!pair.identifier.isEmpty() && pair.identifier == identifier)
            names.append(pair.name);
    }
    return names;
}

// One pass over the slots serves both outputs. The JSON test comes first throughout, so --json
// together with --quiet still prints the file's object; --quiet alone prints nothing here.
void showFile(const CommandLine& line, const QString& path, const std::array<QByteArray, Media::kSlotCount>& identifiers,
              const QList<StoredPair>& pairs)
{
    QJsonArray slotList;
    // The qualified name is needed: the parameter line hides the function Cli::line inside this
    // function.
    if (!line.json() && !line.quiet())
        Cli::line(path);
    for (int slot = 0; slot < Media::kSlotCount; ++slot) {
        // Two hex digits stand for each byte, so the bytes 0x0a 0xff read 0aff. Slots are numbered
        // from 0 in both outputs.
        const QString identifier = QString::fromLatin1(identifiers[size_t(slot)].toHex());
        const QStringList names = pairsOf(pairs, identifiers[size_t(slot)]);
        if (line.json()) {
            QJsonArray printableNames;
            for (const QString& name : names)
                printableNames.append(Media::printable(name));
            // A slot that matches no pair still gets its pairs member, as an empty array, so a
            // reader of the JSON need not test for it.
            slotList.append(QJsonObject{ { QStringLiteral("slot"), slot },
                                      { QStringLiteral("identifier"), identifier },
                                      { QStringLiteral("pairs"), printableNames } });
        } else if (!line.quiet()) {
            QString text = QStringLiteral("  slot ") + QString::number(slot) + QStringLiteral(": ") + identifier;
            // With pairs a and b matching slot 1 the line is "  slot 1: 0aff  a, b"; without a
            // match it ends after the identifier.
            if (!names.isEmpty())
                text += QStringLiteral("  ") + names.join(QStringLiteral(", "));
            Cli::line(text);
        }
    }
    if (line.json())
        Cli::jsonLine({ { QStringLiteral("type"), QStringLiteral("file") },
                        { QStringLiteral("input"), Media::printable(path) },
                        { QStringLiteral("slots"), slotList } });
}

// The stored pairs are read once, before the search, so every file is compared with the same list.
int inspect(const CommandLine& line, const Keys::KeyStore& keys)
{
    const QList<StoredPair> pairs = storedPairs(keys);
    const Media::MediaFinder::Result found = Media::MediaFinder::search(line.operands());
    reportProblems(found);
    // Search problems have been reported by now, but without a file to inspect there is no
    // summary, in JSON either, and the status is 2 rather than 1.
    if (found.files.isEmpty())
        return UsageError;
    int failed = 0;
    for (const Media::MediaFinder::Found& file : found.files) {
        // The file is opened by openPath but named by path in every message, so the two must not
        // be swapped.
        const auto identifiers = Media::readSlotIdentifiers(file.openPath);
        if (identifiers) {
            showFile(line, file.path, *identifiers, pairs);
            continue;
        }
        const QString error = QStringLiteral("cannot be read or is too short for an encrypted media file");
        // The error is reported with --quiet and --json as well. With --json the file also gets an
        // object of its own, so the file objects add up to the summary's count.
        Cli::error(Media::quoted(file.path) + QLatin1Char(' ') + error);
        if (line.json())
            Cli::jsonLine({ { QStringLiteral("type"), QStringLiteral("file") },
                            { QStringLiteral("input"), Media::printable(file.path) },
                            { QStringLiteral("error"), error } });
        ++failed;
    }
    // Files that failed are counted here too: five found with two unreadable give "5 inspected, 2
    // cannot be read". Without --json or --quiet no summary is printed.
    const int files = int(found.files.size());
    if (line.json())
        Cli::jsonLine({ { QStringLiteral("type"), QStringLiteral("summary") },
                        { QStringLiteral("files"), files },
                        { QStringLiteral("failed"), failed } });
    else if (line.quiet())
        Cli::line(QStringLiteral("%1 inspected, %2 cannot be read").arg(files).arg(failed));
    // Both conditions must hold for Ok. Three files read without error plus one operand that was
    // not found leave failed at 0, yet the status is 1.
    return failed == 0 && found.problems.isEmpty() ? Ok : SomeFailed;
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return inspect(line, keys);
}

} // namespace

// The values are positional and must keep the order of Command's fields. kHelp and run sit in the
// unnamed namespace, so the other command files can use the same two names without a clash at link
// time.
const Command inspectCommand = {
    CommandId::Inspect,
    "inspect",
    "inspect FILE...",
    "show the key slots of encrypted files and the pairs\n"
    "that match them",
    kHelp,
    /* options */ { Option::Json, Option::Quiet },
    /* required options */ {},
    /* operands */ { QStringLiteral("missing FILE") },
    /* the last operand repeats */ true,
    run,
};

} // namespace Cli
