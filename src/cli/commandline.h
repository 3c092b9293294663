#pragma once

#include "cli/command.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Cli {

// The arguments of vaultrix-cli, parsed the way common Unix tools read theirs: global options
// before the command, the command's own options anywhere among its operands, "--" ending the
// options, long options as "--key NAME" or "--key=NAME", short ones as "-k NAME" or "-kNAME".
// The password is deliberately not among the options. Which command takes which options and
// operands is read from the command's own Cli::Command (command.h).
class CommandLine
{
public:
    static CommandLine parse(const QStringList& arguments);

    Cli::CommandId command() const { return m_command; }
    bool helpRequested() const { return m_help; }
    bool versionRequested() const { return m_version; }
    bool verbose() const { return m_verbose; }
    QString keyName() const { return m_keyName; }
    QString outputFolder() const { return m_outputFolder; }
    // Files decrypted at once; 0 when not given (the tool then picks).
    int jobs() const { return m_jobs; }
    QStringList operands() const { return m_operands; }
    // Outputs straight in the output folder instead of mirroring the folders searched.
    bool flat() const { return m_flat; }
    // Outputs that existed before the run are replaced instead of left alone.
    bool overwrite() const { return m_overwrite; }
    // Where the passwords are read from; empty: the terminal, else standard input.
    QString passwordFile() const { return m_passwordFile; }
    // export and backup --force: an existing regular file may be replaced.
    bool force() const { return m_force; }
    // keys --long: also show where the store lives.
    bool longListing() const { return m_long; }
    // import --name: the name to store the pair under; empty when not given.
    QString importName() const { return m_importName; }
    // import --check: open and check the file's pair, store nothing.
    bool importCheck() const { return m_check; }
    // decrypt --report: where the run report goes; empty: into the output folder.
    QString reportFile() const { return m_reportFile; }
    // decrypt --no-report: no run report is written.
    bool noReport() const { return m_noReport; }
    // --json: one JSON object per line on standard output instead of the lines for people.
    bool json() const { return m_json; }
    // -q, --quiet: only failures and the summary.
    bool quiet() const { return m_quiet; }
    // verify --card: the folders whose inputs are to be in the reports.
    QStringList cardFolders() const { return m_cardFolders; }
    // Empty when the arguments are usable; otherwise the message for a usage error.
    QString error() const { return m_error; }

    // The line that points a user who made a usage error at the right help.
    static QString tryHelpLine(Cli::CommandId command);

private:
    struct OptionInfo
    {
        Cli::Option option;
        const char* longName;
        char letter; // 0: long form only
        bool hasValue;
    };

    // The option of command given as -letter, or when letter is null as "--" longName;
    // nullptr when the command takes no such option.
    static const OptionInfo* findOption(const Cli::Command& command, const QString& longName, QChar letter);
    bool parseCommandArguments(const Cli::Command& command, const QStringList& arguments, int first);
    // Takes one option of the command; false with m_error when its value cannot be taken.
    bool apply(const OptionInfo& option, const QString& value);
    // Whether value can be taken for option: given once and not empty; else m_error says why.
    bool takeValue(const OptionInfo& option, const QString& value);
    bool setValue(const OptionInfo& option, const QString& value, QString* target);
    void checkOperands(const Cli::Command& command);

    Cli::CommandId m_command = Cli::CommandId::None;
    bool m_help = false;
    bool m_version = false;
    bool m_verbose = false;
    // The options with a value that were given.
    QList<Cli::Option> m_given;
    bool m_flat = false;
    bool m_overwrite = false;
    bool m_force = false;
    int m_jobs = 0;
    QString m_passwordFile;
    QString m_keyName;
    QString m_outputFolder;
    bool m_long = false;
    QString m_importName;
    bool m_check = false;
    QString m_reportFile;
    bool m_noReport = false;
    bool m_json = false;
    bool m_quiet = false;
    QStringList m_cardFolders;
    QStringList m_operands;
    QString m_error;
};

} // namespace Cli
