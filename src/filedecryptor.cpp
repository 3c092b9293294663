#include "filedecryptor.h"

#include "lastdirectorysaver.h"
#include "frame/filedialogs.h"
#include "keys/keystore.h"
#include "media/decryptionbatch.h"
#include "media/keychoice.h"
#include "media/mediakeys.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// The views read the media library's outcomes through this enumeration.
static_assert(int(FileDecryptor::ResultCode::success) == int(MediaFile::ResultCode::success)
              && int(FileDecryptor::ResultCode::fileFormatError) == int(MediaFile::ResultCode::fileFormatError)
              && int(FileDecryptor::ResultCode::KeyError) == int(MediaFile::ResultCode::KeyError)
              && int(FileDecryptor::ResultCode::FileSaveError) == int(MediaFile::ResultCode::FileSaveError));

FileDecryptor::FileDecryptor(QObject* parent)
    : QObject(parent)
    , m_lastDirectory(new LastDirectorySaver(this))
    , m_stop(std::make_shared<std::atomic_bool>(false))
{
}

FileDecryptor::~FileDecryptor()
{
    // A batch still running would post to a deleted object: stop it within its current file.
    m_stop->store(true);
    for (QFuture<void>& batch : m_batches)
        batch.waitForFinished();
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

bool FileDecryptor::isDecrypting() const
{
    return m_isDecrypting;
}

bool FileDecryptor::hasDecryptionError() const
{
    return m_hasDecryptionError;
}

QStringList FileDecryptor::decryptionFiles() const
{
    QStringList names;
    names.reserve(m_results.size());
    for (const Result& result : m_results)
        names << result.displayName;
    return names;
}

QList<FileDecryptor::ResultCode> FileDecryptor::decryptionMessages() const
{
    QList<ResultCode> codes;
    codes.reserve(m_results.size());
    for (const Result& result : m_results)
        codes << result.code;
    return codes;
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
        inputs << MediaFile::localPath(url);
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

    const FileProcedure procedure = m_procedure;

    m_batches.erase(std::remove_if(m_batches.begin(), m_batches.end(),
                                   [](const QFuture<void>& batch) { return batch.isFinished(); }),
                    m_batches.end());
    m_batches << QtConcurrent::run(QThreadPool::globalInstance(), &FileDecryptor::runBatch, this, inputs,
                                   MediaFile::localPath(saveFolder), m_key, procedure, m_stop);
}

QString FileDecryptor::pathFromText(const QString& text)
{
    // Chosen paths are absolute, so only a URL starts with "file:".
    if (text.startsWith(QLatin1String("file:")))
        return MediaFile::localPath(QUrl(text));
    return text;
}

unsigned long FileDecryptor::decryptPrivateKey(const QString& encryptedKeyData, const QString& password)
{
    m_key.reset();
    const QByteArray keyText = encryptedKeyData.toUtf8();
    unsigned long errorCode = 0;
    MediaFile::PrivateKey key = MediaFile::readEncryptedPrivateKey(keyText, password.toUtf8(), &errorCode);
    if (!key) {
        qDebug() << "Can't decrypt private key: " << __FILE__ << __LINE__;
        // 1 means success to the window; an empty error queue must not look like one.
        return errorCode == 1 ? 0 : errorCode;
    }
    m_key = SharedKey(key.release(), MediaFile::KeyDeleter());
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
}

QStringList FileDecryptor::selectFiles()
{
    const QString startFolder = m_lastDirectory->loadLastDirectory();
    const QStringList files = FileDialogs::getOpenFileNames(QStringLiteral("Select Files"), startFolder,
                                                            QStringLiteral("Encrypted file (*.JP_ *.DN_ *.MO_)"));
    if (!files.isEmpty())
        m_lastDirectory->saveLastDirectory(QFileInfo(files.first()).absolutePath());
    return files;
}

QString FileDecryptor::getFileName(const QUrl& fileName)
{
    return MediaFile::displayName(MediaFile::localPath(fileName));
}

QString FileDecryptor::getFileName(const QString& fileName)
{
    return MediaFile::displayName(pathFromText(fileName));
}

QVariantMap FileDecryptor::keyChoiceFor(const QStringList& files, const QStringList& keyNames) const
{
    const KeyStore store;
    QList<QByteArray> identifiers;
    for (const QString& name : keyNames)
        identifiers << MediaFile::keyIdentifier(store.publicKey(name).toUtf8());
    QStringList inputs;
    for (const QString& file : files)
        inputs << pathFromText(file);
    const MediaFile::KeyChoice choice = MediaFile::chooseKey(MediaFile::keysInSlots(inputs, identifiers),
                                                             int(keyNames.size()));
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

void FileDecryptor::record(const QString& displayName, ResultCode code)
{
    m_results.append({ displayName, code });
    emit decryptionListChanged();
    if (code != ResultCode::success) {
        m_hasDecryptionError = true;
        emit hasDecryptionErrorChanged();
    }
}

void FileDecryptor::finishProgress()
{
    if (m_progress != 1.0f)
        setProgressValue(1.0f);
}

void FileDecryptor::runBatch(FileDecryptor* self, QStringList inputs, QString saveFolder, SharedKey key,
                             FileProcedure procedure, std::shared_ptr<std::atomic_bool> stop)
{
    self->post([self] { self->setDecrypting(true); });
    const qsizetype count = inputs.size();
    try {
        MediaFile::DecryptionBatch batch(key.get(), QString(), saveFolder);
        batch.setJobs(MediaFile::DecryptionBatch::defaultJobs());
        batch.setStopFlag(stop);
        if (procedure) {
            batch.setProcedure([procedure](const QString& input, const QString& output, const MediaFile::DecryptionKey& key) {
                return MediaFile::FileResult{ procedure(input, output, key.key, key.identifier),
                                              output, QString() };
            });
        }
        MediaFile::DecryptionBatch::Callbacks callbacks;
        // Progress counts the files finished before this one, in list order, whatever runs beside it.
        callbacks.next = [self, count](int index, bool hasOutput) {
            if (!hasOutput)
                return;
            const float progress = float(index) / float(count);
            self->post([self, progress] { self->setProgressValue(progress); });
        };
        callbacks.finished = [self, &inputs](int index, const MediaFile::FileResult& result, bool started) {
            if (!started)
                return;
            const QString name = MediaFile::displayName(inputs.at(index));
            const ResultCode code = ResultCode(result.code);
            self->post([self, name, code] { self->record(name, code); });
        };
        batch.run(inputs, callbacks);
    } catch (...) {
        qCritical() << "Decryption run stopped early: " << __FILE__ << __LINE__;
    }
    self->post([self] {
        self->finishProgress();
        self->setDecrypting(false);
    });
}
