#pragma once

#include "media/runreport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Media {

// Checks a save folder against the run reports written into it (RunReport): whether every output
// they name is still there with its size and SHA-256, and which inputs of a card no report shows
// saved. Both programs ask it before a card is formatted.
class ReportCheck
{
public:
    // What was found of one output, or of one input of a card.
    struct Finding
    {
        enum class Kind {
            Missing,       // the output is gone
            SizeDiffers,   // the output has another size
            ContentDiffers, // the output has another SHA-256
            Unreadable,    // the output cannot be read
            NotInReport,   // a card's input that no report names
            NotSaved,      // a card's input that the reports show failed or not started
            Changed,       // a card's input whose size or time differ from the report's
        };
        Kind kind;
        QString path; // as Media::printable writes it
        QString detail;
    };

    struct Answer
    {
        int outputs = 0;    // outputs checked
        int sizeOnly = 0;   // of them, checked by size only (skipped as written before)
        int cardFiles = 0;  // inputs found on the cards
        QList<Finding> findings;
        bool good() const { return findings.isEmpty(); }
    };

    // Reads a report; false with error set when it is not one this program can read.
    bool addReport(const QString& path, QString* error);

    // Re-reads every output the reports name as decrypted or skipped, and with cards, looks for
    // each encrypted input under them (as decrypt searches) in the reports.
    Answer check(const QStringList& cards = QStringList()) const;

    // Why the finding is one: "missing", "different content (SHA-256 ...)", ...
    static QString describe(const Finding& finding);

private:
    void checkOutput(const RunReport::Entry& entry, Answer* answer) const;
    void checkCards(const QStringList& cards, Answer* answer) const;

    QList<RunReport::Entry> m_entries;
};

} // namespace Media
