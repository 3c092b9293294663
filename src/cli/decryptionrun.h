#pragma once

#include "filedecryptor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <openssl/types.h>

#include <functional>
#include <optional>

// Runs the per-file decryption over a list of inputs, several files at once, and hands each
// outcome back on the calling thread in list order. Inputs that share an output path are
// decrypted one after the other in list order, so the later one still replaces the earlier.
class DecryptionRun
{
public:
    using ResultCode = FileDecryptor::ResultCode;

    struct Outcome
    {
        ResultCode code = ResultCode::fileFormatError;
        QString outputPath; // empty for an unsupported suffix
        QString detail;     // why, in a few words
    };

    DecryptionRun(EVP_PKEY* key, const QString& keyName, const QString& saveFolder);

    // next(i) is called when file i is the next to be reported, finished(i, outcome) once it is.
    void run(const QStringList& inputs, int jobs, const std::function<void(int)>& next,
             const std::function<void(int, const Outcome&)>& finished) const;

    // Indices of the inputs grouped by output path, each group in list order, groups ordered by
    // their first input; inputs without an output path are left out.
    static QList<QList<int>> chains(const QList<std::optional<QString>>& outputPaths);

    // One worker per processor core, at most four: the RSA unwrapping is what runs in parallel,
    // and more readers would only contend for the card or disk.
    static int defaultJobs();

private:
    Outcome decryptOne(const QString& input, const QString& outputPath) const;

    EVP_PKEY* m_key;
    QString m_keyName;
    QString m_saveFolder;
    QByteArray m_identifier;
};
