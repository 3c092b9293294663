/*
 * Checks saved files, and optionally the cards they came from, against run reports. addReport
 * loads reports one after another into m_entries; check then compares each output recorded as
 * decrypted or skipped with the file on disk, and afterwards looks up each media file on the cards
 * among the recorded inputs. Both steps add their findings to one Answer, and the second relies on
 * those of the first. Paths are compared and reported in the escaped form of printable, and turned
 * back into real names just to reach an output.
 */
#include "media/reportcheck.h"

#include "crypto/ciphers.h"
#include "media/mediafinder.h"
#include "media/quoting.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace Media {

namespace {

// A report is small; anything far larger is not one.
constexpr qint64 kLargestReport = 512 * 1024 * 1024;
// Files are hashed in pieces of this size, so memory use does not grow with the file.
constexpr qint64 kReadPiece = 1024 * 1024;

// Compares with outcomeName instead of keeping a second list of names. On false, outcome is left
// as it was.
bool outcomeFromName(const QString& name, RunReport::Outcome* outcome)
{
    using Outcome = RunReport::Outcome;
    for (const Outcome candidate : { Outcome::Decrypted, Outcome::Skipped, Outcome::Conflict, Outcome::Failed,
                                     Outcome::NotStarted }) {
        if (RunReport::outcomeName(candidate) == name) {
            *outcome = candidate;
            return true;
        }
    }
    return false;
}

// A missing or non-numeric size becomes -1, which no file has, so it can never match one by
// accident.
qint64 sizeOf(const QJsonValue& value)
{
    return value.isDouble() ? qint64(value.toDouble()) : -1;
}

// One entry of the files array; false when it lacks what a check needs.
bool entryFromJson(const QJsonObject& object, RunReport::Entry* entry)
{
    const QJsonValue input = object.value(QStringLiteral("input"));
    // toString gives an empty string for a missing outcome, so that case is refused along with
    // unknown names.
    if (!input.isString() || !outcomeFromName(object.value(QStringLiteral("outcome")).toString(), &entry->outcome))
        return false;
    entry->input = input.toString();
    entry->inputSize = sizeOf(object.value(QStringLiteral("inputSize")));
    // A missing or malformed time gives an invalid QDateTime, which does not make the entry
    // damaged.
    entry->inputModified = QDateTime::fromString(object.value(QStringLiteral("inputModified")).toString(), Qt::ISODateWithMs);
    entry->reason = object.value(QStringLiteral("reason")).toString();
    entry->output = object.value(QStringLiteral("output")).toString();
    entry->outputSize = sizeOf(object.value(QStringLiteral("outputSize")));
    entry->sha256 = QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    // Entries that saved nothing pass without output, size or digest, since checkOutput is not
    // called for them.
    const bool saved = entry->outcome == RunReport::Outcome::Decrypted || entry->outcome == RunReport::Outcome::Skipped;
    // A saved file names its output and size; a decrypted one its digest too.
    return !saved
        || (!entry->output.isEmpty() && entry->outputSize >= 0
            && (entry->outcome == RunReport::Outcome::Skipped || entry->sha256.size() == 32));
}

// The SHA-256 of the file, empty with error set when it cannot be read to its end.
QByteArray digestOf(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    Crypto::Sha256 digest;
    QByteArray buffer(int(kReadPiece), Qt::Uninitialized);
    for (;;) {
        // A negative count is a read error and zero is the end of the file. The two must stay
        // apart, or a file that breaks off half way would get the digest of its first part.
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            *error = file.errorString();
            return {};
        }
        if (got == 0)
            break;
        digest.add(buffer.constData(), got);
    }
    return digest.result();
}

} // namespace

// Adds the entries of one report to those already loaded. It succeeds or fails as a whole: on
// false, error is set and m_entries is unchanged.
bool ReportCheck::addReport(const QString& path, QString* error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = file.exists() ? file.errorString() : QStringLiteral("No such file or directory");
        return false;
    }
    // Tested before readAll, which takes the whole file into memory.
    if (file.size() > kLargestReport) {
        *error = QStringLiteral("too large for a run report");
        return false;
    }
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
    const QJsonObject root = document.object();
    // After a parse error root is an empty object, so reading from it does no harm.
    if (parsed.error != QJsonParseError::NoError || !root.value(QStringLiteral("files")).isArray()) {
        *error = QStringLiteral("not a run report");
        return false;
    }
    // A version that is missing or not a number becomes 0 and is refused below.
    const int version = root.value(QStringLiteral("version")).toInt(0);
    if (version < 1 || version > RunReport::kVersion) {
        *error = QStringLiteral("a run report of version %1, which this program cannot read").arg(version);
        return false;
    }
    // Collected apart from m_entries, so that a damaged entry late in the report leaves nothing of
    // it behind.
    QList<RunReport::Entry> entries;
    for (const QJsonValue value : root.value(QStringLiteral("files")).toArray()) {
        RunReport::Entry entry;
        if (!value.isObject() || !entryFromJson(value.toObject(), &entry)) {
            *error = QStringLiteral("entry %1 of its files is damaged").arg(entries.size() + 1);
            // Counted from 1: after two good entries the message names entry 3.
            return false;
        }
        entries.append(entry);
    }
    m_entries += entries;
    return true;
}

ReportCheck::Answer ReportCheck::check(const QStringList& cards) const
{
    Answer answer;
    for (const RunReport::Entry& entry : m_entries) {
        if (entry.outcome == RunReport::Outcome::Decrypted || entry.outcome == RunReport::Outcome::Skipped)
            checkOutput(entry, &answer);
    }
    // Must follow the loop above, because checkCards takes the bad outputs from the findings made
    // there.
    if (!cards.isEmpty())
        checkCards(cards, &answer);
    return answer;
}

// Tests one output from the cheapest check to the dearest and stops at the first that fails, so an
// output gets at most one finding.
void ReportCheck::checkOutput(const RunReport::Entry& entry, Answer* answer) const
{
    using Kind = Finding::Kind;
    ++answer->outputs;
    bool exact = false;
    // The report holds the name escaped. The file is looked up by the real name, while findings
    // keep the escaped one, which checkCards compares with entry.output. A name that cannot be
    // turned back counts as missing.
    const QString path = fromPrintable(entry.output, &exact);
    const QFileInfo info(path);
    if (!exact || !info.exists()) {
        answer->findings.append({ Kind::Missing, entry.output, QString() });
        return;
    }
    // A wrong size settles it without reading the content.
    if (!info.isFile() || info.size() != entry.outputSize) {
        answer->findings.append({ Kind::SizeDiffers, entry.output,
                                  QStringLiteral("%1 bytes, the report says %2").arg(info.size()).arg(entry.outputSize) });
        return;
    }
    // Skipped as written before, by a run whose report holds its digest.
    if (entry.sha256.isEmpty()) {
        // Counted and not reported as a finding, since the size did agree.
        ++answer->sizeOnly;
        return;
    }
    QString error;
    const QByteArray digest = digestOf(path, &error);
    // Empty can only mean failure here: even a file of 0 bytes has a 32-byte SHA-256.
    if (digest.isEmpty())
        answer->findings.append({ Kind::Unreadable, entry.output, error });
    else if (digest != entry.sha256)
        answer->findings.append({ Kind::ContentDiffers, entry.output,
                                  QStringLiteral("SHA-256 %1, the report says %2")
                                      .arg(QString::fromLatin1(digest.toHex()), QString::fromLatin1(entry.sha256.toHex())) });
}

// An input counts as saved when some report shows it saved, as it is now (same size and time),
// and its output checked out above.
void ReportCheck::checkCards(const QStringList& cards, Answer* answer) const
{
    using Kind = Finding::Kind;
    // Built before this method adds findings of its own, whose paths are inputs; at this point the
    // paths are those of outputs.
    QSet<QString> badOutputs;
    for (const Finding& finding : std::as_const(answer->findings))
        badOutputs.insert(finding.path);
    // Keeps all entries of an input, as several reports may name it. The pointers lead into
    // m_entries, which must not change while this map is in use.
    QHash<QString, QList<const RunReport::Entry*>> byInput;
    for (const RunReport::Entry& entry : m_entries)
        byInput[entry.input].append(&entry);
    // The search result lives until the loop ends, and with it the aliases that keep each openPath
    // valid.
    for (const MediaFinder::Found& found : MediaFinder::search(cards).files) {
        ++answer->cardFiles;
        // Brought to an absolute, escaped path, the form in which entry.input has to be recorded
        // for the lookup to find it.
        const QString input = printable(QFileInfo(found.path).absoluteFilePath());
        const auto entries = byInput.constFind(input);
        if (entries == byInput.constEnd()) {
            answer->findings.append({ Kind::NotInReport, input, QString() });
            continue;
        }
        // Size and time are read through openPath, because Qt may be unable to reach the file by
        // found.path.
        const QFileInfo now(found.openPath);
        bool saved = false;
        bool changed = false;
        QString why;
        // One good entry is enough: saved never goes back to false, so a failure in one report
        // does not outweigh a success in another, whichever was loaded first.
        for (const RunReport::Entry* entry : *entries) {
            if (entry->outcome != RunReport::Outcome::Decrypted && entry->outcome != RunReport::Outcome::Skipped) {
                why = RunReport::outcomeName(entry->outcome) + QStringLiteral(": ") + entry->reason;
                continue;
            }
            // An entry for an earlier state of the file, such as a reused name, says nothing about
            // the file there now.
            if (entry->inputSize != now.size() || entry->inputModified != now.lastModified()) {
                changed = true;
                continue;
            }
            saved = saved || !badOutputs.contains(entry->output);
            if (badOutputs.contains(entry->output))
                why = QStringLiteral("its output ") + entry->output + QStringLiteral(" does not check out");
        }
        if (saved)
            continue;
        // Changed is reported when no entry gave another reason. If one report says the input
        // failed and another holds it with an older time, the finding is NotSaved with the
        // failure's reason; among several reasons the last one stands.
        if (changed && why.isEmpty())
            answer->findings.append({ Kind::Changed, input, QStringLiteral("its size or time differ from the report's") });
        else
            answer->findings.append({ Kind::NotSaved, input, why });
    }
}

// Words a finding without its path, which the caller has to show. A detail follows in brackets
// when there is one, as in "different size (10 bytes, the report says 12)".
QString ReportCheck::describe(const Finding& finding)
{
    using Kind = Finding::Kind;
    const auto with = [&finding](const QString& what) {
        return finding.detail.isEmpty() ? what : what + QStringLiteral(" (") + finding.detail + QLatin1Char(')');
    };
    switch (finding.kind) {
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::SizeDiffers:
        return with(QStringLiteral("different size"));
    case Kind::ContentDiffers:
        return with(QStringLiteral("different content"));
    case Kind::Unreadable:
        return with(QStringLiteral("cannot be read"));
    case Kind::NotInReport:
        return QStringLiteral("in no report");
    case Kind::NotSaved:
        return with(QStringLiteral("not saved"));
    case Kind::Changed:
        return with(QStringLiteral("changed since it was decrypted"));
    }
    return QString();
}

} // namespace Media
