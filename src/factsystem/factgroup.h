#pragma once

#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

class Fact;
class FactMetaData;

// A named collection of facts and child groups, looked up by name from QML. With an update
// rate the facts hold back their value signals and a timer delivers them in batches.
class FactGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList factNames READ factNames CONSTANT)
    Q_PROPERTY(QStringList factGroupNames READ factGroupNames CONSTANT)

public:
    FactGroup(int updateRateMsecs, const QString& metaDataFile, QObject* parent = nullptr);
    FactGroup(int updateRateMsecs, QObject* parent = nullptr);

    Q_INVOKABLE Fact* getFact(const QString& name);
    Q_INVOKABLE FactGroup* getFactGroup(const QString& name);
    Q_INVOKABLE void setLiveUpdates(bool liveUpdates);

    QStringList factNames() const { return m_factNames; }
    QStringList factGroupNames() const { return m_nameToFactGroupMap.keys(); }

    void addFact(Fact* fact, const QString& name);
    void addFactGroup(FactGroup* factGroup, const QString& name);
    void loadMetaDataFromArray(const QJsonArray& array);

    int updateRateMsecs() const { return m_updateRateMsecs; }
    const QTimer& updateTimer() const { return m_updateTimer; }

protected slots:
    virtual void _updateAllValues();

private:
    void setupTimer();

    int m_updateRateMsecs = 0;
    QTimer m_updateTimer;
    QMap<QString, Fact*> m_nameToFactMap;
    QMap<QString, FactGroup*> m_nameToFactGroupMap;
    QMap<QString, FactMetaData*> m_nameToFactMetaDataMap;
    QStringList m_factNames;
};
