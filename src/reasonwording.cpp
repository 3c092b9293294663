#include "reasonwording.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace {

// What a %n of a form stands for in the reason.
enum class Part {
    Output, // the file's output path
    Text,   // a key pair's name, a path or a suffix, shown as it is
    Number,
    Reason, // a reason of its own (a detail after a colon, how a kept file differs), worded in turn
};

struct Form
{
    // The media library's words, with %1 and %2 for its parts in the order they come.
    const char* text;
    QList<Part> parts;
};

// Every reason the media library gives for a file of a run, and the pieces its reasons are
// made of. A form matches a whole reason only, so their order does not matter.
const Form kForms[] = {
    // The file itself.
    { QT_TRANSLATE_NOOP("FileDecryptor", "cannot be read"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "too short for an encrypted media file (%1 bytes)"), { Part::Number } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "unsupported suffix '%1'"), { Part::Text } },
    // The key.
    { QT_TRANSLATE_NOOP("FileDecryptor", "not encrypted for this key pair"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "not encrypted for key pair '%1'"), { Part::Text } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "not encrypted for any stored key pair"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor",
                        "its key slot for this key pair cannot be unwrapped or the head cannot be decrypted"),
      {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "its key slot for '%1' cannot be unwrapped or the head cannot be decrypted"),
      { Part::Text } },
    // Writing the output.
    { QT_TRANSLATE_NOOP("FileDecryptor", "cannot write %1"), { Part::Output } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "cannot write %1: %2"), { Part::Output, Part::Reason } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "cannot create folder %1"), { Part::Text } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "not flushed to the storage device: %1"), { Part::Reason } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "%1 exists already but is not flushed to the storage device: %2"),
      { Part::Output, Part::Reason } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "conflict: %1 is also the output of %2"), { Part::Output, Part::Text } },
    // A file already in the output's place: this file's output (already saved), or another kept.
    { QT_TRANSLATE_NOOP("FileDecryptor", "%1 exists already"), { Part::Output } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "not written: %1 exists already"), { Part::Output } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "not written: %1 exists already %2"), { Part::Output, Part::Reason } },
    { QT_TRANSLATE_NOOP("FileDecryptor", "as a symbolic link"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "with another size"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "with another modification time"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "and bears no mark of this file"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "and its mark cannot be read"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "and was written from another file"), {} },
    // The run.
    { QT_TRANSLATE_NOOP("FileDecryptor", "out of memory"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "unexpected failure"), {} },
    { QT_TRANSLATE_NOOP("FileDecryptor", "not started"), {} },
};

// Stands for the output path while a reason is matched, so that a path that holds ": " or
// " exists already" is never taken for the words around it. A private-use character, which
// no form holds.
constexpr char16_t kOutputMark = 0xE000;

struct CompiledForm
{
    const Form* form;
    QRegularExpression pattern;
};

QString groupOf(Part part)
{
    switch (part) {
    case Part::Output:
        return QStringLiteral("(\\x{E000})");
    case Part::Text:
        return QStringLiteral("(.*)");
    case Part::Number:
        return QStringLiteral("([0-9]+)");
    case Part::Reason:
        break;
    }
    return QStringLiteral("(.+)");
}

// The whole reason in the form's words, each %n a group of its part.
QRegularExpression patternOf(const Form& form)
{
    static const QRegularExpression placeholder(QStringLiteral("%([12])"));
    const QString text = QString::fromLatin1(form.text);
    QString pattern = QStringLiteral("\\A");
    qsizetype from = 0;
    QRegularExpressionMatchIterator placeholders = placeholder.globalMatch(text);
    while (placeholders.hasNext()) {
        const QRegularExpressionMatch match = placeholders.next();
        pattern += QRegularExpression::escape(text.mid(from, match.capturedStart() - from));
        pattern += groupOf(form.parts.at(match.captured(1).toInt() - 1));
        from = match.capturedEnd();
    }
    pattern += QRegularExpression::escape(text.mid(from)) + QStringLiteral("\\z");
    // A name or path may hold a line break.
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

const std::vector<CompiledForm>& compiledForms()
{
    static const std::vector<CompiledForm> forms = [] {
        std::vector<CompiledForm> compiled;
        for (const Form& form : kForms)
            compiled.push_back({ &form, patternOf(form) });
        return compiled;
    }();
    return forms;
}

// The wording of a reason whose output path is marked, still marked.
QString wordedMarked(const QString& reason)
{
    for (const CompiledForm& compiled : compiledForms()) {
        const QRegularExpressionMatch match = compiled.pattern.match(reason);
        if (!match.hasMatch())
            continue;
        QStringList parts;
        for (qsizetype i = 0; i < compiled.form->parts.size(); ++i) {
            const QString part = match.captured(int(i) + 1);
            parts << (compiled.form->parts.at(i) == Part::Reason ? wordedMarked(part) : part);
        }
        // Filled in one pass: a part that holds "%1" stays as it is.
        const QString text = QCoreApplication::translate("FileDecryptor", compiled.form->text);
        if (parts.size() == 2)
            return text.arg(parts.at(0), parts.at(1));
        return parts.isEmpty() ? text : text.arg(parts.at(0));
    }
    return reason;
}

} // namespace

QString ReasonWording::worded(const QString& reason, const QString& outputPath)
{
    const QChar mark(kOutputMark);
    // Without a path to mark (or with a reason that holds the mark itself) the forms that name
    // the output match nothing, and the reason stays as it is.
    const bool marked = !outputPath.isEmpty() && !reason.contains(mark);
    QString text = wordedMarked(marked ? QString(reason).replace(outputPath, QString(mark)) : reason);
    return marked ? text.replace(mark, outputPath) : text;
}
