#pragma once

#include "factsystem/fact.h"
#include "settings/settingsgroup.h"

#include <functional>

// The application settings: the interface language and the font size, at the top level of
// the default settings store.
class AppSettings : public SettingsGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* appFontPointSize READ appFontPointSize CONSTANT)
    Q_PROPERTY(Fact* language READ language CONSTANT)

public:
    explicit AppSettings(QObject* parent = nullptr);

    // Each fact is made at its first use and kept.
    Fact* appFontPointSize();
    Fact* language();

    Q_INVOKABLE void appShutdown();
    // Reads the store itself, not the fact.
    Q_INVOKABLE int getLanguageID() const;
    // The same read without an instance, for the application's locale rule; 0 when the value
    // is absent or not a number.
    static int storedLanguageId();
    Q_INVOKABLE QString getDocumentPath() const;

    // What a change of the "language" fact sets off, after the new value is in the store: the
    // application installs its language rule at start and removes it at the end.
    static void setLanguageHandler(std::function<void()> handler);

signals:
    void languageChanged(QString localeString);

private slots:
    void _languageChanged();

private:
    Fact* m_appFontPointSizeFact = nullptr;
    Fact* m_languageFact = nullptr;
};
