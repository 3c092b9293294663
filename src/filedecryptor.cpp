#include "filedecryptor.h"

#include "lastdirectorysaver.h"
#include "frame/desktopservices.h"
#include "frame/filedialogs.h"
#include "crypto/pemkeys.h"
#include "keymanager.h"
#include "keys/keymaterial.h"
#include "media/decryptionbatch.h"
#include "media/keychoice.h"
#include "media/mediafinder.h"
#include "media/mediakeys.h"
#include "media/outputplan.h"
#include "media/reportcheck.h"
#include "media/runreport.h"
#include "platform/filesearch.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "reasonwording.h"

#include <QDebug>
#include <QDir>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

// The views read the media library's outcomes through this enumeration.
static_assert(int(FileDecryptor::ResultCode::success) == int(Media::ResultCode::success)
              && int(FileDecryptor::ResultCode::fileFormatError) == int(Media::ResultCode::fileFormatError)
              && int(FileDecryptor::ResultCode::KeyError) == int(Media::ResultCode::KeyError)
              && int(FileDecryptor::ResultCode::FileSaveError) == int(Media::ResultCode::FileSaveError));

FileDecryptor::FileDecryptor(QObject* parent)
    : QObject(parent)
    , m_lastDirectory(new LastDirectorySaver(this))
    , m_cancel(std::make_shared<std::atomic_bool>(false))
{
}

FileDecryptor::~FileDecryptor()
{
    // A batch still running would post to a deleted object: stop it within its current file.
    for (Batch& batch : m_batches)
        batch.stop->store(true);
    for (Batch& batch : m_batches)
        batch.future.waitForFinished();
}

QString FileDecryptor::currentKeyName() const
{
    return m_currentKeyName;
}

void FileDecryptor::setCurrentKeyName(const QString& name)
{
    // Always announced: the window uses the signal to tell which key it regards as loaded.
    m_currentKeyName = name;
    emit currentKeyNameChanged();
}

float FileDecryptor::progress() const
{
    return m_progress;
}

float FileDecryptor::writtenProgress() const
{
    return m_writtenProgress;
}

bool FileDecryptor::isDecrypting() const
{
    return m_isDecrypting;
}

bool FileDecryptor::hasDecryptionError() const
{
    return m_hasDecryptionError;
}

template <typename T>
QList<T> FileDecryptor::resultField(T Result::*field) const
{
    QList<T> values;
    values.reserve(m_results.size());
    for (const Result& result : m_results)
        values << result.*field;
    return values;
}

QStringList FileDecryptor::decryptionFiles() const
{
    return resultField(&Result::displayName);
}

QList<FileDecryptor::ResultCode> FileDecryptor::decryptionMessages() const
{
    return resultField(&Result::code);
}

QStringList FileDecryptor::decryptionReasons() const
{
    QStringList reasons;
    reasons.reserve(m_results.size());
    for (const Result& result : m_results)
        reasons << ReasonWording::worded(result.reason, result.outputPath);
    return reasons;
}

QStringList FileDecryptor::decryptionOutputs() const
{
    QStringList outputs;
    outputs.reserve(m_results.size());
    for (const Result& result : m_results)
        outputs << (result.code == ResultCode::success ? result.outputPath : QString());
    return outputs;
}

KeyManager* FileDecryptor::storedPairs() const
{
    return m_storedPairs;
}

void FileDecryptor::setStoredPairs(KeyManager* keys)
{
    if (m_storedPairs == keys)
        return;
    m_storedPairs = keys;
    emit storedPairsChanged();
}

void FileDecryptor::setFileProcedure(FileProcedure procedure)
{
    m_procedure = std::move(procedure);
}

void FileDecryptor::decrypt(const QList<QUrl>& fileList, const QUrl& saveFolder)
{
    QStringList inputs;
    inputs.reserve(fileList.size());
    for (const QUrl& url : fileList)
        inputs << Media::localPath(url);
    startBatch(inputs, saveFolder);
}

void FileDecryptor::decrypt(const QStringList& fileList, const QUrl& saveFolder)
{
    QStringList inputs;
    inputs.reserve(fileList.size());
    for (const QString& text : fileList)
        inputs << pathFromText(text);
    startBatch(inputs, saveFolder);
}

void FileDecryptor::startBatch(const QStringList& inputs, const QUrl& saveFolder)
{
    m_results.clear();
    m_hasDecryptionError = false;
    setWrittenProgress(0.0f);

    const FileProcedure procedure = m_procedure;
    FoundFiles found;
    for (const QString& input : inputs) {
        const auto known = m_found.constFind(input);
        if (known != m_found.constEnd())
            found.insert(input, *known);
    }

    m_batches.erase(std::remove_if(m_batches.begin(), m_batches.end(),
                                   [](const Batch& batch) { return batch.future.isFinished(); }),
                    m_batches.end());
    const StopFlag stop = std::make_shared<std::atomic_bool>(false);
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_batches << Batch{ QtConcurrent::run(QThreadPool::globalInstance(), &FileDecryptor::runBatch, this, inputs,
                                          Media::localPath(saveFolder), m_key, m_currentKeyName, procedure,
                                          stop, m_cancel, found),
                        stop, m_cancel };
}

void FileDecryptor::cancel()
{
    m_cancel->store(true);
}

QString FileDecryptor::pathFromText(const QString& text)
{
    // Chosen paths are absolute, so only a URL starts with "file:".
    if (text.startsWith(QLatin1String("file:")))
        return Media::localPath(QUrl(text));
    return text;
}

QString FileDecryptor::openPathOf(const QString& path) const
{
    const auto alias = m_found.value(path).alias;
    return alias ? alias->path() : path;
}

unsigned long FileDecryptor::decryptPrivateKey(const QString& encryptedKeyData, const QString& password)
{
    m_key.reset();
    const QByteArray keyText = encryptedKeyData.toUtf8();
    // Damaged key material is the store's fault: no password would open it, so none is tried.
    if (!Keys::protectionOf(keyText).readable) {
        qDebug() << "Can't decrypt private key: " << __FILE__ << __LINE__;
        return kKeyDamagedInStore;
    }
    unsigned long errorCode = 0;
    QByteArray passwordBytes = password.toUtf8();
    Crypto::PrivateKey key = Crypto::readEncryptedPrivateKey(keyText, passwordBytes, &errorCode);
    // Before anything else: a core file or a later heap read must not find the password.
    Platform::wipe(&passwordBytes);
    if (!key) {
        qDebug() << "Can't decrypt private key: " << __FILE__ << __LINE__;
        // 1 means success to the window; an empty error queue must not look like one.
        return errorCode == 1 ? 0 : errorCode;
    }
    m_key = SharedKey(key.release(), Crypto::Free());
    return 1;
}

void FileDecryptor::unloadKey()
{
    m_key.reset();
}

void FileDecryptor::resetProgress()
{
    m_progress = 0.0f;
    emit progressChanged();
    setWrittenProgress(0.0f);
}

QStringList FileDecryptor::selectFiles()
{
    // Files chosen one by one are written by name alone, whatever an earlier search found.
    m_found.clear();
    const QString startFolder = m_lastDirectory->loadLastDirectory();
    const QStringList files = FileDialogs::getOpenFileNames(tr("Select Files"), startFolder,
                                                            tr("Encrypted file (*.JP_ *.DN_ *.MO_)"));
    if (!files.isEmpty())
        m_lastDirectory->saveLastDirectory(QFileInfo(files.first()).absolutePath());
    return files;
}

QString FileDecryptor::getFileName(const QUrl& fileName)
{
    return Media::displayName(Media::localPath(fileName));
}

QString FileDecryptor::getFileName(const QString& fileName)
{
    return Media::displayName(pathFromText(fileName));
}

QList<QByteArray> FileDecryptor::identifiersOf(const QStringList& keyNames) const
{
    // The names are the key manager's list; its store already holds what they stand for, so
    // nothing is read from the disk again (and nothing written, as a new store would on damage).
    QList<QByteArray> identifiers;
    for (const QString& name : keyNames)
        identifiers << Media::keyIdentifier((m_storedPairs ? m_storedPairs->getPublicKey(name) : QString()).toUtf8());
    return identifiers;
}

QStringList FileDecryptor::openPathsOf(const QStringList& files) const
{
    QStringList inputs;
    for (const QString& file : files)
        inputs << openPathOf(pathFromText(file));
    return inputs;
}

FileDecryptor::SlotReader FileDecryptor::slotReader() const
{
    if (m_slotReader)
        return m_slotReader;
    return [](const QString& input, const QList<QByteArray>& identifiers) {
        return Media::keysInSlots({ input }, identifiers).value(0);
    };
}

void FileDecryptor::setSlotReader(SlotReader reader)
{
    m_slotReader = std::move(reader);
}

QVariantMap FileDecryptor::keyChoiceMap(const QList<QList<int>>& keysInSlots, const QStringList& keyNames)
{
    const Media::KeyChoice choice = Media::chooseKey(keysInSlots, int(keyNames.size()));
    QVariantList opensPerKey;
    for (const int opens : choice.opensPerKey)
        opensPerKey << opens;
    return {
        { QStringLiteral("index"), choice.key },
        { QStringLiteral("name"), choice.key >= 0 ? keyNames.at(choice.key) : QString() },
        { QStringLiteral("opens"), choice.opens },
        { QStringLiteral("cannotOpen"), choice.cannotOpen },
        { QStringLiteral("opensPerKey"), opensPerKey },
    };
}

QVariantMap FileDecryptor::keyChoiceFor(const QStringList& files, const QStringList& keyNames) const
{
    const QList<QByteArray> identifiers = identifiersOf(keyNames);
    const SlotReader read = slotReader();
    QList<QList<int>> keysInSlots;
    for (const QString& input : openPathsOf(files))
        keysInSlots << read(input, identifiers);
    return keyChoiceMap(keysInSlots, keyNames);
}

bool FileDecryptor::keyChoicePending() const
{
    return m_keyChoicePending;
}

void FileDecryptor::setKeyChoicePending(bool pending)
{
    if (m_keyChoicePending == pending)
        return;
    m_keyChoicePending = pending;
    emit keyChoicePendingChanged();
}

int FileDecryptor::requestKeyChoice(const QStringList& files, const QStringList& keyNames)
{
    // What the store and the folder search know is read here, where they live; only the files
    // are read on the pool thread.
    const int request = ++m_keyChoiceRequests;
    const std::shared_ptr<std::atomic_int> latest = m_latestKeyChoice.number;
    latest->store(request);
    const QList<QByteArray> identifiers = identifiersOf(keyNames);
    const QStringList inputs = openPathsOf(files);
    const SlotReader read = slotReader();
    setKeyChoicePending(true);

    auto* watcher = new QFutureWatcher<QList<QList<int>>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request, keyNames] {
        watcher->deleteLater();
        // An answer for files or keys no longer shown would name the wrong pair.
        if (request != m_latestKeyChoice.number->load())
            return;
        const QVariantMap choice = keyChoiceMap(watcher->result(), keyNames);
        setKeyChoicePending(false);
        emit keyChoiceReady(request, choice);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [read, inputs, identifiers, latest, request] {
        QList<QList<int>> keysInSlots;
        keysInSlots.reserve(inputs.size());
        for (const QString& input : inputs) {
            // Superseded: the rest of a large choice on a slow card is not read for nothing.
            if (latest->load() != request)
                break;
            keysInSlots << read(input, identifiers);
        }
        return keysInSlots;
    }));
    return request;
}

void FileDecryptor::forgetKeyChoice()
{
    m_latestKeyChoice.number->store(++m_keyChoiceRequests);
    setKeyChoicePending(false);
}

QStringList FileDecryptor::findMedia(const QStringList& pathsOrUrls)
{
    QStringList paths;
    for (const QString& text : pathsOrUrls)
        paths << pathFromText(text);
    const Media::MediaFinder::Result found = Media::MediaFinder::search(paths);
    for (const Media::MediaFinder::Problem& problem : found.problems)
        qWarning() << "Not searched:" << problem.path << problem.reason;
    m_found.clear();
    QStringList files;
    files.reserve(found.files.size());
    for (const Media::MediaFinder::Found& file : found.files) {
        files << file.path;
        const QString subfolder = file.relativePath.isEmpty() ? QString() : QFileInfo(file.relativePath).path();
        if (file.alias || !subfolder.isEmpty())
            m_found.insert(file.path, { file.alias, subfolder });
    }
    return files;
}

QString FileDecryptor::selectFolder()
{
    const QString folder = FileDialogs::getExistingDirectory(tr("Select Folder"),
                                                             m_lastDirectory->loadLastDirectory());
    if (!folder.isEmpty())
        m_lastDirectory->saveLastDirectory(QFileInfo(folder).absoluteFilePath());
    return folder;
}

void FileDecryptor::chooseSaveFolder(const QString& title, const QUrl& startFolder)
{
    QString start = Media::localPath(startFolder);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = Platform::documentsPath();
    const QPointer<FileDecryptor> self(this);
    FileDialogs::chooseExistingDirectory(title, start, [self](const QString& folder) {
        if (self)
            emit self->saveFolderChosen(folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder));
    });
}

bool FileDecryptor::openFolder(const QUrl& folder)
{
    return DesktopServices::openUrl(QUrl::fromLocalFile(Media::localPath(folder)));
}

QString FileDecryptor::displayPath(const QUrl& folder) const
{
    return QDir::toNativeSeparators(Media::localPath(folder));
}

FileDecryptor::ResultCounts FileDecryptor::countResults(const QList<ResultCode>& codes)
{
    ResultCounts counts;
    for (const ResultCode code : codes) {
        switch (code) {
        case ResultCode::success:
            ++counts.decrypted;
            break;
        case ResultCode::notStarted:
            ++counts.notStarted;
            break;
        case ResultCode::alreadySaved:
            ++counts.alreadySaved;
            break;
        default:
            ++counts.failed;
        }
    }
    return counts;
}

QVariant FileDecryptor::resultCounts() const
{
    const ResultCounts counts = countResults(decryptionMessages());
    return QVariantMap{
        { QStringLiteral("decrypted"), counts.decrypted },
        { QStringLiteral("failed"), counts.failed },
        { QStringLiteral("notStarted"), counts.notStarted },
        { QStringLiteral("alreadySaved"), counts.alreadySaved },
    };
}

QString FileDecryptor::folderAbove(const QString& folder) const
{
    const QUrl url(folder);
    if (!url.isLocalFile())
        return QString();
    // The path as the URL's text shows it: an encoded "/" inside a name stays part of the name.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(cut + 1);
    const bool drive = name.size() == 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()
                       && name.at(0).unicode() < 128;
    if (cut < 0 || name.isEmpty() || drive)
        return QString();
    QString above = path.left(cut);
    // The root of the system or of a drive keeps its slash; a server's name stands alone.
    if ((above.isEmpty() && url.host().isEmpty()) || above.endsWith(QLatin1Char(':')))
        above += QLatin1Char('/');
    QUrl result(url);
    result.setPath(above);
    result.setQuery(QString());
    result.setFragment(QString());
    return result.toString();
}

void FileDecryptor::post(std::function<void()> update)
{
    QMetaObject::invokeMethod(this, std::move(update), Qt::QueuedConnection);
}

void FileDecryptor::setDecrypting(bool decrypting)
{
    m_isDecrypting = decrypting;
    emit isDecryptingChanged();
}

void FileDecryptor::setProgressValue(float progress)
{
    m_progress = progress;
    emit progressChanged();
}

void FileDecryptor::setWrittenProgress(float progress)
{
    if (m_writtenProgress == progress)
        return;
    m_writtenProgress = progress;
    emit writtenProgressChanged();
}

void FileDecryptor::record(const Result& result)
{
    m_results.append(result);
    emit decryptionListChanged();
    if (result.code != ResultCode::success && result.code != ResultCode::alreadySaved) {
        m_hasDecryptionError = true;
        emit hasDecryptionErrorChanged();
    }
}

void FileDecryptor::setRunReport(const QString& path, bool failed)
{
    if (m_runReport == path && m_runReportFailed == failed)
        return;
    m_runReport = path;
    m_runReportFailed = failed;
    emit runReportChanged();
}

void FileDecryptor::checkSavedFiles()
{
    const QString report = m_runReport;
    auto* watcher = new QFutureWatcher<std::optional<Media::ReportCheck::Answer>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const std::optional<Media::ReportCheck::Answer> answer = watcher->future().result();
        QStringList names;
        for (const Media::ReportCheck::Finding& finding : answer ? answer->findings : QList<Media::ReportCheck::Finding>())
            names.append(QFileInfo(finding.path).fileName());
        emit savedFilesChecked(answer ? answer->outputs : -1, int(names.size()), names);
    });
    // Only the report's path goes along: the check outlives nothing of this object's.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [report]() -> std::optional<Media::ReportCheck::Answer> {
        Media::ReportCheck check;
        QString error;
        if (report.isEmpty() || !check.addReport(report, &error)) {
            qWarning() << "run report cannot be read:" << error;
            return std::nullopt;
        }
        return check.check();
    }));
}

void FileDecryptor::finishProgress()
{
    if (m_progress != 1.0f)
        setProgressValue(1.0f);
}

namespace {

// The run's report into the save folder, as the command line writes it; its path, empty when it
// could not be written. That costs no photo: the outputs are there, the log says why.
QString writeRunReport(const Media::RunReport& report, const QString& saveFolder)
{
    QString path;
    QString error;
    if (report.writeInto(saveFolder, &path, &error))
        return path;
    qCritical() << "run report not written:" << error;
    return QString();
}

} // namespace

void FileDecryptor::runBatch(FileDecryptor* self, QStringList inputs, QString saveFolder, SharedKey key,
                             QString keyName, FileProcedure procedure, StopFlag stop, StopFlag cancel,
                             FoundFiles found)
{
    self->post([self] { self->setDecrypting(true); });
    const qsizetype count = inputs.size();
    try {
        Media::DecryptionBatch batch(key.get(), keyName, saveFolder);
        batch.setJobs(Media::DecryptionBatch::defaultJobs());
        batch.setHashOutputs(true);
        const QByteArray identifier = Media::keyIdentifier(key.get());
        Media::RunReport report(QStringLiteral("Vaultrix"));
        report.setSaveFolder(saveFolder);
        if (key)
            report.setKeys({ { keyName, identifier } });
        batch.setStopFlag(stop);
        batch.setCancelFlag(cancel);
        // The command line's rules: no photo is lost to another of the same output name, whether
        // of this run or already in the save folder, and one saved before is not written again.
        Media::OutputRules rules;
        rules.sameOutput = Media::OutputRules::SameOutput::LaterIsConflict;
        rules.existingOutput = Media::OutputRules::ExistingOutput::Skip;
        batch.setOutputRules(rules);
        if (procedure) {
            batch.setProcedure([procedure](const QString& input, const QString& output, const Media::DecryptionKey& key) {
                return Media::FileResult{ procedure(input, output, key.key, key.identifier),
                                              output, QString() };
            });
        }
        // A file found under a name Qt cannot open is read through its alias and written under
        // a name that can be written; one found below a folder goes to the same folders below
        // the save folder. Every other input is read and named as it is.
        QList<Media::DecryptionBatch::Job> jobs;
        jobs.reserve(count);
        bool mirrored = false;
        for (const QString& input : std::as_const(inputs)) {
            const FoundFile file = found.value(input);
            mirrored = mirrored || !file.subfolder.isEmpty();
            jobs.append(Media::DecryptionBatch::jobFor(input, file.alias ? file.alias->path() : input, saveFolder,
                                                           file.subfolder));
        }
        batch.setCreateFolders(mirrored);
        Media::DecryptionBatch::Callbacks callbacks;
        // Progress counts the files finished before this one, in list order, whatever runs beside it.
        callbacks.next = [self, count](int index, bool hasOutput) {
            if (!hasOutput)
                return;
            const float progress = float(index) / float(count);
            self->post([self, progress] { self->setProgressValue(progress); });
        };
        callbacks.written = [self, count](int done) {
            const float written = float(done) / float(count);
            self->post([self, written] { self->setWrittenProgress(written); });
        };
        callbacks.finished = [self, &inputs, &jobs, &report, &identifier](int index, const Media::FileResult& result,
                                                                          bool started) {
            report.add(inputs.at(index), jobs.at(index).input, result, started, identifier);
            const ResultCode code = !started         ? ResultCode::notStarted
                                    : result.skipped ? ResultCode::alreadySaved
                                                     : ResultCode(result.code);
            const Result recorded{ Media::displayName(inputs.at(index)), code,
                                   code == ResultCode::success ? QString() : result.reason, result.outputPath };
            self->post([self, recorded] { self->record(recorded); });
        };
        report.start();
        batch.run(jobs, callbacks);
        report.finish();
        const QString written = writeRunReport(report, saveFolder);
        self->post([self, written] { self->setRunReport(written, written.isEmpty()); });
    } catch (...) {
        qCritical() << "Decryption run stopped early: " << __FILE__ << __LINE__;
    }
    self->post([self] {
        self->finishProgress();
        self->setDecrypting(false);
    });
}
