#pragma once

#include "frame/languagerule.h"

#include <QApplication>
#include <QLocale>
#include <QMap>
#include <QTranslator>

class QQmlApplicationEngine;
class QQuickWindow;
class Toolbox;

// The one application object: identity, locale and translators, the tool box and the QML engine.
class Application : public QApplication, public LanguageRule
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    Toolbox* toolbox() const { return m_toolbox; }
    // Null until loadUserInterface() has created it and again after shutdown().
    QQmlApplicationEngine* qmlEngine() const { return m_qmlEngine; }
    QTranslator& jsonTranslator() { return m_jsonTranslator; }

    // True when the interface is up and the settings store is healthy.
    bool loadUserInterface();
    // Chooses the locale and reinstalls the translators; re-run on every language change.
    void applyLanguage() override;
    // The locale rule without logging; "en_US" or "ja_JP".
    QString currentLocaleName() override;
    QQuickWindow* mainRootWindow();
    void shutdown();

public slots:
    QLocale getCurrentLanguage() const;

private:
    QLocale systemLocale() const;
    QLocale localeForLanguageId(int languageId, const QLocale& systemCandidate) const;

    QMap<quint16, QLocale> m_uiLanguageLocales;
    QMap<qint32, QLocale> m_languageSettingLocales;
    QQmlApplicationEngine* m_qmlEngine;
    Toolbox* m_toolbox;
    QQuickWindow* m_mainRootWindow;
    QTranslator m_sourceTranslator;
    QTranslator m_jsonTranslator;
    QTranslator m_qtTranslator;
    QLocale m_locale;
};

Application* theApp();
