#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <memory>

class DesktopNotifier;

// Announces the end of a long run to a user who left the window meanwhile: a run that took
// kLongRunMs or more and ends while the window is not the active one is told through the
// desktop (DesktopNotifier), with the texts of the end message. A shorter run, or one the user
// watched to its end, is told by the end message alone.
class RunAnnouncer : public QObject
{
    Q_OBJECT
    // The window whose user is told; without one nothing is announced.
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    // Long enough that the user may have turned to something else; a card of a few photos
    // takes less.
    static constexpr int kLongRunMs = 5000;

    explicit RunAnnouncer(QObject* parent = nullptr);
    ~RunAnnouncer() override;

    QWindow* window() const;
    void setWindow(QWindow* window);

    // A run begins now.
    Q_INVOKABLE void runStarted();
    // The run ended with this end message: announced when it was long and the window is not
    // active. Whether it was announced.
    Q_INVOKABLE bool runEnded(const QString& summary, const QString& body);

signals:
    void windowChanged();

private:
    QPointer<QWindow> m_window;
    QElapsedTimer m_run;
    std::unique_ptr<DesktopNotifier> m_notifier;
};
