/*
 * Turns the program's arguments into one value holding flags, option values, operands and at most
 * one error message. Parsing has two stages: global options up to the first word that is not an
 * option, then that word looked up as a command and the rest read against the options this command
 * lists. Parsing stops at the first error, which is kept as text in m_error and not printed here,
 * so a caller has to look at error() before it relies on the operands. Required options and the
 * operand count are checked last, and not at all once help is asked for.
 */
#include "cli/commandline.h"

#include "cli/commandtable.h"
#include "media/quoting.h"

namespace Cli {

namespace {

using Cli::Option;

const char kProgram[] = "vaultrix-cli";
// Upper bound for --jobs. The error message prints this value, so its text follows a change here.
const int kMaximumJobs = 64;

} // namespace

// The result comes back by value even on failure, with what was read so far still set: "-v"
// followed by an unknown command leaves verbose() true, command() None and an error.
CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    int i = 1; // arguments[0] is the program
    for (; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The break skips the loop's own increment, so i is moved past "--" by hand. The next word
        // is then the command, even if it starts with a dash.
        if (argument == QLatin1String("--")) {
            ++i;
            break;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            break;
        if (argument == QLatin1String("--help")) {
            line.m_help = true;
        } else if (argument == QLatin1String("--version")) {
            line.m_version = true;
        } else if (argument == QLatin1String("--verbose")) {
            line.m_verbose = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            line.m_error = QStringLiteral("unrecognized option ") + Media::quoted(argument);
            return line;
        } else {
            // Letters can be bundled: "-hv" sets both flags. A bad letter is an error even after a
            // good one, so "-hx" returns with m_help and m_error both set.
            for (const QChar c : argument.mid(1)) {
                if (c == QLatin1Char('h')) {
                    line.m_help = true;
                } else if (c == QLatin1Char('v')) {
                    line.m_verbose = true;
                } else {
                    line.m_error = QStringLiteral("invalid option -- ") + Media::quoted(c);
                    return line;
                }
            }
        }
    }
    // Help and version answer at once, whatever follows them.
    if (line.m_help || line.m_version)
        return line;
    // Also reached with an empty argument list, since i starts at 1.
    if (i >= arguments.size()) {
        line.m_error = QStringLiteral("missing command");
        return line;
    }
    const QString name = arguments.at(i);
    const Cli::Command* command = Cli::findCommand(name);
    if (!command) {
        line.m_error = QStringLiteral("unknown command ") + Media::quoted(name);
        return line;
    }
    // Set before the command's own arguments are read, so that after an error in them
    // tryHelpLine() can still be given the right command.
    line.m_command = command->id;
    if (!line.parseCommandArguments(*command, arguments, i + 1))
        return line;
    // With --help, missing operands or required options are no error. A bad option still is,
    // wherever it stands.
    if (!line.m_help)
        line.checkOperands(*command);
    return line;
}

// An option the command does not list is passed over like one that does not exist, so both give
// the same error. The pointer returned leads into a static table and stays valid.
const CommandLine::OptionInfo* CommandLine::findOption(const Cli::Command& command, const QString& longName, QChar letter)
{
    // An option listed by a command is found only if it has a row here. The last column decides
    // whether the parser takes a value for it.
    static const OptionInfo kOptions[] = {
        { Option::Help, "help", 'h', false },
        { Option::Verbose, "verbose", 'v', false },
        { Option::Long, "long", 'l', false },
        { Option::Flat, "flat", 0, false },
        { Option::Overwrite, "overwrite", 0, false },
        { Option::PasswordFile, "password-file", 0, true },
        { Option::Force, "force", 'f', false },
        { Option::Key, "key", 'k', true },
        { Option::Out, "out", 'o', true },
        { Option::Jobs, "jobs", 'j', true },
        { Option::Name, "name", 'n', true },
        { Option::Check, "check", 0, false },
        { Option::Report, "report", 0, true },
        { Option::NoReport, "no-report", 0, false },
        { Option::Json, "json", 0, false },
        { Option::Quiet, "quiet", 'q', false },
        { Option::Card, "card", 0, true },
    };
    for (const OptionInfo& info : kOptions) {
        const bool everyCommand = info.option == Option::Help || info.option == Option::Verbose;
        if (!everyCommand && !command.options.contains(info.option))
            continue;
        if (letter.isNull() ? longName == QLatin1String(info.longName)
                            : info.letter != 0 && letter == QLatin1Char(info.letter))
            return &info;
    }
    return nullptr;
}

// Operands and options may be mixed: "backup A --force B" gives the operands A and B. Returns
// false with m_error set at the first argument that cannot be taken.
bool CommandLine::parseCommandArguments(const Cli::Command& command, const QStringList& arguments, int first)
{
    auto missingValue = [this](const QString& option) {
        m_error = QStringLiteral("option ") + Media::quoted(option) + QStringLiteral(" requires an argument");
        return false;
    };

    bool optionsEnded = false;
    for (int i = first; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            m_operands.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            // Only the first '=' splits, so "--out=a=b" gives the value "a=b".
            const int equals = argument.indexOf(QLatin1Char('='));
            const QString option = equals < 0 ? argument : argument.left(equals);
            const bool hasInlineValue = equals >= 0;
            const OptionInfo* info = findOption(command, option.mid(2), QChar());
            if (!info || (hasInlineValue && !info->hasValue)) {
                m_error = QStringLiteral("unrecognized option ") + Media::quoted(argument);
                return false;
            }
            QString value;
            // "--key=" counts as an inline value, though an empty one, and is refused later
            // instead of taking the next argument. Plain "--key" takes the next argument whatever
            // it looks like, even one with a dash.
            if (hasInlineValue) {
                value = argument.mid(equals + 1);
            } else if (info->hasValue) {
                if (i + 1 >= arguments.size())
                    return missingValue(option);
                value = arguments.at(++i);
            }
            if (!apply(*info, value))
                return false;
            continue;
        }
        // Flags may come before one option with a value: for decrypt, "-qkNAME" sets quiet at c =
        // 1, then at c = 2 takes the rest, "NAME", as the key.
        for (int c = 1; c < argument.size(); ++c) {
            const QChar letter = argument.at(c);
            const OptionInfo* info = findOption(command, QString(), letter);
            if (!info) {
                m_error = QStringLiteral("invalid option -- ") + Media::quoted(letter);
                return false;
            }
            if (!info->hasValue) {
                // The result can be ignored: for an option without a value apply() returns true.
                apply(*info, QString());
                continue;
            }
            QString value = argument.mid(c + 1);
            if (value.isEmpty()) {
                if (i + 1 >= arguments.size())
                    return missingValue(QStringLiteral("-") + letter);
                // Moves the outer loop on as well, so the value is not read again as an operand.
                value = arguments.at(++i);
            }
            if (!apply(*info, value))
                return false;
            break;
        }
    }
    return true;
}

bool CommandLine::apply(const OptionInfo& option, const QString& value)
{
    switch (option.option) {
    case Option::Help:
        m_help = true;
        return true;
    case Option::Verbose:
        m_verbose = true;
        return true;
    case Option::Long:
        m_long = true;
        return true;
    case Option::Flat:
        m_flat = true;
        return true;
    case Option::Overwrite:
        m_overwrite = true;
        return true;
    case Option::Force:
        m_force = true;
        return true;
    case Option::Check:
        m_check = true;
        return true;
    case Option::NoReport:
        m_noReport = true;
        return true;
    case Option::Json:
        m_json = true;
        return true;
    case Option::Quiet:
        m_quiet = true;
        return true;
    case Option::Report:
        return setValue(option, value, &m_reportFile);
    case Option::Card:
        // Given once per card folder; the value must not be empty.
        if (value.isEmpty()) {
            m_error = QStringLiteral("option '--card' needs a non-empty value");
            return false;
        }
        // Not entered in m_given, which is why --card may repeat. For the same reason it cannot
        // serve as a required option, as checkOperands() looks there.
        m_cardFolders.append(value);
        return true;
    case Option::PasswordFile:
        return setValue(option, value, &m_passwordFile);
    case Option::Key:
        return setValue(option, value, &m_keyName);
    case Option::Out:
        return setValue(option, value, &m_outputFolder);
    case Option::Name:
        return setValue(option, value, &m_importName);
    case Option::Jobs: {
        if (!takeValue(option, value))
            return false;
        bool ok = false;
        m_jobs = value.toInt(&ok);
        // 0 is refused, so a given value cannot be mistaken for jobs() == 0, which means not
        // given. m_jobs is already overwritten here; after a failure only m_error counts.
        if (!ok || m_jobs < 1 || m_jobs > kMaximumJobs) {
            m_error = QStringLiteral("invalid number of jobs ") + Media::quoted(value)
                + QStringLiteral(" (1 to %1)").arg(kMaximumJobs);
            return false;
        }
        return true;
    }
    }
    return false;
}

bool CommandLine::setValue(const OptionInfo& option, const QString& value, QString* target)
{
    if (!takeValue(option, value))
        return false;
    *target = value;
    return true;
}

// Messages use the long name even if the short form was typed. The option is recorded only after
// both tests pass.
bool CommandLine::takeValue(const OptionInfo& option, const QString& value)
{
    const QString name = QStringLiteral("--") + QLatin1String(option.longName);
    if (m_given.contains(option.option)) {
        m_error = QStringLiteral("option ") + Media::quoted(name) + QStringLiteral(" given more than once");
        return false;
    }
    if (value.isEmpty()) {
        m_error = QStringLiteral("option ") + Media::quoted(name) + QStringLiteral(" needs a non-empty value");
        return false;
    }
    m_given.append(option.option);
    return true;
}

// Required options go first: "decrypt" alone reports the missing --out, not the missing PATH.
void CommandLine::checkOperands(const Cli::Command& command)
{
    for (const Cli::Command::RequiredOption& required : command.requiredOptions) {
        if (!m_given.contains(required.option)) {
            m_error = QString::fromUtf8(required.missing);
            return;
        }
    }
    // Exactly these operands, each named by the error its absence gives.
    const qsizetype count = m_operands.size();
    // With too few operands, count is the index of the first one missing: backup with one operand
    // has count 1 of 2 and reports the missing FILE. A repeating last operand must still be given
    // once.
    const qsizetype expected = command.operands.size();
    if (count < expected)
        m_error = command.operands.at(count);
    else if (count > expected && !command.lastRepeats)
        m_error = QStringLiteral("unexpected argument ") + Media::quoted(m_operands.at(expected));
}

QString CommandLine::tryHelpLine(Cli::CommandId command)
{
    QString invocation = QString::fromLatin1(kProgram);
    if (const Cli::Command* unit = Cli::findCommand(command))
        invocation += QLatin1Char(' ') + QLatin1String(unit->name);
    return QStringLiteral("Try '") + invocation + QStringLiteral(" --help' for more information.");
}

} // namespace Cli
