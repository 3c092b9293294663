// vaultrix-cli verify: a save folder checked against its run reports, and a card against them.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/output.h"
#include "media/quoting.h"
#include "media/reportcheck.h"

#include <QFileInfo>

namespace Cli {

namespace {

const char kHelp[] =
    "Check the outputs named in the run reports that 'decrypt' wrote: each file\n"
    "decrypted is read again and its size and SHA-256 compared with its report's,\n"
    "a file skipped as saved by an earlier run is compared by size (that run's\n"
    "report holds its SHA-256). Several REPORTs can be given, as for a card\n"
    "decrypted in several runs.\n"
    "\n"
    "With --card, the encrypted files under DIR (searched as by 'decrypt') are\n"
    "looked for in the reports: each one that no report shows saved as it is now,\n"
    "with an output that checks out, is named. The last line then says whether\n"
    "the card is safe to format.\n"
    "\n"
    "      --card=DIR          also name the encrypted files under DIR that are in\n"
    "                          no report or not saved; may be given more than once\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "One line goes to standard output per output that is missing, has another\n"
    "size or content, or cannot be read, and with --card per file of the card\n"
    "that is not saved, then the summary.\n"
    "\n"
    "Exit status is 0 if everything checks out, 1 if any output is missing or\n"
    "different or, with --card, any file of the card is not saved, 2 for a usage\n"
    "error or a REPORT that cannot be read or is not a run report.\n";

// Zero takes the plural as well: "0 outputs", "1 output", "2 outputs".
QString outputsText(int count)
{
    return count == 1 ? QStringLiteral("1 output") : QStringLiteral("%1 outputs").arg(count);
}

// Every report is loaded and every card folder tested before anything is compared. One bad
// argument therefore ends the command with status 2 and no partial result on standard output.
int verify(const CommandLine& line, const Keys::KeyStore&)
{
    Media::ReportCheck check;
    for (const QString& report : line.operands()) {
        QString error;
        if (!check.addReport(report, &error)) {
            Cli::error(QStringLiteral("cannot read the report ") + Media::quoted(report) + QStringLiteral(": ") + error);
            return UsageError;
        }
    }
    for (const QString& card : line.cardFolders()) {
        // A path that does not exist fails this test too and gets the same message; a link to a
        // folder passes.
        if (!QFileInfo(card).isDir()) {
            Cli::error(Media::quoted(card) + QStringLiteral(" is not a folder"));
            return UsageError;
        }
    }
    // Without --card the list is empty, and the answer then concerns the outputs alone.
    const Media::ReportCheck::Answer answer = check.check(line.cardFolders());
    int outputProblems = 0;
    for (const Media::ReportCheck::Finding& finding : answer.findings) {
        Cli::line(finding.path + QStringLiteral(": ") + Media::ReportCheck::describe(finding));
        using Kind = Media::ReportCheck::Finding::Kind;
        // These three kinds are about files of the card; every other kind counts as a problem with
        // an output. The subtraction for unsaved below relies on this split, so a new kind that
        // concerns the card must be added to the condition.
        if (finding.kind != Kind::NotInReport && finding.kind != Kind::NotSaved && finding.kind != Kind::Changed)
            ++outputProblems;
    }
    // Twelve outputs with two findings read "12 outputs checked, 2 missing or different". The
    // first argument is text, since it carries its own singular or plural.
    QString summary = QStringLiteral("%1 checked, %2 missing or different")
                          .arg(outputsText(answer.outputs))
                          .arg(outputProblems);
    if (answer.sizeOnly > 0)
        summary += QStringLiteral(", %1 by size only").arg(answer.sizeOnly);
    Cli::line(summary);
    if (!line.cardFolders().isEmpty()) {
        // What is not an output problem is a card file: five findings with two output problems
        // leave three unsaved files.
        const int unsaved = int(answer.findings.size()) - outputProblems;
        // The verdict comes from answer.good(), as does the exit status below, so the two cannot
        // disagree. The last placeholder stays empty unless outputs are missing or different as
        // well.
        Cli::line(answer.good()
                      ? QStringLiteral("Safe to format: all %1 encrypted files of the card are saved.").arg(answer.cardFiles)
                      : QStringLiteral("NOT safe to format: %1 of %2 encrypted files of the card are not saved%3.")
                            .arg(unsaved)
                            .arg(answer.cardFiles)
                            .arg(outputProblems > 0 ? QStringLiteral(" and outputs are missing or different") : QString()));
    }
    return answer.good() ? Ok : SomeFailed;
}

// The command table needs this signature with a store that can be changed; verify takes it as
// const and does not use it.
int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return verify(line, keys);
}

} // namespace

// The order of the values follows Command's fields. Card is the one option listed, and since the
// last operand repeats, several reports can follow it.
const Command verifyCommand = {
    CommandId::Verify,
    "verify",
    "verify [--card DIR] REPORT...",
    "check saved files against run reports, and a card:\n"
    "which of its files are not saved",
    kHelp,
    /* options */ { Option::Card },
    /* required options */ {},
    /* operands */ { QStringLiteral("missing REPORT") },
    /* the last operand repeats */ true,
    run,
};

} // namespace Cli
