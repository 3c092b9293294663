#include "media/outputplan.h"

#include "media/mediafile.h"
#include "media/mediaformat.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace MediaFile {

namespace {

// A surrogate without its other half stands for a byte that is not valid UTF-8 in a found name;
// written into a name it would become "?" or U+FFFD depending on the conversion, so say which.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

PlannedOutput::Action existingOutputAction(const QString& input, const QString& output)
{
    const QFileInfo target(output);
    if (target.isSymLink() && !target.exists())
        return PlannedOutput::Action::Occupied; // a dangling link is something that was there
    if (!target.isFile())
        return PlannedOutput::Action::Write; // nothing there, or a folder the writer refuses
    const QFileInfo source(input);
    if (!source.isFile() || source.size() < kMinimumFileSize)
        return PlannedOutput::Action::Write; // the input's own failure is what to report
    // Outputs appear only complete, so one of exactly this size is this input's, left by an
    // earlier run; any other is a different photo of the same name and must not hide this one.
    return target.size() == source.size() - kTrailerSize ? PlannedOutput::Action::Skip
                                                           : PlannedOutput::Action::Occupied;
}

} // namespace

QList<PlannedOutput> planOutputs(const QStringList& inputs, const QList<std::optional<QString>>& outputPaths,
                                 const OutputRules& rules)
{
    QList<PlannedOutput> plan;
    plan.reserve(outputPaths.size());
    QHash<QString, int> firstWith;
    for (int i = 0; i < outputPaths.size(); ++i) {
        PlannedOutput planned;
        const std::optional<QString>& output = outputPaths.at(i);
        if (!output) {
            planned.action = PlannedOutput::Action::Unsupported;
            plan.append(planned);
            continue;
        }
        const auto earlier = firstWith.constFind(*output);
        if (earlier != firstWith.constEnd() && rules.sameOutput == OutputRules::SameOutput::LaterIsConflict) {
            planned.action = PlannedOutput::Action::Conflict;
            planned.earlier = earlier.value();
            plan.append(planned);
            continue;
        }
        if (earlier == firstWith.constEnd())
            firstWith.insert(*output, i);
        if (rules.existingOutput == OutputRules::ExistingOutput::Skip)
            planned.action = existingOutputAction(inputs.at(i), *output);
        plan.append(planned);
    }
    return plan;
}

std::optional<QString> plannedOutputPath(const QString& name, const QString& saveFolder, const QString& subfolder)
{
    QString folder = saveFolder;
    if (!subfolder.isEmpty() && subfolder != QLatin1String("."))
        folder = QDir::cleanPath(saveFolder + QLatin1Char('/') + withoutLoneSurrogates(subfolder));
    const std::optional<QString> path = outputPathFor(name, folder);
    if (!path)
        return std::nullopt;
    return withoutLoneSurrogates(*path);
}

} // namespace MediaFile
