#pragma once

#include <QElapsedTimer>
#include <QString>

namespace Cli {

// A one-line progress bar on standard error, drawn only while standard error is a terminal so
// that logs and pipes never receive control characters.
class ProgressBar
{
public:
    // wanted false keeps it hidden, for instance while log lines share standard error.
    ProgressBar(int total, bool wanted);

    // The size of the whole batch in bytes: the bar then fills by bytes, so that it moves within
    // a long video, and shows the rate and the time left.
    void setTotalBytes(qint64 bytes);
    // Draws the bar for the file about to be reported (reported files before it); bytesDone is
    // what has been read of the batch so far.
    void show(int reported, const QString& name, qint64 bytesDone = 0);
    // Draws it again for the same file, further into it.
    void showBytes(qint64 bytesDone);
    // How many files are written, reported or not: the count the bar shows, since a written
    // file's outcome waits for the flush that covers it.
    void setWritten(int written);
    // Says that what was written is being flushed to the storage device, until the next file.
    void showFlushing();
    // Removes the bar so that a line can be written over it.
    void clear();

    // How far the batch has got in bytes, and after how long; whether it is being flushed.
    struct Bytes
    {
        qint64 done = 0;
        qint64 total = 0;
        double seconds = 0;
        bool flushing = false;
    };
    // The bar's text, at most width terminal columns: "[#####.....]  3/10 IMG_0003.JP_".
    static QString render(int done, int total, const QString& name, int width);
    // Filled by bytes, with rate and time left once they mean something:
    // "[#####.....]  3/10 412 MiB/s 0:12 left VID_0003.MO_"; while flushing
    // "[##########] 10/10 flushing".
    static QString render(int done, int total, const QString& name, int width, const Bytes& bytes);

private:
    void draw();

    int m_total = 0;
    bool m_shown = false;
    int m_drawnColumns = 0;
    int m_reported = 0;
    int m_written = 0;
    bool m_flushing = false;
    QString m_name;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    QElapsedTimer m_clock;
};

} // namespace Cli
