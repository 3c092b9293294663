#pragma once

#include "frame/tool.h"

#include "frame/options.h"

#include <QVariantList>

class FactMetaData;
class LanguageRule;
class QQmlApplicationEngine;

class CorePlugin : public Tool
{
    Q_OBJECT
    Q_PROPERTY(QVariantList settingsPages READ settingsPages NOTIFY settingsPagesChanged)
    Q_PROPERTY(int defaultSettings READ defaultSettings CONSTANT)
    Q_PROPERTY(Options* options READ options CONSTANT)

public:
    // The engine learns its start-up locale from languageRule.
    CorePlugin(Application* app, QObject* parent, LanguageRule* languageRule);
    ~CorePlugin() override;

    virtual QVariantList& settingsPages();
    virtual int defaultSettings();
    virtual Options* options();
    // Returns whether the setting is shown.
    virtual bool prepareSettingMetaData(const QString& settingsGroup, FactMetaData& metaData);
    virtual QQmlApplicationEngine* createQmlEngine(QObject* parent);

signals:
    void settingsPagesChanged();

private:
    struct Private;
    Private* d = nullptr;
};
