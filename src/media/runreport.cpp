/*
 * Records what became of each input of a run and writes it out twice, as JSON for programs and as
 * text for people. start sets the time the file name is built from, add turns a FileResult into an
 * Entry, and finish sets the end time. The writing methods only read these fields, so all of it
 * has to be recorded before write or writeInto is called. Both of those go through place, which
 * writes the two files by way of a TemporaryOutput.
 */
#include "media/runreport.h"

#include "media/quoting.h"
#include "media/temporaryoutput.h"
#include "platform/filecopy.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

#ifndef VAULTRIX_VERSION
// Has to be a string literal, as it is handed to QStringLiteral, which takes no variable.
#define VAULTRIX_VERSION "unknown"
#endif

namespace Media {

namespace {

// Written in UTC, so that reports made in different time zones compare directly; an invalid time
// becomes null.
QJsonValue timeValue(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue hexOrNull(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(bytes.toHex()));
}

// Only a negative size means unknown: -1 becomes null, while an empty file keeps its 0. JSON
// numbers are doubles here, exact for sizes up to 2^53 bytes.
QJsonValue sizeOrNull(qint64 size)
{
    return size < 0 ? QJsonValue() : QJsonValue(double(size));
}

// The order of the tests decides. An input that was never started is NotStarted whatever its
// result holds, a skipped one is Skipped even with the code success, and conflict counts only once
// success is ruled out.
RunReport::Outcome outcomeOf(const FileResult& result, bool started)
{
    if (!started)
        return RunReport::Outcome::NotStarted;
    if (result.skipped)
        return RunReport::Outcome::Skipped;
    if (result.code == ResultCode::success)
        return RunReport::Outcome::Decrypted;
    return result.conflict ? RunReport::Outcome::Conflict : RunReport::Outcome::Failed;
}

QString localTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
}

// Writes bytes to path, complete or not at all, keeping a file that has that name.
Platform::Placed writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    // With false the folder has to exist already, as the temporary file is made directly in it. On
    // each early return below, the destructor discards that file.
    TemporaryOutput output(path, false);
    if (!output.open(error)) {
        // open leaves the error empty when no temporary file could be made, so the caller has to
        // pass in an empty one for this message to appear.
        if (error->isEmpty())
            *error = QStringLiteral("cannot write ") + quoted(path);
        return Platform::Placed::Failed;
    }
    if (!Platform::writeAll(output.file(), bytes.constData(), bytes.size(), error) || !output.flush(error))
        return Platform::Placed::Failed;
    // Keep makes a taken name come back as TargetExists, which writeInto needs in order to try the
    // next name.
    const Platform::Placed placed = output.commit(Platform::Existing::Keep, error);
    if (placed == Platform::Placed::TargetExists)
        *error = quoted(path) + QStringLiteral(" exists already");
    return placed;
}

} // namespace

RunReport::RunReport(const QString& program)
    : m_program(program)
{
}

void RunReport::start()
{
    m_started = QDateTime::currentDateTime();
}

void RunReport::setKeys(const QList<Key>& keys)
{
    m_keys = keys;
}

void RunReport::setSaveFolder(const QString& folder)
{
    m_saveFolder = folder;
}

// The recorded name comes from path, but size and time come from readPath, since the two may
// differ. If readPath is not a regular file, the size stays -1 and the time invalid, and both
// become null in the JSON.
void RunReport::add(const QString& path, const QString& readPath, const FileResult& result, bool started,
                    const QByteArray& key)
{
    Entry entry;
    const QFileInfo input(readPath);
    entry.input = printable(QFileInfo(path).absoluteFilePath());
    if (input.isFile()) {
        entry.inputSize = input.size();
        entry.inputModified = input.lastModified();
    }
    entry.outcome = outcomeOf(result, started);
    entry.code = result.code;
    entry.reason = printable(result.reason);
    entry.output = result.outputPath.isEmpty() ? QString() : printable(QFileInfo(result.outputPath).absoluteFilePath());
    entry.outputSize = result.outputSize;
    entry.sha256 = result.sha256;
    // Skipped: the file there was taken for this input's output by its size, time and mark.
    if (entry.outcome == Outcome::Skipped)
        entry.outputSize = QFileInfo(result.outputPath).size();
    // A failed or unstarted input keeps an empty key even when the caller passed one, so a key in
    // the report means there is an output that goes with it.
    if (entry.outcome == Outcome::Decrypted || entry.outcome == Outcome::Skipped)
        entry.key = key;
    m_entries.append(entry);
}

void RunReport::finish()
{
    m_ended = QDateTime::currentDateTime();
}

// A conflict raises two counters, and total() leaves conflicts out so as not to count it twice: 5
// decrypted, 1 conflict and 1 other failure give failed 2, conflicts 1 and total 7.
RunReport::Counts RunReport::counts() const
{
    Counts counts;
    for (const Entry& entry : m_entries) {
        switch (entry.outcome) {
        case Outcome::Decrypted:
            ++counts.decrypted;
            break;
        case Outcome::Skipped:
            ++counts.skipped;
            break;
        case Outcome::Conflict:
            ++counts.conflicts;
            ++counts.failed;
            break;
        case Outcome::Failed:
            ++counts.failed;
            break;
        case Outcome::NotStarted:
            ++counts.notStarted;
            break;
        }
    }
    return counts;
}

// These words go into the JSON, so changing one changes the report format. The last return is
// reached only by a value outside the enum.
QString RunReport::outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Decrypted:
        return QStringLiteral("decrypted");
    case Outcome::Skipped:
        return QStringLiteral("skipped");
    case Outcome::Conflict:
        return QStringLiteral("conflict");
    case Outcome::Failed:
        return QStringLiteral("failed");
    case Outcome::NotStarted:
        return QStringLiteral("not-started");
    }
    return QString();
}

QJsonObject RunReport::toJson(const Entry& entry)
{
    return QJsonObject{
        { QStringLiteral("input"), entry.input },
        { QStringLiteral("inputSize"), sizeOrNull(entry.inputSize) },
        { QStringLiteral("inputModified"), timeValue(entry.inputModified) },
        { QStringLiteral("outcome"), outcomeName(entry.outcome) },
        { QStringLiteral("code"), resultCodeName(entry.code) },
        { QStringLiteral("reason"), entry.reason },
        { QStringLiteral("output"), textOrNull(entry.output) },
        { QStringLiteral("outputSize"), sizeOrNull(entry.outputSize) },
        { QStringLiteral("sha256"), hexOrNull(entry.sha256) },
        { QStringLiteral("key"), hexOrNull(entry.key) },
    };
}

QJsonObject RunReport::toJson() const
{
    QJsonArray keys;
    for (const Key& key : m_keys)
        keys.append(QJsonObject{ { QStringLiteral("name"), key.name },
                                 { QStringLiteral("identifier"), QString::fromLatin1(key.identifier.toHex()) } });
    QJsonArray entries;
    for (const Entry& entry : m_entries)
        entries.append(toJson(entry));
    // The local variable hides the method of the same name, hence this->.
    const Counts counts = this->counts();
    const QJsonObject summary{ { QStringLiteral("files"), counts.total() },
                               { QStringLiteral("decrypted"), counts.decrypted },
                               { QStringLiteral("skipped"), counts.skipped },
                               { QStringLiteral("failed"), counts.failed },
                               { QStringLiteral("conflicts"), counts.conflicts },
                               { QStringLiteral("notStarted"), counts.notStarted } };
    // "files" occurs at two levels: here it is the list of entries, inside "summary" it is their
    // number.
    return QJsonObject{
        { QStringLiteral("version"), kVersion },
        { QStringLiteral("program"), m_program },
        { QStringLiteral("programVersion"), QStringLiteral(VAULTRIX_VERSION) },
        { QStringLiteral("started"), timeValue(m_started) },
        { QStringLiteral("ended"), timeValue(m_ended) },
        { QStringLiteral("saveFolder"), printable(QFileInfo(m_saveFolder).absoluteFilePath()) },
        { QStringLiteral("keys"), keys },
        { QStringLiteral("summary"), summary },
        { QStringLiteral("files"), entries },
    };
}

QString RunReport::summaryText() const
{
    const Counts counts = this->counts();
    QString text = QStringLiteral("%1 files: %2 decrypted, %3 skipped, %4 failed, %5 not started\n")
                       .arg(counts.total())
                       .arg(counts.decrypted)
                       .arg(counts.skipped)
                       .arg(counts.failed)
                       .arg(counts.notStarted);
    if (counts.failed == 0 && counts.notStarted == 0)
        text += QStringLiteral("Every file is saved.\n");
    text += QStringLiteral("\nRun of %1 %2 from %3 to %4\n")
                .arg(m_program, QStringLiteral(VAULTRIX_VERSION), localTime(m_started), localTime(m_ended));
    text += QStringLiteral("Save folder: %1\n").arg(printable(QFileInfo(m_saveFolder).absoluteFilePath()));
    // Both values go into one arg call, which fills the places in a single pass, so a key name
    // containing "%2" is kept as it is.
    for (const Key& key : m_keys)
        text += QStringLiteral("Key pair: %1 (%2)\n").arg(quoted(printable(key.name)), QString::fromLatin1(key.identifier.toHex()));
    // Appends a titled list of the entries that wanted accepts, or nothing, not even the title,
    // when there are none. The four calls below cover the five outcomes without overlap, so each
    // entry is listed exactly once; a new outcome needs a place in one of them.
    const auto section = [this, &text](const QString& title, const std::function<bool(const Entry&)>& wanted) {
        QString lines;
        for (const Entry& entry : m_entries) {
            if (wanted(entry))
                lines += QStringLiteral("  ") + entry.input + QStringLiteral(": ") + entry.reason + QLatin1Char('\n');
        }
        if (!lines.isEmpty())
            text += QLatin1Char('\n') + title + QLatin1Char('\n') + lines;
    };
    section(QStringLiteral("Failed:"), [](const Entry& entry) {
        return entry.outcome == Outcome::Failed || entry.outcome == Outcome::Conflict;
    });
    section(QStringLiteral("Not started:"), [](const Entry& entry) { return entry.outcome == Outcome::NotStarted; });
    section(QStringLiteral("Skipped (saved by an earlier run):"),
            [](const Entry& entry) { return entry.outcome == Outcome::Skipped; });
    section(QStringLiteral("Decrypted:"), [](const Entry& entry) { return entry.outcome == Outcome::Decrypted; });
    return text;
}

// Needs start to have been called. The time is local, so a run started at 14:07:09 gives a name
// ending in "-140709.json", while "started" inside the report is in UTC.
QString RunReport::fileName() const
{
    return QStringLiteral("vaultrix-report-") + m_started.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))
        + QStringLiteral(".json");
}

// Takes off the 5 characters of ".json" in any letter case: "a.JSON" gives "a.txt", and "a"
// without the ending gives "a.txt" too.
QString RunReport::summaryPath(const QString& jsonPath)
{
    const QString base = jsonPath.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? jsonPath.chopped(5) : jsonPath;
    return base + QStringLiteral(".txt");
}

bool RunReport::write(const QString& jsonPath, QString* error) const
{
    return place(jsonPath, error) == Platform::Placed::Done;
}

// The folder is watched before the first write and flushed after the second, so that Done is
// returned only once both files are in place and the flush has reported no failure.
Platform::Placed RunReport::place(const QString& jsonPath, QString* error) const
{
    // On the storage device like the outputs it speaks of, before the run says it is done.
    Platform::FileSystemFlush flush;
    const QString folder = QFileInfo(jsonPath).absolutePath();
    flush.watch(folder);
    const QByteArray json = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    if (const Platform::Placed placed = writeWhole(jsonPath, json, error); placed != Platform::Placed::Done)
        return placed;
    // A taken summary name counts as Failed, not TargetExists: the JSON is already in place, and
    // writeInto would otherwise write it again under the next number.
    if (writeWhole(summaryPath(jsonPath), summaryText().toUtf8(), error) != Platform::Placed::Done)
        return Platform::Placed::Failed;
    const QHash<QString, QString> failures = flush.flush({ folder });
    if (!failures.isEmpty()) {
        *error = QStringLiteral("not flushed to the storage device: ") + failures.value(folder);
        return Platform::Placed::Failed;
    }
    return Platform::Placed::Done;
}

// Tries the plain name, then "-2" up to "-100". path is set on each attempt, so after a failure it
// holds the last name tried.
bool RunReport::writeInto(const QString& folder, QString* path, QString* error) const
{
    const QString name = fileName().chopped(5);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        *path = folder + QLatin1Char('/') + name
            + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt)) + QStringLiteral(".json");
        // Both names have to be free, since the report and its summary share one base name.
        if (QFileInfo::exists(*path) || QFileInfo::exists(summaryPath(*path)))
            continue;
        // Another run may take the name between the look and the write: the next one is tried.
        const Platform::Placed placed = place(*path, error);
        // Only a taken name is worth another attempt; other failures end the search with their
        // error kept.
        if (placed != Platform::Placed::TargetExists)
            return placed == Platform::Placed::Done;
        // Drops the "exists already" message, so that it neither outlives a later success nor
        // hides the next error from writeWhole's test for an empty one.
        error->clear();
    }
    *error = QStringLiteral("no free report name in ") + quoted(folder);
    return false;
}

} // namespace Media
