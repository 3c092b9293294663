#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class FactMetaData;
class SettingsFact;

// A named set of settings facts whose metadata come from ":/json/<name>.SettingsGroup.json".
class SettingsGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)

public:
    SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent = nullptr);

    virtual bool visible() const { return m_visible; }
    virtual void setVisible(bool visible);

    QString name() const { return m_name; }
    QString settingsGroup() const { return m_settingsGroup; }
    const QMap<QString, FactMetaData*>& metaDataMap() const { return m_nameToMetaDataMap; }

    // Ends the program with status -1 when the group's file has no metadata for factName.
    SettingsFact* createSettingsFact(const QString& factName, bool encrypted = false);

signals:
    void visibleChanged();

protected:
    static QString metaDataFileName(const QString& name);

    bool m_visible = true;
    QString m_name;
    QString m_settingsGroup;
    QMap<QString, FactMetaData*> m_nameToMetaDataMap;
};
