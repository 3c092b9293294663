#pragma once

#include "media/mediafile.h"
#include "platform/filecopy.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace Media {

// What a run of either program did, file by file, kept beside its outputs as
// vaultrix-report-<date>-<time>.json with a plain-text summary of the same name ending in .txt,
// so that before a card is formatted every photo can be shown to be saved, then and later
// (ReportCheck). The fields are described in docs/report.md; kVersion changes with them.
class RunReport
{
public:
    static constexpr int kVersion = 1;

    enum class Outcome { Decrypted, Skipped, Conflict, Failed, NotStarted };

    struct Key
    {
        QString name;
        QByteArray identifier;
    };

    // One input. Paths are kept as Media::printable writes them.
    struct Entry
    {
        QString input;
        qint64 inputSize = -1;
        QDateTime inputModified; // invalid when the input could not be looked at
        Outcome outcome = Outcome::Failed;
        ResultCode code = ResultCode::fileFormatError;
        QString reason;
        QString output;          // empty for an input without an output name
        qint64 outputSize = -1;  // -1: nothing known of it
        QByteArray sha256;       // of the bytes written; empty when this run wrote nothing
        QByteArray key;          // identifier of the key pair it was decrypted with; empty if none
    };

    struct Counts
    {
        int decrypted = 0;
        int skipped = 0;
        int failed = 0; // conflicts included
        int conflicts = 0;
        int notStarted = 0;
        int total() const { return decrypted + skipped + failed + notStarted; }
    };

    // program: the program's name as its users know it ("vaultrix-cli").
    explicit RunReport(const QString& program);

    // The run starts now; its report's name comes from this time.
    void start();
    void setKeys(const QList<Key>& keys);
    void setSaveFolder(const QString& folder);
    // The input the user knows as path, read through readPath, with its outcome; key is the
    // identifier of the pair it was to be decrypted with (empty: none). The input is looked at
    // (size and time, never its content) here.
    void add(const QString& path, const QString& readPath, const FileResult& result, bool started,
             const QByteArray& key = QByteArray());
    // The run ends now.
    void finish();

    const QList<Entry>& entries() const { return m_entries; }
    Counts counts() const;

    QJsonObject toJson() const;
    static QJsonObject toJson(const Entry& entry);
    static QString outcomeName(Outcome outcome);
    // The summary for a person: counts first, then the files that failed and were not started.
    QString summaryText() const;

    // vaultrix-report-<date>-<time>.json, of the start time.
    QString fileName() const;
    // Writes the report to jsonPath and its summary beside it (the name ending in .txt instead),
    // each complete or not at all, never over an existing file. False with error set.
    bool write(const QString& jsonPath, QString* error) const;
    // Writes it under fileName() into folder (with "-2", "-3"... should that name be taken);
    // the path written to in path.
    bool writeInto(const QString& folder, QString* path, QString* error) const;
    // The path of the summary that goes with a report at jsonPath.
    static QString summaryPath(const QString& jsonPath);

private:
    // write, telling a name taken (by another run that started in the same second) from a failure.
    Platform::Placed place(const QString& jsonPath, QString* error) const;

    QString m_program;
    QDateTime m_started;
    QDateTime m_ended;
    QList<Key> m_keys;
    QString m_saveFolder;
    QList<Entry> m_entries;
};

} // namespace Media
