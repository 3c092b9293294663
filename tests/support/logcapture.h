#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Records every message that goes through Qt's message handler while it lives,
// so tests can check exact log texts. Thread-safe: pool threads log too.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    // With passThrough the messages also reach the previous handler.
    explicit LogCapture(bool passThrough = false);
    ~LogCapture();

    QList<Entry> entries() const;
    QStringList texts() const;
    QStringList texts(QtMsgType type) const;
    // Whether some message of this type contains the fragment.
    bool contains(const QString& fragment, QtMsgType type) const;
    bool contains(const QString& fragment) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    bool m_passThrough = false;
    QtMessageHandler m_previous = nullptr;
};
