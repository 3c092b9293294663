/*
 * Looks up facts and child groups by name and decides when the facts announce their changes. With
 * a positive rate, added facts hold back their value signals and a repeating timer releases the
 * pending ones; with a rate of 0 they signal at once and no timer runs. Metadata have to be loaded
 * before addFact, which matches them to the fact by name as it is added. The maps hold plain
 * pointers, and this code deletes neither facts nor groups.
 */
#include "factsystem/factgroup.h"

#include "factsystem/fact.h"
#include "factsystem/factmetadata.h"

#include <QDebug>
#include <QQmlEngine>

FactGroup::FactGroup(int updateRateMsecs, const QString& metaDataFile, QObject* parent)
    : QObject(parent)
    , m_updateRateMsecs(updateRateMsecs)
{
    setupTimer();
    m_nameToFactMetaDataMap = FactMetaData::metaDataMapFromFile(metaDataFile, this);
}

FactGroup::FactGroup(int updateRateMsecs, QObject* parent)
    : QObject(parent)
    , m_updateRateMsecs(updateRateMsecs)
{
    setupTimer();
}

void FactGroup::setupTimer()
{
    if (m_updateRateMsecs <= 0)
        return;
    connect(&m_updateTimer, &QTimer::timeout, this, &FactGroup::_updateAllValues);
    m_updateTimer.setSingleShot(false);
    m_updateTimer.setInterval(m_updateRateMsecs);
    m_updateTimer.start();
}

void FactGroup::loadMetaDataFromArray(const QJsonArray& array)
{
    // The previous metadata stay children of the group: facts added earlier may point to them.
    m_nameToFactMetaDataMap = FactMetaData::metaDataMapFromArray(array, {}, this);
}

void FactGroup::addFact(Fact* fact, const QString& name)
{
    if (m_nameToFactMap.contains(name)) {
        qWarning().noquote() << "Duplicate Fact" << name;
        return;
    }
    fact->setSendValueChangedSignals(m_updateRateMsecs == 0);
    // A fact whose name has no entry keeps the metadata it came with; the false leaves its raw
    // value as it is.
    if (FactMetaData* metaData = m_nameToFactMetaDataMap.value(name))
        fact->setMetaData(metaData, false);
    m_nameToFactMap.insert(name, fact);
    m_factNames.append(name);
}

void FactGroup::addFactGroup(FactGroup* factGroup, const QString& name)
{
    if (m_nameToFactGroupMap.contains(name)) {
        qWarning().noquote() << "Duplicate FactGroup" << name;
        return;
    }
    m_nameToFactGroupMap.insert(name, factGroup);
}

Fact* FactGroup::getFact(const QString& name)
{
    if (name.contains(QLatin1Char('.'))) {
        const QStringList parts = name.split(QLatin1Char('.'));
        // For "a.b" the group "a" is asked for "b"; with exactly two parts the second holds no
        // dot, so the recursion ends there.
        if (parts.count() != 2) {
            qWarning() << "Only single level of hierarchy supported";
            return nullptr;
        }
        FactGroup* group = getFactGroup(parts[0]);
        if (!group) {
            qWarning().noquote() << "Unknown FactGroup" << parts[0];
            return nullptr;
        }
        return group->getFact(parts[1]);
    }

    Fact* fact = m_nameToFactMap.value(name);
    if (!fact) {
        qWarning().noquote() << "Unknown Fact" << name;
        return nullptr;
    }
    // Handed to QML, a fact without a parent would otherwise be open to the JavaScript garbage
    // collector.
    QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
    return fact;
}

FactGroup* FactGroup::getFactGroup(const QString& name)
{
    FactGroup* group = m_nameToFactGroupMap.value(name);
    if (!group) {
        qWarning().noquote() << "Unknown FactGroup" << name;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(group, QQmlEngine::CppOwnership);
    return group;
}

void FactGroup::setLiveUpdates(bool liveUpdates)
{
    // An interval of 0 means setupTimer started nothing, so there is no timer to stop or restart.
    if (m_updateTimer.interval() == 0)
        return;
    if (liveUpdates)
        m_updateTimer.stop();
    else
        m_updateTimer.start();
    for (Fact* fact : qAsConst(m_nameToFactMap))
        fact->setSendValueChangedSignals(liveUpdates);
}

void FactGroup::_updateAllValues()
{
    // Covers this group's own facts only; a child group has its own timer.
    for (Fact* fact : qAsConst(m_nameToFactMap))
        fact->sendDeferredValueChangedSignal();
}
