#include "settings/appsettings.h"

#include "platform/platform.h"
#include "settings/settingsfact.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlEngine>
#include <QSettings>

namespace {
std::function<void()> s_languageHandler;
} // namespace

AppSettings::AppSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("App"), QString(), parent)
{
    qmlRegisterUncreatableType<AppSettings>(
        "FileDecryptor.SettingsManager", 1, 0, "AppSettings", QStringLiteral("Reference only"));
    // The fact wrote the new value to the store in its own slot, connected first; only then is
    // the language applied, since the locale rule reads the store.
    connect(language(), &Fact::rawValueChanged, this, &AppSettings::_languageChanged);
}

Fact* AppSettings::appFontPointSize()
{
    if (!m_appFontPointSizeFact)
        m_appFontPointSizeFact = createSettingsFact(QStringLiteral("appFontPointSize"), false);
    return m_appFontPointSizeFact;
}

Fact* AppSettings::language()
{
    if (!m_languageFact)
        m_languageFact = createSettingsFact(QStringLiteral("language"), false);
    return m_languageFact;
}

void AppSettings::appShutdown()
{
    qDebug() << "AppSettings::appShutdown()";
    QCoreApplication::quit();
}

int AppSettings::getLanguageID() const
{
    return storedLanguageId();
}

int AppSettings::storedLanguageId()
{
    return QSettings().value(QStringLiteral("language"), 0).toInt();
}

QString AppSettings::getDocumentPath() const
{
    return Platform::documentsPath();
}

void AppSettings::setLanguageHandler(std::function<void()> handler)
{
    s_languageHandler = std::move(handler);
}

void AppSettings::_languageChanged()
{
    if (s_languageHandler)
        s_languageHandler();
}
