#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

namespace Platform {
class MountWatch;
}

// Offers the cards mounted while the decrypt view is open: a new volume whose DCIM folder holds
// encrypted media. Volumes already there when watching began are never offered; an offer goes
// when its volume is unmounted or the offer is taken. It only offers: choosing the folder and
// decrypting stay the user's steps. The volumes are listed and searched on a pool thread, as a
// card may hold thousands of files and a network mount may be slow to answer.
class CardWatcher : public QObject
{
    Q_OBJECT
    // Watching while true; becoming true again forgets the offers and takes the volumes then
    // mounted as the ones already there.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The cards offered, in the order they came: maps of "name" (the volume's), "folder" (its
    // DCIM folder, for findMedia to search as a chosen folder) and "count" (the encrypted files
    // found in it).
    Q_PROPERTY(QVariantList offers READ offers NOTIFY offersChanged)

public:
    explicit CardWatcher(QObject* parent = nullptr);
    ~CardWatcher() override;

    bool active() const;
    void setActive(bool active);
    QVariantList offers() const;
    // Whether the first look since watching began is done: a volume mounted before that counts
    // as there before.
    bool hasLooked() const;

    // The user took the offer of this folder: it is not offered again while its volume stays.
    Q_INVOKABLE void take(const QString& folder);

    struct Offer
    {
        QString rootPath;
        QString name;
        QString folder;
        int count = 0;
    };
    // What one look at the mounted volumes found: every root mounted, and the offers of the
    // ones not among the known roots.
    struct Scan
    {
        QSet<QString> roots;
        QList<Offer> offers;
    };
    // Lists the volumes and searches the DCIM folder of each whose root is not in known; with
    // offerNew false only lists them. Runs on any thread.
    static Scan scan(const QSet<QString>& known, bool offerNew);

signals:
    void activeChanged();
    void offersChanged();
    // After each look at the mounted volumes, for a caller that waits for one.
    void scanned();

private:
    void startScan();
    void apply(const Scan& scan);

    bool m_active = false;
    Platform::MountWatch* m_watch = nullptr;
    // The roots seen at the latest look; empty until the first look since watching began.
    QSet<QString> m_known;
    bool m_haveBaseline = false;
    QList<Offer> m_offers;
    bool m_scanning = false;
    // A change came while a look was under way: look again after it.
    bool m_rescan = false;
    // Counts the times watching began, so that a look begun before is dropped.
    int m_session = 0;
};
