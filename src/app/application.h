#pragma once

#include <QApplication>
#include <QLocale>
#include <QMap>
#include <QTranslator>

class QQmlApplicationEngine;
class QQuickWindow;
class Toolbox;

class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    Toolbox* toolbox() const { return m_toolbox; }
    QTranslator& jsonTranslator() { return m_jsonTranslator; }

    bool loadUserInterface();
    void applyLanguage();
    QString currentLocaleName();
    QQuickWindow* mainRootWindow();
    void shutdown();

public slots:
    QLocale getCurrentLanguage() const { return m_locale; }

private:
    QMap<quint16, QLocale> m_uiLanguageLocales;
    QMap<qint32, QLocale> m_languageSettingLocales;
    QQmlApplicationEngine* m_qmlEngine = nullptr;
    Toolbox* m_toolbox = nullptr;
    QQuickWindow* m_mainRootWindow = nullptr;
    QTranslator m_sourceTranslator;
    QTranslator m_jsonTranslator;
    QTranslator m_qtTranslator;
    QLocale m_locale;
};

Application* theApp();
