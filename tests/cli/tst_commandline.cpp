/*
 * Checks how Cli::CommandLine::parse reads argument lists, and that the help texts agree with it.
 * Most tests come as a pair: a data function fills rows of arguments and expected results, and the
 * test puts the program's name in front, parses, and compares the getters one by one. Good lines,
 * decrypt's own options, faulty lines and the key commands each have a table. Parser and help are
 * tied together by optionsOfHelp(), which reads the options out of a help text so that they can be
 * tried on the parser, command by command. The tests share no state, so their order does not
 * matter.
 */
#include "cli/commandline.h"
#include "cli/commandtable.h"

#include <QRegularExpression>
#include <QTest>

using Command = Cli::CommandId;
// Lets QTest::addColumn and QFETCH carry the ids as table values; the macro has to stand outside
// any namespace. Command here is the id, whereas Cli::Command is the table entry that holds an id
// and a name.
Q_DECLARE_METATYPE(Cli::CommandId)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void decryptOptions_data();
    void decryptOptions();
    void errors_data();
    void errors();
    void helpNamesEveryOptionOfItsCommand_data();
    void helpNamesEveryOptionOfItsCommand();
    void everyCommandTakesExactlyTheOptionsItsHelpLists();
    void keyCommands_data();
    void keyCommands();
};

// Every row must parse without an error. The empty strings, false and 0 are what the getters
// return for an option that was not given; a job count of 0 cannot be asked for, as errors_data()
// shows.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("operands");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<int>("jobs");

    QTest::newRow("keys") << QStringList{ "keys" } << Command::Keys << "" << "" << QStringList{} << false << false << 0;
    QTest::newRow("export") << QStringList{ "export", "alpha", "a.pem" } << Command::Export << "" << ""
                            << QStringList{ "alpha", "a.pem" } << false << false << 0;
    QTest::newRow("inspect several") << QStringList{ "inspect", "a.JP_", "b.MO_" } << Command::Inspect << "" << ""
                                     << QStringList{ "a.JP_", "b.MO_" } << false << false << 0;
    QTest::newRow("decrypt long options") << QStringList{ "decrypt", "--key", "alpha", "--out", "o", "in" }
                                          << Command::Decrypt << "alpha" << "o" << QStringList{ "in" } << false << false << 0;
    QTest::newRow("decrypt long options with =") << QStringList{ "decrypt", "--key=alpha", "--out=o", "a", "b" }
                                                 << Command::Decrypt << "alpha" << "o" << QStringList{ "a", "b" } << false << false << 0;
    // The rest of the argument after a short option's letter is its value, so -oo is -o with the
    // value o, not a flag o given twice.
    QTest::newRow("decrypt short options, value attached") << QStringList{ "decrypt", "-kalpha", "-oo", "in" }
                                                           << Command::Decrypt << "alpha" << "o" << QStringList{ "in" } << false << false << 0;
    QTest::newRow("options after operands") << QStringList{ "decrypt", "in", "-k", "alpha", "dir", "-o", "o" }
                                            << Command::Decrypt << "alpha" << "o" << QStringList{ "in", "dir" } << false << false << 0;
    // After -- the words -k and --help are plain operands: the key stays a and help stays false.
    QTest::newRow("-- ends the options") << QStringList{ "decrypt", "-k", "a", "-o", "o", "--", "-k", "--help" }
                                         << Command::Decrypt << "a" << "o" << QStringList{ "-k", "--help" } << false << false << 0;
    QTest::newRow("lone dash is an operand") << QStringList{ "inspect", "-" } << Command::Inspect << "" << ""
                                             << QStringList{ "-" } << false << false << 0;
    QTest::newRow("global verbose") << QStringList{ "-v", "keys" } << Command::Keys << "" << "" << QStringList{} << false << true << 0;
    QTest::newRow("command verbose") << QStringList{ "keys", "--verbose" } << Command::Keys << "" << "" << QStringList{} << false << true << 0;
    QTest::newRow("tool help") << QStringList{ "--help" } << Command::None << "" << "" << QStringList{} << true << false << 0;
    // With -h first, the word after it is neither taken as a command nor reported, though an
    // unknown command is an error otherwise.
    QTest::newRow("tool help wins over what follows") << QStringList{ "-h", "nonsense" } << Command::None << "" << ""
                                                      << QStringList{} << true << false << 0;
    // decrypt alone lacks --out and PATH, both errors in errors_data(); asking for help lifts
    // these checks.
    QTest::newRow("command help skips operand checks") << QStringList{ "decrypt", "--help" } << Command::Decrypt << "" << ""
                                                       << QStringList{} << true << false << 0;
    QTest::newRow("jobs") << QStringList{ "decrypt", "-k", "a", "-o", "o", "-j", "2", "in" } << Command::Decrypt << "a" << "o"
                          << QStringList{ "in" } << false << false << 2;
    QTest::newRow("jobs with =") << QStringList{ "decrypt", "-k", "a", "-o", "o", "--jobs=16", "in" } << Command::Decrypt << "a"
                                 << "o" << QStringList{ "in" } << false << false << 16;
    // -vh is split into -v and -h, and the missing NAME and FILE are forgiven because of the -h.
    QTest::newRow("bundled short flags") << QStringList{ "export", "-vh" } << Command::Export << "" << ""
                                         << QStringList{} << true << true << 0;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command, command);
    QFETCH(QString, key);
    QFETCH(QString, out);
    QFETCH(QStringList, operands);
    QFETCH(bool, help);
    QFETCH(bool, verbose);
    QFETCH(int, jobs);

    // parse() expects the program's name as the first element, as in the arguments of a process;
    // the rows leave it out.
    arguments.prepend("vaultrix-cli");
    const Cli::CommandLine line = Cli::CommandLine::parse(arguments);
    // Compared first: a QCOMPARE that fails ends the test, so an unexpected error is shown by its
    // text and not as a wrong field.
    QCOMPARE(line.error(), QString());
    QCOMPARE(line.jobs(), jobs);
    QCOMPARE(line.command(), command);
    QCOMPARE(line.keyName(), key);
    QCOMPARE(line.outputFolder(), out);
    QCOMPARE(line.operands(), operands);
    QCOMPARE(line.helpRequested(), help);
    QCOMPARE(line.verbose(), verbose);
}

// The rows vary the options only. Each has the single operand in, which the test compares with a
// fixed list, so a new row needs the same operand.
void TestCommandLine::decryptOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("passwordFile");

    QTest::newRow("the key is optional") << QStringList{ "decrypt", "-o", "o", "in" } << "" << false << false << "";
    QTest::newRow("flat and overwrite anywhere") << QStringList{ "decrypt", "--flat", "-o", "o", "in", "--overwrite" } << ""
                                                 << true << true << "";
    QTest::newRow("password file") << QStringList{ "decrypt", "-k", "a", "--password-file", "pw", "-o", "o", "in" } << "a"
                                   << false << false << "pw";
    // The parser hands the dash on as the option's value, just as it was given, and does not count
    // it as an operand.
    QTest::newRow("password file from standard input") << QStringList{ "decrypt", "--password-file=-", "-o", "o", "in" } << ""
                                                       << false << false << "-";
}

void TestCommandLine::decryptOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, key);
    QFETCH(bool, flat);
    QFETCH(bool, overwrite);
    QFETCH(QString, passwordFile);

    arguments.prepend("vaultrix-cli");
    const Cli::CommandLine line = Cli::CommandLine::parse(arguments);
    QCOMPARE(line.error(), QString());
    QCOMPARE(line.command(), Command::Decrypt);
    QCOMPARE(line.keyName(), key);
    QCOMPARE(line.flat(), flat);
    QCOMPARE(line.overwrite(), overwrite);
    QCOMPARE(line.passwordFile(), passwordFile);
    QCOMPARE(line.operands(), QStringList{ "in" });
}

// Texts are compared whole. An error found before a command is known points to the tool's help,
// and one found after it to the help of that command.
void TestCommandLine::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("tryLine");

    const QString toolTry = "Try 'vaultrix-cli --help' for more information.";
    const QString decryptTry = "Try 'vaultrix-cli decrypt --help' for more information.";
    QTest::newRow("nothing") << QStringList{} << "missing command" << toolTry;
    QTest::newRow("unknown command") << QStringList{ "unlock" } << "unknown command 'unlock'" << toolTry;
    // A long option is quoted as typed, with its value, while a short one is named by its letter
    // alone.
    QTest::newRow("unknown global option") << QStringList{ "--password=x", "keys" } << "unrecognized option '--password=x'" << toolTry;
    QTest::newRow("unknown short option") << QStringList{ "-p", "keys" } << "invalid option -- 'p'" << toolTry;
    QTest::newRow("keys takes no operand") << QStringList{ "keys", "alpha" } << "unexpected argument 'alpha'"
                                           << "Try 'vaultrix-cli keys --help' for more information.";
    QTest::newRow("export without name") << QStringList{ "export" } << "missing key pair NAME"
                                         << "Try 'vaultrix-cli export --help' for more information.";
    QTest::newRow("export without file") << QStringList{ "export", "alpha" } << "missing FILE to write the public key to"
                                         << "Try 'vaultrix-cli export --help' for more information.";
    QTest::newRow("export with a third operand") << QStringList{ "export", "a", "b", "c" } << "unexpected argument 'c'"
                                                 << "Try 'vaultrix-cli export --help' for more information.";
    QTest::newRow("inspect without file") << QStringList{ "inspect" } << "missing FILE"
                                          << "Try 'vaultrix-cli inspect --help' for more information.";
    QTest::newRow("--key belongs to decrypt only") << QStringList{ "inspect", "--key", "a", "f" } << "unrecognized option '--key'"
                                                   << "Try 'vaultrix-cli inspect --help' for more information.";
    QTest::newRow("decrypt without out") << QStringList{ "decrypt", "-k", "a", "in" } << "missing --out DIR" << decryptTry;
    QTest::newRow("decrypt without path") << QStringList{ "decrypt", "-k", "a", "-o", "o" } << "missing PATH" << decryptTry;
    // Here the option is named the way it was typed, --key or -o.
    QTest::newRow("value missing at the end") << QStringList{ "decrypt", "in", "--key" } << "option '--key' requires an argument" << decryptTry;
    QTest::newRow("short value missing at the end") << QStringList{ "decrypt", "in", "-o" } << "option '-o' requires an argument" << decryptTry;
    // An empty value after = is an error of its own, apart from a value that is missing
    // altogether.
    QTest::newRow("empty key") << QStringList{ "decrypt", "--key=", "-o", "o", "in" } << "option '--key' needs a non-empty value" << decryptTry;
    // Repeats are counted per option and not per spelling: -k twice is reported under the long
    // name --key.
    QTest::newRow("key given twice") << QStringList{ "decrypt", "-k", "a", "-k", "b", "-o", "o", "in" }
                                     << "option '--key' given more than once" << decryptTry;
    // 0 lies just below the range of 1 to 64. Were it taken, it could not be told from a line
    // without the option, for which jobs() returns 0 too.
    QTest::newRow("no jobs") << QStringList{ "decrypt", "-k", "a", "-o", "o", "-j", "0", "in" }
                             << "invalid number of jobs '0' (1 to 64)" << decryptTry;
    QTest::newRow("jobs not a number") << QStringList{ "decrypt", "-k", "a", "-o", "o", "--jobs=many", "in" }
                                       << "invalid number of jobs 'many' (1 to 64)" << decryptTry;
    // --password is the beginning of --password-file, yet it is not taken as a short form of it:
    // long names must be given in full.
    QTest::newRow("no password option") << QStringList{ "decrypt", "-k", "a", "-o", "o", "--password", "x", "in" }
                                        << "unrecognized option '--password'" << decryptTry;
    QTest::newRow("password file given twice") << QStringList{ "decrypt", "--password-file=a", "--password-file", "b", "-o", "o", "in" }
                                               << "option '--password-file' given more than once" << decryptTry;
    QTest::newRow("empty password file") << QStringList{ "decrypt", "--password-file=", "-o", "o", "in" }
                                         << "option '--password-file' needs a non-empty value" << decryptTry;
    QTest::newRow("password file missing at the end") << QStringList{ "decrypt", "-o", "o", "in", "--password-file" }
                                                      << "option '--password-file' requires an argument" << decryptTry;
    // A flag followed by = and a value is not matched at all, so the whole argument is quoted as
    // unrecognized.
    QTest::newRow("--flat takes no value") << QStringList{ "decrypt", "--flat=yes", "-o", "o", "in" }
                                           << "unrecognized option '--flat=yes'" << decryptTry;
    QTest::newRow("--overwrite belongs to decrypt only") << QStringList{ "inspect", "--overwrite", "f" }
                                                         << "unrecognized option '--overwrite'"
                                                         << "Try 'vaultrix-cli inspect --help' for more information.";
    QTest::newRow("flag with a value") << QStringList{ "keys", "--help=yes" } << "unrecognized option '--help=yes'"
                                       << "Try 'vaultrix-cli keys --help' for more information.";
}

void TestCommandLine::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QString, tryLine);

    arguments.prepend("vaultrix-cli");
    const Cli::CommandLine line = Cli::CommandLine::parse(arguments);
    QCOMPARE(line.error(), error);
    // The command is read after a failed parse, so the parser has to keep what it recognized
    // before the error; otherwise the lines expected for single commands would not come out.
    QCOMPARE(Cli::CommandLine::tryHelpLine(line.command()), tryLine);
}

// The fragments are matched literally, spacing and capitals included, so a reworded help text
// needs its row changed as well.
void TestCommandLine::helpNamesEveryOptionOfItsCommand_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QStringList>("fragments");

    QTest::newRow("tool") << Command::None
                          << QStringList{ "Usage: vaultrix-cli [OPTION]... COMMAND [ARG]...", "--help", "--version", "--verbose",
                                          "keys", "export NAME FILE", "inspect FILE...", "decrypt [--key NAME] --out DIR PATH..." };
    // The line break at the end pins the whole usage line: an operand added after keys would break
    // the match.
    QTest::newRow("keys") << Command::Keys << QStringList{ "Usage: vaultrix-cli keys\n", "--help" };
    QTest::newRow("export") << Command::Export << QStringList{ "Usage: vaultrix-cli export NAME FILE\n", "--help" };
    QTest::newRow("inspect") << Command::Inspect << QStringList{ "Usage: vaultrix-cli inspect FILE...\n", "--help" };
    QTest::newRow("generate") << Command::Generate << QStringList{ "Usage: vaultrix-cli generate NAME\n", "--help" };
    QTest::newRow("backup") << Command::Backup << QStringList{ "Usage: vaultrix-cli backup NAME FILE\n", "--help", "0600" };
    QTest::newRow("import") << Command::Import << QStringList{ "Usage: vaultrix-cli import FILE [--name NAME]\n", "-n, --name=NAME", "--help" };
    QTest::newRow("keys --long") << Command::Keys << QStringList{ "-l, --long" };
    QTest::newRow("decrypt") << Command::Decrypt
                             << QStringList{ "Usage: vaultrix-cli decrypt [--key NAME] --out DIR PATH...\n", "-k, --key=NAME",
                                             "-o, --out=DIR", "-j, --jobs=N", "--flat", "--overwrite",
                                             "--password-file=FILE", "--help", "N decrypted, M failed", ", K skipped" };
}

void TestCommandLine::helpNamesEveryOptionOfItsCommand()
{
    QFETCH(Command, command);
    QFETCH(QStringList, fragments);

    const QString help = Cli::helpText(command);
    for (const QString& fragment : fragments)
        QVERIFY2(help.contains(fragment), qPrintable(fragment));
    // Lines stay readable in an 80-column terminal.
    for (const QString& line : help.split('\n'))
        QVERIFY2(line.size() <= 79, qPrintable(line));
}

// "-k" and "--key" of each option line ("  -k, --key=NAME  ...") of a help text, read as the
// bash completion and the man page check read them.
static QStringList optionsOfHelp(const QString& help)
{
    // Group 2 is the short letter and group 3 the long name with its dashes; the match ends before
    // = because that is not in the class. For "  -k, --key=NAME" they are k and --key.
    // MultilineOption lets ^ match at the start of each line. A leading space is required, so a
    // usage line at the margin is passed over, but an indented line that begins with a long option
    // counts even when it is a wrapped description.
    static const QRegularExpression optionLine("^ +(-([A-Za-z0-9]), )?(--[A-Za-z0-9][-A-Za-z0-9]*)",
                                               QRegularExpression::MultilineOption);
    QStringList options;
    for (auto it = optionLine.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        options.append(match.captured(3));
        // An option without a short form leaves group 2 empty; without this condition a bare dash
        // would join the list.
        if (!match.captured(2).isEmpty())
            options.append("-" + match.captured(2));
    }
    return options;
}

// The completion offers, and the man page documents, what a command's help lists; the parser
// takes what the command's table entry lists. The two must agree for every command.
void TestCommandLine::everyCommandTakesExactlyTheOptionsItsHelpLists()
{
    // The options of the tool and of all commands together. Each command is tried with the others'
    // options too, so one that the parser takes but the command's help leaves out is found,
    // provided another help text lists it.
    QStringList every = optionsOfHelp(Cli::helpText(Command::None));
    for (const Cli::Command* command : Cli::commands())
        every += optionsOfHelp(Cli::helpText(command->id));
    every.removeDuplicates();
    // Guards the regular expression: had it matched nothing, the loops below would have no option
    // to try and the test would pass.
    QVERIFY(every.contains("--password-file"));
    for (const Cli::Command* command : Cli::commands()) {
        // --verbose, an option of the tool's, is taken after every command too.
        const QStringList listed = optionsOfHelp(Cli::helpText(command->id)) + QStringList{ "--verbose", "-v" };
        for (const QString& option : every) {
            // The option is given alone, without its value or the command's operands, so an error
            // is common even for a known one. This relies on the parser reporting a foreign option
            // ahead of missing operands: inspect --key has to say unrecognized, not missing FILE.
            const QString error = Cli::CommandLine::parse({ "vaultrix-cli", command->name, option }).error();
            // Only these two beginnings mean refused. decrypt --key answers that the option
            // requires an argument, which counts as taken, and so does decrypt --flat, which then
            // lacks --out and PATH; inspect --key answers with an unrecognized option and counts
            // as refused.
            const bool taken = !error.startsWith("unrecognized option") && !error.startsWith("invalid option");
            QVERIFY2(taken == listed.contains(option), qPrintable(QString(command->name) + " " + option + ": " + error));
        }
    }
}

void TestCommandLine::keyCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QStringList>("operands");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("longListing");

    QTest::newRow("keys --long") << QStringList{ "keys", "--long" } << "" << Command::Keys << QStringList{} << "" << true;
    // -lv bundles -l with the tool's own -v; verbose is not a column of this table and is not
    // compared.
    QTest::newRow("keys -l") << QStringList{ "keys", "-lv" } << "" << Command::Keys << QStringList{} << "" << true;
    QTest::newRow("generate") << QStringList{ "generate", "alpha" } << "" << Command::Generate << QStringList{ "alpha" } << "" << false;
    QTest::newRow("backup") << QStringList{ "backup", "alpha", "a.pem" } << "" << Command::Backup << QStringList{ "alpha", "a.pem" } << ""
                            << false;
    QTest::newRow("import") << QStringList{ "import", "a.pem" } << "" << Command::Import << QStringList{ "a.pem" } << "" << false;
    QTest::newRow("import --name after") << QStringList{ "import", "a.pem", "--name", "beta" } << "" << Command::Import
                                         << QStringList{ "a.pem" } << "beta" << false;
    QTest::newRow("import --name=") << QStringList{ "import", "--name=beta", "a.pem" } << "" << Command::Import
                                    << QStringList{ "a.pem" } << "beta" << false;
    QTest::newRow("import -n attached") << QStringList{ "import", "-nbeta", "a.pem" } << "" << Command::Import
                                        << QStringList{ "a.pem" } << "beta" << false;

    // Fills the operand column of the faulty rows, where it is never compared.
    const QStringList none;
    QTest::newRow("--long is for keys") << QStringList{ "import", "a.pem", "--long" } << "unrecognized option '--long'"
                                        << Command::Import << none << "" << false;
    QTest::newRow("--name is for import") << QStringList{ "generate", "a", "--name", "b" } << "unrecognized option '--name'"
                                          << Command::Generate << none << "" << false;
    // -n and --name= are two spellings of one option, so the second is a repeat even though the
    // values differ.
    QTest::newRow("--name twice") << QStringList{ "import", "a.pem", "-n", "b", "--name=c" } << "option '--name' given more than once"
                                  << Command::Import << none << "" << false;
    QTest::newRow("--name without its value") << QStringList{ "import", "a.pem", "--name" } << "option '--name' requires an argument"
                                              << Command::Import << none << "" << false;
    QTest::newRow("generate without NAME") << QStringList{ "generate" } << "missing NAME for the new key pair" << Command::Generate
                                           << none << "" << false;
    QTest::newRow("backup without FILE") << QStringList{ "backup", "alpha" } << "missing FILE to write the back-up to"
                                         << Command::Backup << none << "" << false;
    QTest::newRow("import of two files") << QStringList{ "import", "a.pem", "b.pem" } << "unexpected argument 'b.pem'"
                                         << Command::Import << none << "" << false;
}

void TestCommandLine::keyCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(Command, command);
    QFETCH(QStringList, operands);
    QFETCH(QString, name);
    QFETCH(bool, longListing);

    arguments.prepend("vaultrix-cli");
    const Cli::CommandLine line = Cli::CommandLine::parse(arguments);
    QCOMPARE(line.error(), error);
    QCOMPARE(line.command(), command);
    // After an error the remaining getters are not checked, so these rows say nothing about what
    // they return then.
    if (!error.isEmpty())
        return;
    QCOMPARE(line.operands(), operands);
    QCOMPARE(line.importName(), name);
    QCOMPARE(line.longListing(), longListing);
}

// Runs without an application object, so code that parse() or helpText() comes to use must not
// need a QCoreApplication.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
