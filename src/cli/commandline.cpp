#include "cli/commandline.h"

#include "media/quoting.h"

namespace {

const char kProgram[] = "vaultrix-cli";
const int kMaximumJobs = 64;

struct CommandInfo
{
    CommandLine::Command command;
    const char* name;
};

const CommandInfo kCommands[] = {
    { CommandLine::Command::Keys, "keys" },
    { CommandLine::Command::Export, "export" },
    { CommandLine::Command::Inspect, "inspect" },
    { CommandLine::Command::Decrypt, "decrypt" },
    { CommandLine::Command::Generate, "generate" },
    { CommandLine::Command::Backup, "backup" },
    { CommandLine::Command::Import, "import" },
    { CommandLine::Command::Passwd, "passwd" },
};

} // namespace

QString CommandLine::commandName(Command command)
{
    for (const CommandInfo& info : kCommands) {
        if (info.command == command)
            return QString::fromLatin1(info.name);
    }
    return QString();
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    int i = 1; // arguments[0] is the program
    for (; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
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
            line.m_error = QStringLiteral("unrecognized option ") + quoted(argument);
            return line;
        } else {
            for (const QChar c : argument.mid(1)) {
                if (c == QLatin1Char('h')) {
                    line.m_help = true;
                } else if (c == QLatin1Char('v')) {
                    line.m_verbose = true;
                } else {
                    line.m_error = QStringLiteral("invalid option -- ") + quoted(c);
                    return line;
                }
            }
        }
    }
    // Help and version answer at once, whatever follows them.
    if (line.m_help || line.m_version)
        return line;
    if (i >= arguments.size()) {
        line.m_error = QStringLiteral("missing command");
        return line;
    }
    const QString name = arguments.at(i);
    for (const CommandInfo& info : kCommands) {
        if (name == QLatin1String(info.name))
            line.m_command = info.command;
    }
    if (line.m_command == Command::None) {
        line.m_error = QStringLiteral("unknown command ") + quoted(name);
        return line;
    }
    if (!line.parseCommandArguments(arguments, i + 1))
        return line;
    if (!line.m_help)
        line.checkOperands();
    return line;
}

const CommandLine::OptionInfo* CommandLine::findOption(Command command, const QString& longName, QChar letter)
{
    static const OptionInfo kOptions[] = {
        { Option::Help, "help", 'h', false, Command::None },
        { Option::Verbose, "verbose", 'v', false, Command::None },
        { Option::Long, "long", 'l', false, Command::Keys },
        { Option::Flat, "flat", 0, false, Command::Decrypt },
        { Option::Overwrite, "overwrite", 0, false, Command::Decrypt },
        { Option::PasswordFile, "password-file", 0, true, Command::Decrypt },
        { Option::PasswordFile, "password-file", 0, true, Command::Generate },
        { Option::PasswordFile, "password-file", 0, true, Command::Import },
        { Option::PasswordFile, "password-file", 0, true, Command::Passwd },
        { Option::Force, "force", 'f', false, Command::Export },
        { Option::Force, "force", 'f', false, Command::Backup },
        { Option::Key, "key", 'k', true, Command::Decrypt },
        { Option::Out, "out", 'o', true, Command::Decrypt },
        { Option::Jobs, "jobs", 'j', true, Command::Decrypt },
        { Option::Name, "name", 'n', true, Command::Import },
        { Option::Check, "check", 0, false, Command::Import },
    };
    for (const OptionInfo& info : kOptions) {
        if (info.command != Command::None && info.command != command)
            continue;
        if (letter.isNull() ? longName == QLatin1String(info.longName)
                            : info.letter != 0 && letter == QLatin1Char(info.letter))
            return &info;
    }
    return nullptr;
}

bool CommandLine::parseCommandArguments(const QStringList& arguments, int first)
{
    auto missingValue = [this](const QString& option) {
        m_error = QStringLiteral("option ") + quoted(option) + QStringLiteral(" requires an argument");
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
            const int equals = argument.indexOf(QLatin1Char('='));
            const QString option = equals < 0 ? argument : argument.left(equals);
            const bool hasInlineValue = equals >= 0;
            const OptionInfo* info = findOption(m_command, option.mid(2), QChar());
            if (!info || (hasInlineValue && !info->hasValue)) {
                m_error = QStringLiteral("unrecognized option ") + quoted(argument);
                return false;
            }
            QString value;
            if (hasInlineValue) {
                value = argument.mid(equals + 1);
            } else if (info->hasValue) {
                if (i + 1 >= arguments.size())
                    return missingValue(option);
                value = arguments.at(++i);
            }
            if (!apply(info->option, value))
                return false;
            continue;
        }
        for (int c = 1; c < argument.size(); ++c) {
            const QChar letter = argument.at(c);
            const OptionInfo* info = findOption(m_command, QString(), letter);
            if (!info) {
                m_error = QStringLiteral("invalid option -- ") + quoted(letter);
                return false;
            }
            if (!info->hasValue) {
                apply(info->option, QString());
                continue;
            }
            QString value = argument.mid(c + 1);
            if (value.isEmpty()) {
                if (i + 1 >= arguments.size())
                    return missingValue(QStringLiteral("-") + letter);
                value = arguments.at(++i);
            }
            if (!apply(info->option, value))
                return false;
            break;
        }
    }
    return true;
}

bool CommandLine::apply(Option option, const QString& value)
{
    switch (option) {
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
    case Option::PasswordFile:
        return setValue(QStringLiteral("--password-file"), &m_passwordFileSet, value, &m_passwordFile);
    case Option::Key:
        return setValue(QStringLiteral("--key"), &m_keySet, value, &m_keyName);
    case Option::Out:
        return setValue(QStringLiteral("--out"), &m_outSet, value, &m_outputFolder);
    case Option::Name:
        return setValue(QStringLiteral("--name"), &m_nameSet, value, &m_importName);
    case Option::Jobs: {
        if (!takeValue(QStringLiteral("--jobs"), &m_jobsSet, value))
            return false;
        bool ok = false;
        m_jobs = value.toInt(&ok);
        if (!ok || m_jobs < 1 || m_jobs > kMaximumJobs) {
            m_error = QStringLiteral("invalid number of jobs ") + quoted(value)
                + QStringLiteral(" (1 to %1)").arg(kMaximumJobs);
            return false;
        }
        return true;
    }
    }
    return false;
}

bool CommandLine::setValue(const QString& option, bool* seen, const QString& value, QString* target)
{
    if (!takeValue(option, seen, value))
        return false;
    *target = value;
    return true;
}

bool CommandLine::takeValue(const QString& option, bool* seen, const QString& value)
{
    if (*seen) {
        m_error = QStringLiteral("option ") + quoted(option) + QStringLiteral(" given more than once");
        return false;
    }
    if (value.isEmpty()) {
        m_error = QStringLiteral("option ") + quoted(option) + QStringLiteral(" needs a non-empty value");
        return false;
    }
    *seen = true;
    return true;
}

void CommandLine::checkOperands()
{
    const qsizetype count = m_operands.size();
    auto tooMany = [this](qsizetype allowed) {
        m_error = QStringLiteral("unexpected argument ") + quoted(m_operands.at(allowed));
    };
    // Exactly these operands, each named by the error its absence gives.
    auto expect = [&](const QStringList& missing) {
        if (count < missing.size())
            m_error = missing.at(count);
        else if (count > missing.size())
            tooMany(missing.size());
    };
    switch (m_command) {
    case Command::Keys:
        if (count > 0)
            tooMany(0);
        break;
    case Command::Export:
        if (count == 0)
            m_error = QStringLiteral("missing key pair NAME");
        else if (count == 1)
            m_error = QStringLiteral("missing FILE to write the public key to");
        else if (count > 2)
            tooMany(2);
        break;
    case Command::Inspect:
        if (count == 0)
            m_error = QStringLiteral("missing FILE");
        break;
    case Command::Decrypt:
        if (!m_outSet)
            m_error = QStringLiteral("missing --out DIR");
        else if (count == 0)
            m_error = QStringLiteral("missing PATH");
        break;
    case Command::Generate:
        expect({ QStringLiteral("missing NAME for the new key pair") });
        break;
    case Command::Backup:
        expect({ QStringLiteral("missing key pair NAME"), QStringLiteral("missing FILE to write the back-up to") });
        break;
    case Command::Import:
        expect({ QStringLiteral("missing FILE to import") });
        break;
    case Command::Passwd:
        expect({ QStringLiteral("missing key pair NAME") });
        break;
    case Command::None:
        break;
    }
}

QString CommandLine::tryHelpLine(Command command)
{
    QString invocation = QString::fromLatin1(kProgram);
    if (command != Command::None)
        invocation += QLatin1Char(' ') + commandName(command);
    return QStringLiteral("Try '") + invocation + QStringLiteral(" --help' for more information.");
}

QString CommandLine::helpText(Command command)
{
    switch (command) {
    case Command::None:
        return QStringLiteral(
            "Usage: vaultrix-cli [OPTION]... COMMAND [ARG]...\n"
            "Decrypt drone media and manage key pairs from scripts and terminals, on the\n"
            "same key store as the Vaultrix desktop program.\n"
            "\n"
            "Commands:\n"
            "  keys                    list the stored key pairs with their key identifiers\n"
            "  export NAME FILE        write the public key of the pair NAME to FILE ('-':\n"
            "                          standard output)\n"
            "  inspect FILE...         show the key slots of encrypted files and the pairs\n"
            "                          that match them\n"
            "  decrypt [--key NAME] --out DIR PATH...\n"
            "                          decrypt *.JP_, *.DN_ and *.MO_ files and folders\n"
            "  generate NAME           make a new key pair; its public key goes to Documents\n"
            "  backup NAME FILE        write a back-up of the pair NAME to FILE ('-':\n"
            "                          standard output)\n"
            "  import FILE [--name NAME]\n"
            "                          store a pair from a back-up or a private key file\n"
            "                          (with --check: only check that it opens)\n"
            "  passwd NAME             change the password of the pair NAME\n"
            "\n"
            "Options:\n"
            "  -h, --help              display this help and exit\n"
            "      --version           output version information and exit\n"
            "  -v, --verbose           also show the diagnostic log on standard error\n"
            "\n"
            "Run 'vaultrix-cli COMMAND --help' for the options of a command.\n"
            "\n"
            "Exit status:\n"
            " 0  if OK,\n"
            " 1  if some file could not be processed,\n"
            " 2  for a usage error, an unknown key pair name, a wrong password or when\n"
            "    no PATH gave a file to process.\n");
    case Command::Keys:
        return QStringLiteral(
            "Usage: vaultrix-cli keys\n"
            "List the stored key pairs in stored order, one a line: the 6-byte key\n"
            "identifier in hexadecimal, two spaces, the pair's name. Encrypted files\n"
            "carry the same identifiers in their key slots.\n"
            "\n"
            "  -l, --long              first show where the key pair store lives\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "Exit status is 0 if the store is sound, 1 if it is damaged or a pair's public\n"
            "key cannot be read (every readable pair is still listed).\n");
    case Command::Export:
        return QStringLiteral(
            "Usage: vaultrix-cli export NAME FILE\n"
            "Write the public key of the stored pair NAME to FILE as a PEM file, the\n"
            "same bytes the desktop program saves for it; FILE '-' is standard output.\n"
            "\n"
            "An existing FILE is refused unless --force is given; it is then replaced\n"
            "only once the new one is complete. Never written: anything that is not a\n"
            "regular file (a device, a FIFO, a folder), and any file in the folder of the\n"
            "key pair store (see 'keys --long'), the store itself included.\n"
            "\n"
            "  -f, --force             replace an existing regular file\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "Exit status is 0 if the file was written, 1 if it could not be, 2 for a\n"
            "usage error, an unknown NAME or a FILE refused.\n");
    case Command::Inspect:
        return QStringLiteral(
            "Usage: vaultrix-cli inspect FILE...\n"
            "For each encrypted file, show the key identifier held in each of its three\n"
            "key slots and the names of the stored pairs that match it. A slot that is\n"
            "not in use holds arbitrary bytes and matches no pair. A FILE that is a\n"
            "folder is searched as by 'decrypt'; one that does not exist, and a folder\n"
            "without media, is reported on standard error.\n"
            "\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "Exit status is 0 if every file could be read, 1 otherwise, 2 for a usage\n"
            "error or when no FILE gave a file to inspect.\n");
    case Command::Decrypt:
        return QStringLiteral(
            "Usage: vaultrix-cli decrypt [--key NAME] --out DIR PATH...\n"
            "Decrypt encrypted media into the folder DIR, which is created if missing;\n"
            "its name must be valid UTF-8.\n"
            "\n"
            "Each PATH is a file or a folder. A folder is searched recursively for files\n"
            "ending in .JP_, .DN_ or .MO_ (hidden files and folders are skipped), taken\n"
            "in sorted order; a file named in PATH is always processed. A PATH that does\n"
            "not exist, and a folder without media, is reported before any password is\n"
            "asked for.\n"
            "\n"
            "The outputs are named after the input up to its first dot, with .JPG, .DNG\n"
            "or .MOV. A file found in a folder goes to the same sub-folder of DIR as it\n"
            "has below the folder searched (created as needed), unless --flat is given;\n"
            "a file named in PATH goes straight into DIR. A file whose output name an\n"
            "earlier file of the run already has is not written: it fails as a conflict.\n"
            "A file that has an output's name, before the run or from another program\n"
            "while it runs, is never replaced unless --overwrite is given. It is taken\n"
            "for this file's output, and the file is skipped, when it has that output's\n"
            "size, the file's modification time (to 2 seconds) and, on a file system\n"
            "that keeps extended attributes, the mark of the file's key slots that\n"
            "every output gets (user.vaultrix.slots-sha256); so a run after an\n"
            "interruption only finishes what is missing. Any other file there is\n"
            "another photo of the same name: it is kept and the file fails, naming it.\n"
            "FAT and exFAT keep no marks and times to 2 s or 10 ms only: there, two\n"
            "photos of one name and size taken less than 2 seconds apart are taken\n"
            "for one another, so give each card a folder of its own on such a disk.\n"
            "Output folders are made with their first file; a run removes those it made\n"
            "and left empty, and the temporary files (.vaultrix-*.part) that a killed\n"
            "run left in the output folders.\n"
            "\n"
            "Without --key, each file is decrypted with the stored pair whose key\n"
            "identifier its key slots carry (the first slot that names one), and the\n"
            "password of each pair needed is asked for once; a file for no stored pair\n"
            "fails. With --key, every file is decrypted with the pair NAME.\n"
            "\n"
            "Passwords are read from the controlling terminal without echo, whatever\n"
            "standard input is. Without a terminal (cron, services) they are read from\n"
            "standard input, one line per pair needed, in stored order (see 'keys').\n"
            "\n"
            "  -k, --key=NAME          decrypt every file with the key pair NAME\n"
            "  -o, --out=DIR           the folder to write the plain files to\n"
            "      --flat              write every output straight into DIR\n"
            "      --overwrite         replace files that have an output's name\n"
            "      --password-file=FILE\n"
            "                          read the passwords from FILE instead, one line per\n"
            "                          pair needed in stored order; '-' is standard input\n"
            "  -j, --jobs=N            decrypt N files at once (default: one per processor\n"
            "                          core, at most 8); the lines keep the order of the\n"
            "                          files\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "One line per file goes to standard output, its path and outcome, then the\n"
            "summary \"N decrypted, M failed\", followed by \", K skipped\" when files were\n"
            "skipped. Control characters and bytes that are not UTF-8 in names are shown\n"
            "as escapes (\\n, \\x1b, \\xff, a backslash as \\\\), so that a file is always\n"
            "one line. A progress bar goes to standard error while that is a terminal\n"
            "(not with --verbose, whose log goes there): the files written so far, and\n"
            "\"flushing\" while they are flushed to the storage device, before their\n"
            "lines come.\n"
            "\n"
            "Exit status is 0 if every file was decrypted or skipped, 1 if any failed or\n"
            "a PATH was reported, 2 for a usage error, an unknown key pair name, a wrong\n"
            "password or when no PATH gave a file to decrypt, 130 when it was interrupted\n"
            "(Ctrl-C, SIGTERM, SIGHUP as when the terminal closes, or SIGQUIT): no further\n"
            "file is started, a file being written fails and leaves nothing, and the\n"
            "summary adds \"K not started\".\n");
    case Command::Generate:
        return QStringLiteral(
            "Usage: vaultrix-cli generate NAME\n"
            "Make a new RSA-2048 key pair named NAME, store it encrypted under a new\n"
            "password, and write its public key to the Documents folder as NAME.PEM, as\n"
            "the desktop program does. NAME is 1 to 40 ASCII letters, digits or\n"
            "underscores; the password 8 to 32 ASCII letters or digits. A file NAME.PEM\n"
            "there is replaced; a FIFO, a device or a folder of that name is left as it\n"
            "is, and the pair stays stored (write its public key with 'export').\n"
            "\n"
            "The password is read twice, two lines: the password, then its repetition.\n"
            "They are read from --password-file FILE when given ('-' is standard\n"
            "input); else from the controlling terminal without echo, whatever standard\n"
            "input is; without a terminal (cron, services), from standard input.\n"
            "\n"
            "      --password-file=FILE\n"
            "                          read the password and its repetition from FILE,\n"
            "                          one line each; '-' is standard input\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "Exit status is 0 if the pair was stored and its public key written, 1 if\n"
            "either could not be written, 2 for a usage error, a name that is not allowed\n"
            "or taken, or a password that is not allowed or not repeated.\n");
    case Command::Backup:
        return QStringLiteral(
            "Usage: vaultrix-cli backup NAME FILE\n"
            "Write a back-up of the stored pair NAME to FILE: its name, its private key\n"
            "exactly as stored (encrypted under the pair's password) and its public key,\n"
            "as PEM text; FILE '-' is standard output. No password is needed and none is\n"
            "written; keep the password, the back-up needs it to be of any use.\n"
            "\n"
            "FILE gets mode 0600. A medium without file modes (FAT or exFAT, as on most\n"
            "memory sticks) cannot keep other users from reading it: the back-up is\n"
            "written all the same and a note says so (the key in it stays encrypted).\n"
            "An existing FILE is refused unless --force is given; it is then replaced\n"
            "only once the new one is complete. Never written: anything that is not a\n"
            "regular file (a device, a FIFO, a folder), and any file in the folder of the\n"
            "key pair store (see 'keys --long'), the store itself included.\n"
            "\n"
            "  -f, --force             replace an existing regular file\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "Exit status is 0 if the back-up was written, 1 if it could not be, 2 for a\n"
            "usage error, an unknown NAME or a FILE refused.\n");
    case Command::Import:
        return QStringLiteral(
            "Usage: vaultrix-cli import FILE [--name NAME]\n"
            "Store a key pair from FILE: a back-up made by 'backup' or by the desktop\n"
            "program, an encrypted PKCS#8 private key, or an unencrypted RSA-2048\n"
            "private key. Its public key is written to the Documents folder as\n"
            "NAME.PEM, as for a generated pair (a FIFO, a device or a folder of that\n"
            "name is left as it is).\n"
            "\n"
            "An encrypted key asks for its password, which must open it. Every key is\n"
            "stored as 'generate' stores one: encrypted with AES-256-CBC under a password\n"
            "of 8 to 32 ASCII letters or digits. An encrypted key keeps its password when\n"
            "that follows this rule; otherwise (an empty password, or other characters)\n"
            "a new password is asked twice once its own has opened it. An unencrypted\n"
            "key asks for a new password twice. The lines are read from --password-file\n"
            "FILE when given ('-' is standard input); else from the controlling terminal\n"
            "without echo, whatever standard input is; without a terminal (cron,\n"
            "services), from standard input.\n"
            "\n"
            "A key whose password protection would take too long to try is refused\n"
            "before any password is asked: more than 1000000 PBKDF2 (or PKCS#5 v1,\n"
            "PKCS#12) iterations, or scrypt with N times r times p above 1048576.\n"
            "\n"
            "      --check             open the key with its password, check that the\n"
            "                          back-up's public key belongs to it, print the\n"
            "                          pair's name and key identifier; store nothing\n"
            "  -n, --name=NAME         store the pair under NAME (default: the back-up's\n"
            "                          name, or the file's name without its extension)\n"
            "      --password-file=FILE\n"
            "                          read the password lines from FILE; '-' is\n"
            "                          standard input\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "Refused, with exit status 2 and the store unchanged: a file that holds no\n"
            "readable key, a key that is not RSA-2048, a wrong password, a back-up whose\n"
            "public key does not match, a name that is not allowed or already stored, a\n"
            "key already stored under another name, and a FILE that is not a regular\n"
            "file (a FIFO, a device). Exit status 1 if the store or the public key file\n"
            "could not be written. With --check, 0 if the key opens and is whole, 2 if\n"
            "it is refused.\n");
    case Command::Passwd:
        return QStringLiteral(
            "Usage: vaultrix-cli passwd NAME\n"
            "Change the password of the stored pair NAME: its private key is stored\n"
            "encrypted under the new password, as 'generate' stores a new one. Its public\n"
            "key, and so its key identifier, stays: the camera and earlier media need no\n"
            "change. Back-ups made before still need the old password.\n"
            "\n"
            "Three lines are read: the current password, the new one (8 to 32 ASCII\n"
            "letters or digits), then its repetition. They are read from --password-file\n"
            "FILE when given ('-' is standard input); else from the controlling terminal\n"
            "without echo, whatever standard input is; without a terminal (cron,\n"
            "services), from standard input.\n"
            "\n"
            "      --password-file=FILE\n"
            "                          read the three lines from FILE; '-' is standard\n"
            "                          input\n"
            "  -h, --help              display this help and exit\n"
            "\n"
            "Exit status is 0 if the new password is stored, 1 if the store could not be\n"
            "written (the old password then still holds), 2 for a usage error, an\n"
            "unknown NAME, a wrong current password, or a new one that is not allowed or\n"
            "not repeated.\n");
    }
    return QString();
}
