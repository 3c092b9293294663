#include "filedecryptor.h"

#include "lastdirectorysaver.h"
#include "mediafile.h"
#include "platform/filedialogs.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <new>

FileDecryptor::FileDecryptor(QObject* parent)
    : QObject(parent)
    , m_lastDirectory(new LastDirectorySaver(this))
    , m_stop(std::make_shared<std::atomic_bool>(false))
{
}

FileDecryptor::~FileDecryptor()
{
    // A batch still running would post to a deleted object: stop it after its current file.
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
    using Unwrapping = QFuture<std::optional<MediaFile::ContentKey>>;
    self->post([self] { self->setDecrypting(true); });
    const qsizetype count = inputs.size();
    // Computed once: it depends only on the loaded key.
    QByteArray identifier;
    try {
        identifier = MediaFile::keyIdentifier(key.get());
    } catch (...) {
    }
    // The RSA work of the next file runs beside the copy of the current one; it logs nothing,
    // and a file whose early unwrapping failed goes through every step again and reports.
    const auto unwrapAhead = [&](qsizetype index) -> std::optional<Unwrapping> {
        if (procedure || !key || identifier.isEmpty() || index >= count
            || MediaFile::outputExtension(QFileInfo(inputs.at(index)).suffix()).isEmpty()) {
            return std::nullopt;
        }
        return QtConcurrent::run(QThreadPool::globalInstance(), &MediaFile::unwrapContentKey, inputs.at(index),
                                 key.get(), identifier);
    };

    std::optional<Unwrapping> ahead;
    try {
        for (qsizetype i = 0; i < count && !stop->load(); ++i) {
            const QString& input = inputs.at(i);
            std::optional<Unwrapping> current = std::move(ahead);
            ahead.reset();
            QString name;
            ResultCode code = ResultCode::FileSaveError;
            // Whatever goes wrong in one file is that file's failure; the run goes on and ends.
            try {
                name = MediaFile::displayName(input);
                const std::optional<QString> outputPath = MediaFile::outputPathFor(input, saveFolder);
                if (!outputPath) {
                    code = ResultCode::fileFormatError;
                } else {
                    const float progress = float(i) / float(count);
                    self->post([self, progress] { self->setProgressValue(progress); });
                    ahead = unwrapAhead(i + 1);
                    std::optional<MediaFile::ContentKey> unwrapped;
                    if (current)
                        unwrapped = current->result();
                    code = procedure ? procedure(input, *outputPath, key.get(), identifier)
                                     : MediaFile::decryptFileTo(input, *outputPath, key.get(), identifier,
                                                                unwrapped ? &*unwrapped : nullptr);
                }
            } catch (const std::bad_alloc&) {
                qCritical() << "Out of memory while decrypting" << input << ": " << __FILE__ << __LINE__;
            } catch (...) {
                qCritical() << "Unexpected failure while decrypting" << input << ": " << __FILE__ << __LINE__;
            }
            if (current)
                current->waitForFinished();
            self->post([self, name, code] { self->record(name, code); });
        }
    } catch (...) {
        qCritical() << "Decryption run stopped early: " << __FILE__ << __LINE__;
    }
    // The key must outlive every unwrapping still running.
    if (ahead)
        ahead->waitForFinished();

    self->post([self] {
        self->finishProgress();
        self->setDecrypting(false);
    });
}
