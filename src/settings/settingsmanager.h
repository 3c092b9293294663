#pragma once

#include "frame/tool.h"

class AppSettings;

// Creates the application settings and hands them to QML.
class SettingsManager : public Tool
{
    Q_OBJECT
    Q_PROPERTY(QObject* appSettings READ appSettings CONSTANT)

public:
    SettingsManager(Application* app, QObject* parent);

    void attachToolbox(Toolbox* toolbox) override;

    QObject* appSettings() const;
    AppSettings* applicationSettings() const { return m_appSettings; }

private:
    AppSettings* m_appSettings = nullptr;
};
