#pragma once

#include "media/mediaformat.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <openssl/types.h>

#include <atomic>
#include <functional>
#include <memory>

class KeyManager;
class LastDirectorySaver;
namespace Platform {
class FileAlias;
}

// The object behind the Decrypt window: holds the loaded private key, lets the user choose
// encrypted media and decrypts a batch on a pool thread, publishing progress and results. It
// replaces no file: a later file of a batch with an earlier one's output name fails as a
// conflict, an output an earlier run saved is left and reported as alreadySaved, and any other
// file in its place is kept and its input fails.
class FileDecryptor : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("keymanager.h")
    Q_PROPERTY(QString currentKeyName READ currentKeyName WRITE setCurrentKeyName NOTIFY currentKeyNameChanged)
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isDecrypting READ isDecrypting NOTIFY isDecryptingChanged)
    Q_PROPERTY(bool hasDecryptionError READ hasDecryptionError NOTIFY hasDecryptionErrorChanged)
    Q_PROPERTY(QStringList decryptionFiles READ decryptionFiles NOTIFY decryptionErrorListChanged)
    Q_PROPERTY(QList<FileDecryptor::ResultCode> decryptionMessages READ decryptionMessages NOTIFY decryptionErrorListChanged)
    // Why each file of the last batch was not decrypted, in the interface's language
    // (ReasonWording); empty for a success, where its output is for alreadySaved. Same order as
    // decryptionFiles.
    Q_PROPERTY(QStringList decryptionReasons READ decryptionReasons NOTIFY decryptionErrorListChanged)
    // Where each file of the last batch was decrypted to: its output for a success, empty for
    // every other outcome. Same order as decryptionFiles.
    Q_PROPERTY(QStringList decryptionOutputs READ decryptionOutputs NOTIFY decryptionErrorListChanged)
    // The key manager whose stored pairs keyChoiceFor reads: the program's one store, which
    // reading leaves as it is. Without one no pair opens any file.
    Q_PROPERTY(KeyManager* storedPairs READ storedPairs WRITE setStoredPairs NOTIFY storedPairsChanged)
    // What decryptPrivateKey returns for a stored key text that is damaged.
    Q_PROPERTY(unsigned long keyDamagedInStore READ keyDamagedInStore CONSTANT)
    // Fraction of the batch's files done with (written, failed or settled without writing),
    // whether their outcome is reported yet or not: progress follows the outcomes in list order,
    // which wait for a slow first file and for the flush to the storage device. 0 again with
    // resetProgress.
    Q_PROPERTY(float writtenProgress READ writtenProgress NOTIFY writtenProgressChanged)
    // True from requestKeyChoice until its answer, keyChoiceReady, or until forgetKeyChoice.
    Q_PROPERTY(bool keyChoicePending READ keyChoicePending NOTIFY keyChoicePendingChanged)
    // The run report the latest run wrote into its save folder; empty before a run, and when it
    // could not be written (runReportFailed, the outputs are there all the same).
    Q_PROPERTY(QString runReport READ runReport NOTIFY runReportChanged)
    Q_PROPERTY(bool runReportFailed READ runReportFailed NOTIFY runReportChanged)

public:
    enum class ResultCode {
        success = 0,
        fileFormatError = 1,
        KeyError = 2,
        FileSaveError = 3,
        // Left out because the batch was cancelled before the file was started.
        notStarted = 4,
        // Not decrypted again: its decrypted copy was in the save folder before the run.
        alreadySaved = 5,
    };
    Q_ENUM(ResultCode)

    // How many files of a batch ended each way, as the end message counts them: failed holds
    // every outcome but success, notStarted and alreadySaved.
    struct ResultCounts
    {
        int decrypted = 0;
        int failed = 0;
        int notStarted = 0;
        int alreadySaved = 0;
    };
    static ResultCounts countResults(const QList<ResultCode>& codes);

    // Reads one file's key slots: for an input, the indices into identifiers of the keys its
    // slots name (Media::keysInSlots).
    using SlotReader = std::function<QList<int>(const QString&, const QList<QByteArray>&)>;

    // The per-file step of a batch: input path, output path, key, key identifier.
    using FileProcedure
        = std::function<Media::ResultCode(const QString&, const QString&, EVP_PKEY*, const QByteArray&)>;

    explicit FileDecryptor(QObject* parent = nullptr);
    ~FileDecryptor() override;

    QString currentKeyName() const;
    void setCurrentKeyName(const QString& name);
    float progress() const;
    float writtenProgress() const;
    bool isDecrypting() const;
    bool keyChoicePending() const;
    bool hasDecryptionError() const;
    QStringList decryptionFiles() const;
    QList<ResultCode> decryptionMessages() const;
    QStringList decryptionReasons() const;
    QStringList decryptionOutputs() const;
    KeyManager* storedPairs() const;
    static constexpr unsigned long kKeyDamagedInStore = 2;
    unsigned long keyDamagedInStore() const { return kKeyDamagedInStore; }
    void setStoredPairs(KeyManager* keys);

    // Replaces the per-file step; an empty procedure restores the media decryption.
    void setFileProcedure(FileProcedure procedure);
    // Replaces the reading of key slots; an empty reader restores the media library's.
    void setSlotReader(SlotReader reader);

    Q_INVOKABLE void decrypt(const QList<QUrl>& fileList, const QUrl& saveFolder);
    // What QML calls with the chosen paths: its list of strings cannot become a list of URLs, and
    // a path kept as text needs no URL parse that would turn "IMG%41" into "IMGA". Entries may
    // also be "file:" URLs.
    Q_INVOKABLE void decrypt(const QStringList& fileList, const QUrl& saveFolder);
    // 1 when the key opened; keyDamagedInStore when the text is no encrypted key at all, which
    // no password opens (OpenSSL's codes are never that small); else OpenSSL's code, 0 when it
    // gave none. The bytes made of password are wiped before it returns.
    Q_INVOKABLE unsigned long decryptPrivateKey(const QString& encryptedKeyData, const QString& password);
    // Frees the loaded key, so that a pair deleted from the store cannot decrypt again; a batch
    // already running keeps the key it started with.
    Q_INVOKABLE void unloadKey();
    Q_INVOKABLE void resetProgress();
    Q_INVOKABLE QStringList selectFiles();
    Q_INVOKABLE QString getFileName(const QUrl& fileName);
    Q_INVOKABLE QString getFileName(const QString& fileName);
    // Which of the stored pairs keyNames (the key combo box's model) opens most of the chosen
    // files, read from the files' key slots; no password is needed. A map of "index" (into
    // keyNames; -1 when none opens any file), "name" (empty then), "opens" and "cannotOpen" (how
    // many of the files that pair opens and does not), and "opensPerKey" (for each name of
    // keyNames, how many files it opens). Files are paths or "file:" URLs, as for decrypt.
    // Reads on the calling thread, however slow the card: the window asks with requestKeyChoice.
    Q_INVOKABLE QVariantMap keyChoiceFor(const QStringList& files, const QStringList& keyNames) const;
    // keyChoiceFor read on a pool thread, so that a slow card never stops the window: returns
    // the request's number at once, and keyChoiceReady brings the answer. A newer request (or
    // forgetKeyChoice) supersedes it: a superseded request is answered never, and stops
    // reading after the file under way.
    Q_INVOKABLE int requestKeyChoice(const QStringList& files, const QStringList& keyNames);
    // Supersedes the pending request, for when there is nothing left to ask about.
    Q_INVOKABLE void forgetKeyChoice();
    // The files to decrypt for what the user dropped or chose: files stay as given, folders are
    // searched recursively for media, as the command line searches them. Paths or "file:" URLs;
    // an empty list when nothing was found. A file found below a folder is decrypted into the
    // same folders below the save folder, as the command line writes it.
    Q_INVOKABLE QStringList findMedia(const QStringList& pathsOrUrls);
    // The folder dialog, opened in the remembered folder; the chosen folder, which is remembered
    // (findMedia then finds what is in it). Empty when the user cancelled.
    Q_INVOKABLE QString selectFolder();
    // Stops the running batch after the files in progress; the files not started are recorded
    // as notStarted.
    Q_INVOKABLE void cancel();
    // Opens the folder dialog ("Select folder"'s) with title in startFolder, or in the Documents
    // folder when that is empty or gone, and returns at once; saveFolderChosen tells what the
    // user chose.
    Q_INVOKABLE void chooseSaveFolder(const QString& title, const QUrl& startFolder);
    // Shows the folder in the desktop's file manager; false when the desktop refused.
    Q_INVOKABLE bool openFolder(const QUrl& folder);
    // A folder's path as the system writes it, for the user to read or copy.
    Q_INVOKABLE QString displayPath(const QUrl& folder) const;
    // How the files of the last batch ended (countResults): a map of "decrypted", "failed",
    // "notStarted" and "alreadySaved". Read, like the results, once progress has reached 1. A
    // map held in a QVariant, which the QML linter lets a view read by its keys.
    Q_INVOKABLE QVariant resultCounts() const;
    // The folder above the folder of a "file:" URL, as URL text in the form QML gives a URL as
    // text; empty for a root ("file:///", a drive "file:///C:", a server "file://host") and for
    // what is no "file:" URL. A drive letter is a root on every system, so that the window
    // behaves alike wherever its URLs come from.
    Q_INVOKABLE QString folderAbove(const QString& folder) const;

    QString runReport() const { return m_runReport; }
    bool runReportFailed() const { return m_runReportFailed; }
    // Reads every output the latest run's report names again and compares its size and SHA-256,
    // away from this thread; savedFilesChecked answers.
    Q_INVOKABLE void checkSavedFiles();

signals:
    void currentKeyNameChanged();
    void progressChanged();
    void isDecryptingChanged();
    void hasDecryptionErrorChanged();
    void decryptionListChanged();
    void decryptionErrorListChanged();
    void storedPairsChanged();
    void writtenProgressChanged();
    // The answer of chooseSaveFolder: the chosen folder, an empty URL when the user cancelled.
    void saveFolderChosen(const QUrl& folder);
    // The answer to the latest requestKeyChoice: its number and keyChoiceFor's map.
    void keyChoiceReady(int request, const QVariantMap& choice);
    void keyChoicePendingChanged();
    void runReportChanged();
    // How many outputs were checked, how many of them are missing or different, and the file
    // names of those; checked is -1 when the report could not be read.
    void savedFilesChecked(int checked, int bad, const QStringList& names);

private:
    struct Result
    {
        QString displayName;
        ResultCode code;
        // In the engine's words, which name outputPath; worded when read, in the language then.
        QString reason;
        QString outputPath;
    };
    using SharedKey = std::shared_ptr<EVP_PKEY>;
    using StopFlag = std::shared_ptr<std::atomic_bool>;
    // What a folder search knew of a file beyond its path.
    struct FoundFile
    {
        // Reads a file whose name Qt cannot open; null for every other file.
        std::shared_ptr<const Platform::FileAlias> alias;
        // The folders between the searched folder and the file, mirrored below the save folder
        // so that two folders' files of one name both keep their photo; empty for a file given
        // as it is.
        QString subfolder;
    };
    using FoundFiles = QHash<QString, FoundFile>;
    struct Batch
    {
        QFuture<void> future;
        // Ends the files under way too: for when nobody is left to receive their outcome.
        StopFlag stop;
        StopFlag cancel;
    };

    // One field of every result, in processing order.
    template <typename T>
    QList<T> resultField(T Result::*field) const;

    static void runBatch(FileDecryptor* self, QStringList inputs, QString saveFolder, SharedKey key, QString keyName,
                         FileProcedure procedure, StopFlag stop, StopFlag cancel, FoundFiles found);
    // The batch runs on a pool thread; every change of state is queued to this object's thread.
    void post(std::function<void()> update);
    void setDecrypting(bool decrypting);
    void setProgressValue(float progress);
    void setWrittenProgress(float progress);
    void record(const Result& result);
    void finishProgress();
    void startBatch(const QStringList& inputs, const QUrl& saveFolder);
    static QString pathFromText(const QString& text);
    // The path that reads the file: a found file whose name is not valid UTF-8 is read through
    // its alias.
    QString openPathOf(const QString& path) const;
    // What keyChoiceFor reads with: the stored pairs' identifiers and the paths that open files.
    QList<QByteArray> identifiersOf(const QStringList& keyNames) const;
    QStringList openPathsOf(const QStringList& files) const;
    SlotReader slotReader() const;
    static QVariantMap keyChoiceMap(const QList<QList<int>>& keysInSlots, const QStringList& keyNames);
    void setKeyChoicePending(bool pending);
    void setRunReport(const QString& path, bool failed);

    // Shared with a running batch, so that a new load never frees a key still in use.
    SharedKey m_key;
    QString m_currentKeyName;
    float m_progress = 0.0f;
    float m_writtenProgress = 0.0f;
    QList<Result> m_results;
    bool m_isDecrypting = false;
    bool m_hasDecryptionError = false;
    LastDirectorySaver* m_lastDirectory = nullptr;
    FileProcedure m_procedure;
    QPointer<KeyManager> m_storedPairs;
    QList<Batch> m_batches;
    // The latest batch's; each batch has its own, so a cancelled one never stops the next.
    StopFlag m_cancel;
    // The files of the latest search that were found below a folder or need an alias.
    FoundFiles m_found;
    SlotReader m_slotReader;
    // The number of the latest key-choice request, shared with its readers so that a
    // superseded one stops; 0 once the decryptor is gone, which stops every reader.
    struct LatestKeyChoice
    {
        std::shared_ptr<std::atomic_int> number = std::make_shared<std::atomic_int>(0);
        ~LatestKeyChoice() { number->store(0); }
    };
    LatestKeyChoice m_latestKeyChoice;
    int m_keyChoiceRequests = 0;
    bool m_keyChoicePending = false;
    QString m_runReport;
    bool m_runReportFailed = false;
};

Q_DECLARE_METATYPE(QList<FileDecryptor::ResultCode>)
