/*
 * Settles where each input's output goes and whether it may be written, without writing anything
 * itself. plannedOutputPath makes the paths; planOutputs then takes them in list order and gives
 * each input one action, looking first for an earlier input with the same output and then, under
 * the Skip rule, at the disk through examineOutput. That function goes from cheap metadata to the
 * recorded mark, and reads the input's key slots last, when the caller gave no mark.
 */
#include "media/outputplan.h"

#include "media/mediafile.h"
#include "media/mediaformat.h"
#include "platform/fileattributes.h"
#include "platform/platform.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cstdlib>

namespace Media {

namespace {

// A surrogate without its other half stands for a byte that is not valid UTF-8 in a found name;
// written into a name it would become "?" or U+FFFD depending on the conversion, so say which.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A whole pair is stepped over in one go; otherwise its low half would be met alone in the
        // next round and replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

QByteArray inputMark(const QByteArray& trailer)
{
    return QCryptographicHash::hash(trailer, QCryptographicHash::Sha256);
}

QString markAttribute()
{
    return QStringLiteral("vaultrix.slots-sha256");
}

ExistingFile examineOutput(const QString& inputPath, const QString& outputPath, const QByteArray& mark)
{
    using Kind = ExistingFile::Kind;
    const QFileInfo target(outputPath);
    // Asked before isFile, which follows a link and would judge the file behind it.
    if (target.isSymLink())
        return { Kind::Another, QStringLiteral("as a symbolic link") }; // never written through
    if (!target.isFile())
        return {}; // nothing there, or a folder the writer refuses
    const QFileInfo source(inputPath);
    if (!source.isFile() || source.size() < kMinimumFileSize)
        return {}; // the input's own failure is what to report
    // The output lacks just the trailer: an input of 1000000 bytes gives one of 998446.
    if (target.size() != source.size() - kTrailerSize)
        return { Kind::Another, QStringLiteral("with another size") };
    const qint64 apart = source.fileTime(QFileDevice::FileModificationTime)
                             .msecsTo(target.fileTime(QFileDevice::FileModificationTime));
    // The difference counts in either direction, and one of exactly 2000 ms still passes.
    if (std::abs(apart) > kTimeTolerance)
        return { Kind::Another, QStringLiteral("with another modification time") };
    QByteArray recorded;
    switch (Platform::readAttribute(outputPath, markAttribute(), &recorded)) {
    case Platform::Attribute::Unsupported:
        return { Kind::ThisInputs, QString() }; // size and time are all such a file system keeps
    case Platform::Attribute::Missing:
        return { Kind::Another, QStringLiteral("and bears no mark of this file") };
    case Platform::Attribute::Failed:
        return { Kind::Another, QStringLiteral("and its mark cannot be read") };
    case Platform::Attribute::Found:
        break;
    }
    QByteArray expected = mark;
    // Without a mark from the caller the input is opened here, after the cheaper checks have
    // agreed, so most mismatches cost no read of its content.
    if (expected.isEmpty()) {
        const QByteArray trailer = readTrailer(inputPath);
        if (trailer.isEmpty())
            return {}; // unreadable now: its own failure is what to report
        expected = inputMark(trailer);
    }
    if (recorded != expected)
        return { Kind::Another, QStringLiteral("and was written from another file") };
    return { Kind::ThisInputs, QString() };
}

QList<PlannedOutput> planOutputs(const QStringList& inputs, const QList<std::optional<QString>>& outputPaths,
                                 const OutputRules& rules)
{
    QList<PlannedOutput> plan;
    plan.reserve(outputPaths.size());
    // Maps an output's key to the first input that has it. Later ones do not overwrite the entry:
    // with outputs X, Y, X, X, inputs 2 and 3 both conflict with input 0.
    QHash<QString, int> firstWith;
    for (int i = 0; i < outputPaths.size(); ++i) {
        PlannedOutput planned;
        const std::optional<QString>& output = outputPaths.at(i);
        if (!output) {
            // Each path through the loop appends exactly one entry, so plan[i] stays the answer
            // for input i.
            planned.action = PlannedOutput::Action::Unsupported;
            plan.append(planned);
            continue;
        }
        // Outputs whose names differ only in letter case are one file where names ignore case.
        const QString key = Platform::fileNameKey(*output);
        const auto earlier = firstWith.constFind(key);
        // Decided before the disk is looked at, so a conflict is reported as such even when the
        // output exists already. Under LaterReplacesEarlier a repeated output falls through and is
        // planned like the first.
        if (earlier != firstWith.constEnd() && rules.sameOutput == OutputRules::SameOutput::LaterIsConflict) {
            planned.action = PlannedOutput::Action::Conflict;
            planned.earlier = earlier.value();
            plan.append(planned);
            continue;
        }
        if (earlier == firstWith.constEnd())
            firstWith.insert(key, i);
        if (rules.existingOutput == OutputRules::ExistingOutput::Skip) {
            // inputs must be at least as long as outputPaths here. An answer of None leaves the
            // action at its default, Write.
            const ExistingFile existing = examineOutput(inputs.at(i), *output);
            if (existing.kind == ExistingFile::Kind::ThisInputs) {
                planned.action = PlannedOutput::Action::Skip;
            } else if (existing.kind == ExistingFile::Kind::Another) {
                planned.action = PlannedOutput::Action::Occupied;
                planned.difference = existing.difference;
            }
        }
        plan.append(planned);
    }
    return plan;
}

std::optional<QString> plannedOutputPath(const QString& name, const QString& saveFolder, const QString& subfolder)
{
    QString folder = saveFolder;
    // Both an empty subfolder and "." mean the save folder itself. Otherwise "/out" with "a/b"
    // gives "/out/a/b".
    if (!subfolder.isEmpty() && subfolder != QLatin1String("."))
        folder = QDir::cleanPath(saveFolder + QLatin1Char('/') + withoutLoneSurrogates(subfolder));
    const std::optional<QString> path = outputPathFor(name, folder);
    if (!path)
        return std::nullopt;
    return withoutLoneSurrogates(*path);
}

} // namespace Media
