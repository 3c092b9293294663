#include "keymanager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sources the completion in a clean bash, sets COMP_WORDS and COMP_CWORD as bash does when
// Tab is pressed after the given words (the last one is the word being completed), calls the
// function registered for vaultrix-cli and prints COMPREPLY, one entry a line.
const char kDriver[] = R"(
source "$1" || exit 3
program=$2
shift 2
COMP_WORDS=("$program" "$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=${COMP_WORDS[*]}
COMP_POINT=${#COMP_LINE}
registration=$(complete -p vaultrix-cli) || exit 4
function=${registration#*-F }
function=${function%% *}
"$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" || exit 5
printf '%s\n' "${COMPREPLY[@]}"
)";

} // namespace

// The bash completion of vaultrix-cli, driven the way bash drives it, against the real program
// on a store in the isolated home that holds two key pairs.
class TestCompletion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offersEveryCommandAndOptionOfTheHelp();
    void completes_data();
    void completes();

private:
    QStringList complete(const QStringList& words) const;
    QString help(const QString& command = QString()) const;

    QTemporaryDir m_folder;
};

void TestCompletion::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(VAULTRIX_CLI_PROGRAM)).isExecutable(), VAULTRIX_CLI_PROGRAM);
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents")));
    {
        KeyManager keys;
        QCOMPARE(keys.generateKeyPair(QStringLiteral("survey_2024"), QStringLiteral("Survey2024secret")), 1ul);
        QCOMPARE(keys.generateKeyPair(QStringLiteral("backup"), QStringLiteral("Backup2024secret")), 1ul);
    }
    // The working folder of the completions: one folder and two files.
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("photos")));
    for (const char* name : { "IMG_0001.JP_", "notes.txt" }) {
        QFile file(m_folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

QStringList TestCompletion::complete(const QStringList& words) const
{
    QProcess bash;
    bash.setWorkingDirectory(m_folder.path());
    bash.start(QStringLiteral("bash"),
        QStringList { QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
            QString::fromLatin1(kDriver), QStringLiteral("bash"), QStringLiteral(VAULTRIX_COMPLETION),
            QStringLiteral(VAULTRIX_CLI_PROGRAM) }
            + words);
    if (!bash.waitForFinished(60000) || bash.exitStatus() != QProcess::NormalExit || bash.exitCode() != 0) {
        qWarning() << "completion driver failed:" << bash.exitCode() << bash.readAllStandardError();
        return { QStringLiteral("<driver failed>") };
    }
    QStringList reply = QString::fromLocal8Bit(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    reply.sort();
    return reply;
}

QString TestCompletion::help(const QString& command) const
{
    QProcess cli;
    cli.start(QStringLiteral(VAULTRIX_CLI_PROGRAM),
        command.isEmpty() ? QStringList { QStringLiteral("--help") } : QStringList { command, QStringLiteral("--help") });
    cli.waitForFinished(60000);
    return QString::fromLocal8Bit(cli.readAllStandardOutput());
}

// The help is the list of what exists; whatever it gains must be completed too.
void TestCompletion::offersEveryCommandAndOptionOfTheHelp()
{
    const QString mainHelp = help();
    const QString commandsPart = mainHelp.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    QStringList commands;
    for (const QString& line : commandsPart.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^  ([a-z][a-z-]*)")).match(line);
        if (match.hasMatch())
            commands.append(match.captured(1));
    }
    QVERIFY2(commands.size() >= 4, qPrintable(mainHelp));
    const QStringList offered = complete({ QString() });
    for (const QString& command : commands)
        QVERIFY2(offered.contains(command), qPrintable(QStringLiteral("command not offered: ") + command));

    const QRegularExpression optionLine(QStringLiteral("^ +(?:(-[A-Za-z0-9]), )?(--[A-Za-z0-9][-A-Za-z0-9]*)"),
        QRegularExpression::MultilineOption);
    for (const QString& command : QStringList { QString() } + commands) {
        const QStringList words = command.isEmpty() ? QStringList { QStringLiteral("-") }
                                                    : QStringList { command, QStringLiteral("-") };
        const QStringList reply = complete(words);
        QStringList options;
        for (auto it = optionLine.globalMatch(help(command)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            options << match.captured(2);
            if (!match.captured(1).isEmpty())
                options << match.captured(1);
        }
        QVERIFY2(!options.isEmpty(), qPrintable(QStringLiteral("no options in the help of ") + command));
        for (const QString& option : options) {
            QVERIFY2(reply.contains(option),
                qPrintable(QStringLiteral("'%1' not offered after '%2'").arg(option, words.join(QLatin1Char(' ')))));
        }
    }
}

void TestCompletion::completes_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");

    const QStringList pairs { QStringLiteral("backup"), QStringLiteral("survey_2024") };
    QTest::newRow("command by prefix") << QStringList { "de" } << QStringList { "decrypt" };
    QTest::newRow("command after a global option") << QStringList { "-v", "ex" } << QStringList { "export" };
    QTest::newRow("global options") << QStringList { "--" } << QStringList { "--help", "--verbose", "--version" };
    QTest::newRow("command option by prefix") << QStringList { "decrypt", "--j" } << QStringList { "--jobs", "--json" };
    QTest::newRow("pairs after --key") << QStringList { "decrypt", "--key", "" } << pairs;
    QTest::newRow("pair by prefix after -k") << QStringList { "decrypt", "-k", "su" } << QStringList { "survey_2024" };
    // bash splits "--key=b" into "--key", "=", "b".
    QTest::newRow("pair after --key=") << QStringList { "decrypt", "--key", "=", "b" } << QStringList { "backup" };
    QTest::newRow("pairs right after --key=") << QStringList { "decrypt", "--key", "=" } << pairs;
    QTest::newRow("pairs after a cluster ending in -k") << QStringList { "decrypt", "-vk", "" } << pairs;
    QTest::newRow("folders only after --out") << QStringList { "decrypt", "-k", "backup", "--out", "" }
                                              << QStringList { "photos" };
    QTest::newRow("nothing to offer for --jobs") << QStringList { "decrypt", "--jobs", "" } << QStringList {};
    QTest::newRow("files to decrypt") << QStringList { "decrypt", "-k", "backup", "-o", "photos", "IM" }
                                      << QStringList { "IMG_0001.JP_" };
    QTest::newRow("a value given inline is not an operand")
        << QStringList { "decrypt", "--key=backup", "-o", "photos", "no" } << QStringList { "notes.txt" };
    QTest::newRow("export: first a pair") << QStringList { "export", "" } << pairs;
    QTest::newRow("export: then a file") << QStringList { "export", "backup", "no" } << QStringList { "notes.txt" };
    QTest::newRow("export: nothing after the file") << QStringList { "export", "backup", "out.PEM", "" } << QStringList {};
    QTest::newRow("inspect: files, more than one") << QStringList { "inspect", "notes.txt", "IM" }
                                                   << QStringList { "IMG_0001.JP_" };
    QTest::newRow("verify: reports, more than one") << QStringList { "verify", "notes.txt", "no" }
                                                   << QStringList { "notes.txt" };
    QTest::newRow("verify: folders only after --card") << QStringList { "verify", "--card", "" }
                                                       << QStringList { "photos" };
    QTest::newRow("backup: first a pair") << QStringList { "backup", "" } << pairs;
    QTest::newRow("generate: a new name, no stored one") << QStringList { "generate", "" } << QStringList {};
    QTest::newRow("import: a new name, no stored one") << QStringList { "import", "pair.pem", "--name", "" }
                                                        << QStringList {};
    QTest::newRow("passwd: a stored pair") << QStringList { "passwd", "su" } << QStringList { "survey_2024" };
    QTest::newRow("passwd: files after --password-file") << QStringList { "passwd", "--password-file", "no" }
                                                         << QStringList { "notes.txt" };
    QTest::newRow("backup: --force by prefix") << QStringList { "backup", "--f" } << QStringList { "--force" };
    QTest::newRow("generate: --password-file by prefix") << QStringList { "generate", "--p" } << QStringList { "--password-file" };
    QTest::newRow("keys takes no operand") << QStringList { "keys", "" } << QStringList {};
    QTest::newRow("no options after --") << QStringList { "inspect", "--", "--" } << QStringList {};
    QTest::newRow("unknown command") << QStringList { "frobnicate", "" } << QStringList {};
}

void TestCompletion::completes()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    QCOMPARE(complete(words), expected);
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
