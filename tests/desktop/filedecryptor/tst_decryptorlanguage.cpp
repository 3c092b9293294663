/*
 * Checks the texts that the decryptor hands to its view, in English without a translator and in
 * Japanese once useJapanese has installed the catalogue. Since init installs no translator, an
 * English comparison has to come before useJapanese or after its removal. One test reads the
 * captions and the filter through replaced dialog handlers, one feeds single reasons to
 * ReasonWording::worded, and the last runs a real batch and reads the reasons back from the
 * decryptor. The expected Japanese is written out in full, so a reason changed in the engine but
 * not in the wording shows up as a failed comparison.
 */
#include "filedecryptor.h"
#include "frame/filedialogs.h"
#include "reasonwording.h"

#include "testencryptor.h"
#include "testfiles.h"
#include "testkeys.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

using ResultCode = FileDecryptor::ResultCode;

namespace {
// The letter outside ASCII makes the key open only when the password is turned into the same bytes
// for opening as for encrypting.
const QString kPassword = QStringLiteral("pässwort 1");

// Gives back the path of the written file, or an empty string when it could not be made; the
// caller collects the paths and checks once for the empty string. The name is taken as it is, so
// sound encrypted content can also be put under a suffix that is not supported.
QString makeMedia(const QString& folder, const QString& name, const QByteArray& plain, EVP_PKEY* key)
{
    const QString path = folder + QLatin1Char('/') + name;
    return TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys({ key }, quint32(plain.size()))) ? path
                                                                                                           : QString();
}
} // namespace

// The decrypt view's texts that the decryptor gives it, in Japanese: the titles and filter of
// its file dialogs and the second line of a result's reason, worded from the engine's reasons.
class TestDecryptorLanguage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileDialogTitlesWereEnglishInJapanese();
    void everyEngineReasonInJapanese_data();
    void everyEngineReasonInJapanese();
    void runReasonsWereEnglishInJapanese();

private:
    void useJapanese();

    std::unique_ptr<QTranslator> m_japanese;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each data row, so no row sees the files of another.
void TestDecryptorLanguage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Qt Test calls this after a failed row too, which is why the translator and the handlers are
// taken back here and not at the end of the tests.
void TestDecryptorLanguage::cleanup()
{
    // A test that stayed in English has no translator. Where the test has removed it already, the
    // second removal finds nothing and changes nothing.
    if (m_japanese)
        QCoreApplication::removeTranslator(m_japanese.get());
    m_japanese.reset();
    // The handlers refer to local lists of the test that set them, so they must not stay in place
    // once it has returned.
    FileDialogs::setOpenFilesHandler({});
    FileDialogs::setFolderHandler({});
    m_dir.reset();
}

// The program's own catalogue, as the application object installs it for Japanese.
void TestDecryptorLanguage::useJapanese()
{
    // The application keeps a pointer to the translator and does not own it, so it lives in a
    // member until cleanup.
    m_japanese = std::make_unique<QTranslator>();
    QVERIFY(m_japanese->load(QStringLiteral(":/i18n/airdesk-decrypt_source_ja_JP.qm")));
    QVERIFY(QCoreApplication::installTranslator(m_japanese.get()));
}

// Both handlers answer as cancelled dialogs do. The captions of the two calls go into one list, so
// the comparison also fixes their order: files first, then folder.
void TestDecryptorLanguage::fileDialogTitlesWereEnglishInJapanese()
{
    QStringList captions;
    QStringList filters;
    FileDialogs::setOpenFilesHandler([&](const QString& caption, const QString&, const QString& filter) {
        captions << caption;
        filters << filter;
        return QStringList();
    });
    FileDialogs::setFolderHandler([&](const QString& caption, const QString&) {
        captions << caption;
        return QString();
    });
    useJapanese();
    FileDecryptor decryptor;
    decryptor.selectFiles();
    decryptor.selectFolder();
    QCOMPARE(captions, QStringList({ QStringLiteral("ファイルの選択"), QStringLiteral("フォルダの選択") }));
    // The patterns stay as they are: the dialog filters by them.
    QCOMPARE(filters, QStringList{ QStringLiteral("暗号化ファイル (*.JP_ *.DN_ *.MO_)") });
}

// Each row holds a reason in the engine's words, the output path that belongs to it and the
// Japanese expected. The path is a column of its own because worded gets it as its second argument
// and can find it in the reason.
void TestDecryptorLanguage::everyEngineReasonInJapanese_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("japanese");

    const QString out = QStringLiteral("/media/card/out/IMG_0001.JPG");
    // Passes the shared output path even with reasons that name no path, such as "cannot be read";
    // it must do no harm there.
    const auto row = [&](const char* name, const QString& reason, const QString& japanese) {
        QTest::newRow(name) << reason << out << japanese;
    };
    row("unreadable", QStringLiteral("cannot be read"), QStringLiteral("読み込めません"));
    row("too short", QStringLiteral("too short for an encrypted media file (12 bytes)"),
        QStringLiteral("暗号化メディアファイルとしては短すぎます（12 バイト）"));
    row("unsupported suffix", QStringLiteral("unsupported suffix 'txt'"),
        QStringLiteral("拡張子「txt」はサポートされていません"));
    // With no suffix there is nothing between the quotes, and the Japanese brackets stay empty as
    // well.
    row("no suffix", QStringLiteral("unsupported suffix ''"), QStringLiteral("拡張子「」はサポートされていません"));
    row("not for this pair", QStringLiteral("not encrypted for this key pair"),
        QStringLiteral("この鍵ペア用に暗号化されていません"));
    row("not for the named pair", QStringLiteral("not encrypted for key pair 'survey'"),
        QStringLiteral("鍵ペア「survey」用に暗号化されていません"));
    // The name holds quotes of its own, so it reaches from the first quote to the last one: it's a
    // 'key'. Ending it at the next quote would leave just "it".
    row("not for a name with quotes", QStringLiteral("not encrypted for key pair 'it's a 'key''"),
        QStringLiteral("鍵ペア「it's a 'key'」用に暗号化されていません"));
    row("not for any stored pair", QStringLiteral("not encrypted for any stored key pair"),
        QStringLiteral("保存されているどの鍵ペア用にも暗号化されていません"));
    row("slot of this pair", QStringLiteral("its key slot for this key pair cannot be unwrapped or the head cannot be decrypted"),
        QStringLiteral("この鍵ペア用の鍵スロットを開けないか、ファイルの先頭部分を復号できません"));
    row("slot of the named pair", QStringLiteral("its key slot for 'survey' cannot be unwrapped or the head cannot be decrypted"),
        QStringLiteral("鍵ペア「survey」用の鍵スロットを開けないか、ファイルの先頭部分を復号できません"));
    row("cannot write", QStringLiteral("cannot write ") + out, out + QStringLiteral(" に書き込めません"));
    // The system's own words for an error are no form of the engine's: they stay as they are.
    row("cannot write, system's error", QStringLiteral("cannot write %1: No space left on device").arg(out),
        out + QStringLiteral(" に書き込めません：No space left on device"));
    // Two details follow the path. The first, about flushing, is the engine's and gets worded; the
    // part after the last colon comes from the system and is copied.
    row("not flushed", QStringLiteral("cannot write %1: not flushed to the storage device: Input/output error").arg(out),
        out + QStringLiteral(" に書き込めません：記憶装置への書き込みを完了できません：Input/output error"));
    // Here the last part is a reason the engine knows by itself, so it is worded too, unlike the
    // system's text in the row before.
    row("not flushed, unexpected failure",
        QStringLiteral("cannot write %1: not flushed to the storage device: unexpected failure").arg(out),
        out + QStringLiteral(" に書き込めません：記憶装置への書き込みを完了できません：予期しないエラーが発生しました"));
    row("folder not created", QStringLiteral("cannot create folder /media/card/out/DCIM"),
        QStringLiteral("フォルダ /media/card/out/DCIM を作成できません"));
    row("saved before, not flushed",
        QStringLiteral("%1 exists already but is not flushed to the storage device: Input/output error").arg(out),
        out + QStringLiteral(" は既に存在しますが、記憶装置への書き込みを完了できません：Input/output error"));
    // This reason holds two paths. The output is known from the argument, the other input has to
    // be taken out of the reason.
    row("conflict", QStringLiteral("conflict: %1 is also the output of /media/card/a/IMG_0001.JP_").arg(out),
        QStringLiteral("競合：%1 は /media/card/a/IMG_0001.JP_ の出力先でもあります").arg(out));
    // The words "exists already" occur alone, after "not written:" and before "but is not
    // flushed", so a form has to fit the whole reason and not just a part of it.
    row("already saved", out + QStringLiteral(" exists already"), out + QStringLiteral(" は既に存在します"));
    row("kept", QStringLiteral("not written: %1 exists already").arg(out),
        QStringLiteral("書き込みませんでした：%1 は既に存在します").arg(out));
    // The tails that can follow "exists already". In Japanese they stand in full-width brackets
    // after the same sentence, which the loop below builds around them.
    const struct
    {
        const char* name;
        const char* english;
        const char* japanese;
    } differences[] = {
        { "kept, a symbolic link", "as a symbolic link", "シンボリックリンクです" },
        { "kept, another size", "with another size", "サイズが異なります" },
        { "kept, another time", "with another modification time", "更新日時が異なります" },
        { "kept, no mark", "and bears no mark of this file", "このファイルから書き出された印がありません" },
        { "kept, mark unreadable", "and its mark cannot be read", "その印を読み取れません" },
        { "kept, another file's", "and was written from another file", "別のファイルから書き出されたものです" },
    };
    for (const auto& difference : differences) {
        row(difference.name, QStringLiteral("not written: %1 exists already %2").arg(out, QLatin1String(difference.english)),
            QStringLiteral("書き込みませんでした：%1 は既に存在します（%2）").arg(out, QString::fromUtf8(difference.japanese)));
    }
    row("out of memory", QStringLiteral("out of memory"), QStringLiteral("メモリが不足しています"));
    row("unexpected failure", QStringLiteral("unexpected failure"), QStringLiteral("予期しないエラーが発生しました"));
    row("not started", QStringLiteral("not started"), QStringLiteral("開始されませんでした"));
    // A file that was decrypted has an empty reason, and it must stay empty in both languages.
    row("no reason", QString(), QString());
    // Begins with the known form "cannot be read" but goes on, so a match of the beginning alone
    // would lose the last word. What fits no form comes back unchanged.
    row("a reason of no known form", QStringLiteral("cannot be read twice"), QStringLiteral("cannot be read twice"));

    // Paths that hold the words around them, a placeholder or a line break.
    const QString tricky = QStringLiteral("/card/a: b exists already/100%1\n/IMG.JPG");
    // Does not use the row helper, since the output here is the tricky path itself. Splitting at
    // the first colon would cut this path after "/card/a", and filling in placeholders one after
    // the other could replace the %1 that belongs to the path.
    QTest::newRow("path holding the words")
        << QStringLiteral("cannot write %1: Permission denied").arg(tricky) << tricky
        << tricky + QStringLiteral(" に書き込めません：Permission denied");
    QTest::newRow("path holding the words, kept")
        << QStringLiteral("not written: %1 exists already with another size").arg(tricky) << tricky
        << QStringLiteral("書き込みませんでした：%1 は既に存在します（サイズが異なります）").arg(tricky);
}

void TestDecryptorLanguage::everyEngineReasonInJapanese()
{
    QFETCH(QString, reason);
    QFETCH(QString, output);
    QFETCH(QString, japanese);

    // In English the engine's own words.
    QCOMPARE(ReasonWording::worded(reason, output), reason);
    // The call below gets the same arguments as the one above, so the installed translator alone
    // accounts for the difference.
    useJapanese();
    QCOMPARE(ReasonWording::worded(reason, output), japanese);
}

void TestDecryptorLanguage::runReasonsWereEnglishInJapanese()
{
    const QString card = m_dir->filePath(QStringLiteral("card"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(card + QStringLiteral("/a")) && QDir().mkpath(card + QStringLiteral("/b")) && QDir().mkpath(out));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 9, 21);
    // One file per kind of outcome, in the order in which the results are compared below: a
    // foreign key, a suffix that is not supported, an output name already taken, two files with
    // one output name, and a file that is too short.
    const QStringList files = {
        makeMedia(card, QStringLiteral("OTHER.DN_"), plain, TestKeys::key(1)),
        makeMedia(card, QStringLiteral("NOTES.txt"), plain, TestKeys::key(0)),
        makeMedia(card, QStringLiteral("KEPT.JP_"), plain, TestKeys::key(0)),
        makeMedia(card + QStringLiteral("/a"), QStringLiteral("SAME.JP_"), plain, TestKeys::key(0)),
        makeMedia(card + QStringLiteral("/b"), QStringLiteral("SAME.JP_"), plain, TestKeys::key(0)),
        card + QStringLiteral("/SHORT.JP_"),
    };
    // Stands for the five files made by makeMedia, which gives an empty string on failure; the
    // sixth path is written by the next line.
    QVERIFY(!files.contains(QString()));
    // The size comes back in the last reason, as 12 bytes.
    QVERIFY(TestFiles::write(files.last(), QByteArray(12, 'x')));
    // Thirteen bytes, while the decrypted file would have kHeadSize + 9. The run therefore keeps
    // this file and names the size as the difference.
    QVERIFY(TestFiles::write(out + QStringLiteral("/KEPT.JPG"), "another photo"));

    useJapanese();
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    decryptor.setCurrentKeyName(QStringLiteral("survey"));
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(files, QUrl::fromLocalFile(out));
    // The first signal marks the start and the second the end. Without the count, the idle state
    // before the start would pass for the end.
    QVERIFY(QTest::qWaitFor([&] { return busy.count() >= 2 && !decryptor.isDecrypting(); }, 60000));
    QCOMPARE(decryptor.decryptionMessages(),
             QList<ResultCode>({ ResultCode::KeyError, ResultCode::fileFormatError, ResultCode::FileSaveError,
                                 ResultCode::success, ResultCode::FileSaveError, ResultCode::fileFormatError }));
    // In step with the codes above: the decrypted file at index 3 has an empty reason, and the
    // conflict at index 4 names the file at index 3, which took the output name first.
    const QStringList japanese = {
        QStringLiteral("鍵ペア「survey」用に暗号化されていません"),
        QStringLiteral("拡張子「txt」はサポートされていません"),
        QStringLiteral("書き込みませんでした：%1/KEPT.JPG は既に存在します（サイズが異なります）").arg(out),
        QString(),
        QStringLiteral("競合：%1/SAME.JPG は %2 の出力先でもあります").arg(out, files.at(3)),
        QStringLiteral("暗号化メディアファイルとしては短すぎます（12 バイト）"),
    };
    QCOMPARE(decryptor.decryptionReasons(), japanese);

    // Worded when read: back in English, the same results read in the engine's words.
    QCoreApplication::removeTranslator(m_japanese.get());
    QCOMPARE(decryptor.decryptionReasons().at(0), QStringLiteral("not encrypted for key pair 'survey'"));
    QCOMPARE(decryptor.decryptionReasons().at(4),
             QStringLiteral("conflict: %1/SAME.JPG is also the output of %2").arg(out, files.at(3)));
}

QTEST_MAIN(TestDecryptorLanguage)
#include "tst_decryptorlanguage.moc"
