/*
 * Finds newly mounted cards by comparing the mounted root paths with those of the previous look.
 * Activation and mount changes lead to startScan(), which runs scan() on a pool thread with a copy
 * of the known roots; apply() then takes the result into the members back on this object's thread.
 * The first look after activation only records roots, and a session number separates the looks of
 * one activation from those of another.
 */
#include "cardwatcher.h"

#include "media/mediafinder.h"
#include "platform/mounts.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
// Where cameras keep what they record, whatever else the card holds.
const QString kMediaFolder = QStringLiteral("DCIM");
} // namespace

CardWatcher::CardWatcher(QObject* parent)
    : QObject(parent)
{
}

CardWatcher::~CardWatcher() = default;

bool CardWatcher::active() const
{
    return m_active;
}

void CardWatcher::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Raised on stopping too: a scan still running from before then fails the session check in
    // startScan() and cannot touch the state reset here.
    ++m_session;
    m_known.clear();
    m_haveBaseline = false;
    m_rescan = false;
    if (!m_offers.isEmpty()) {
        m_offers.clear();
        emit offersChanged();
    }
    m_scanning = false;
    delete m_watch;
    m_watch = nullptr;
    if (active) {
        m_watch = new Platform::MountWatch(this);
        connect(m_watch, &Platform::MountWatch::changed, this, &CardWatcher::startScan);
        // The volumes there now are the baseline, never offered.
        startScan();
    }
    emit activeChanged();
}

bool CardWatcher::hasLooked() const
{
    return m_haveBaseline;
}

QVariantList CardWatcher::offers() const
{
    QVariantList list;
    for (const Offer& offer : m_offers)
        list.append(QVariantMap{ { QStringLiteral("name"), offer.name },
                                 { QStringLiteral("folder"), offer.folder },
                                 { QStringLiteral("count"), offer.count } });
    return list;
}

void CardWatcher::take(const QString& folder)
{
    const auto taken = std::remove_if(m_offers.begin(), m_offers.end(),
                                      [&folder](const Offer& offer) { return offer.folder == folder; });
    if (taken == m_offers.end())
        return;
    m_offers.erase(taken, m_offers.end());
    emit offersChanged();
}

CardWatcher::Scan CardWatcher::scan(const QSet<QString>& known, bool offerNew)
{
    Scan result;
    for (const Platform::MountedVolume& volume : Platform::mountedVolumes()) {
        // Recorded before the tests below, so a volume without media becomes known as well and is
        // not searched again until a look finds it gone.
        result.roots.insert(volume.rootPath);
        if (!offerNew || known.contains(volume.rootPath))
            continue;
        const QString folder = QDir(volume.rootPath).filePath(kMediaFolder);
        if (!QFileInfo(folder).isDir())
            continue;
        // The search "Select folder" makes, so the count is what choosing the card finds.
        const qsizetype count = Media::MediaFinder::search({ folder }).files.size();
        if (count > 0)
            result.offers.append({ volume.rootPath, volume.name, folder, int(count) });
    }
    return result;
}

void CardWatcher::startScan()
{
    if (m_scanning) {
        // Changes are not queued: three during one scan lead to a single further scan.
        m_rescan = true;
        return;
    }
    m_scanning = true;
    const int session = m_session;
    auto* watcher = new QFutureWatcher<Scan>(this);
    connect(watcher, &QFutureWatcher<Scan>::finished, this, [this, watcher, session] {
        watcher->deleteLater();
        if (session != m_session)
            return;
        m_scanning = false;
        apply(watcher->result());
        if (m_rescan && m_active) {
            m_rescan = false;
            startScan();
        }
    });
    watcher->setFuture(QtConcurrent::run(&CardWatcher::scan, m_known, m_haveBaseline));
}

void CardWatcher::apply(const Scan& scan)
{
    // Replaced, not merged, so a card seen to be gone counts as new when mounted again. With A and
    // B known and a scan finding A and C, B's offer goes, C's is added if it holds media, and A
    // and C are then the known roots.
    m_known = scan.roots;
    m_haveBaseline = true;
    const auto gone = std::remove_if(m_offers.begin(), m_offers.end(),
                                     [&scan](const Offer& offer) { return !scan.roots.contains(offer.rootPath); });
    // Worked out before the erase, which invalidates the iterator.
    const bool changed = gone != m_offers.end() || !scan.offers.isEmpty();
    m_offers.erase(gone, m_offers.end());
    m_offers.append(scan.offers);
    if (changed)
        emit offersChanged();
    emit scanned();
}
