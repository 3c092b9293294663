#include "app/application.h"

#include "app/qmlregistrations.h"
#include "factsystem/jsonhelper.h"
#include "frame/coreplugin.h"
#include "frame/toolbox.h"
#include "platform/platform.h"
#include "settings/appsettings.h"

#include <QAccessibleObject>
#include <QDebug>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaEnum>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>

namespace {
Application* s_app = nullptr;

const QLocale kEnglish(QLocale::English, QLocale::AnyScript, QLocale::AnyTerritory);
const QLocale kJapanese(QLocale::Japanese, QLocale::AnyScript, QLocale::AnyTerritory);

// Screen readers announce the program by the name of the accessibility root, which Qt takes
// from the application name; that name places the settings store, so the root is given the
// display name instead.
class ApplicationAccessible : public QAccessibleApplication
{
public:
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QGuiApplication::applicationDisplayName();
        return QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* applicationAccessible(const QString&, QObject* object)
{
    return object && object == QCoreApplication::instance() ? new ApplicationAccessible : nullptr;
}

// A platform that nobody looks at: a message box there would wait for a click that never comes.
bool displayAvailable()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
} // namespace

Application* theApp()
{
    return s_app;
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_uiLanguageLocales { { 1033, kEnglish }, { 1041, kJapanese } }
    , m_languageSettingLocales { { 4, kEnglish }, { 11, kJapanese } }
    , m_qmlEngine(nullptr)
    , m_toolbox(nullptr)
    , m_mainRootWindow(nullptr)
{
    s_app = this;
    // Not the product name: these fix where the default settings store lives.
    setApplicationName(QStringLiteral("APP_NAME"));
    setOrganizationName(QStringLiteral("ORG_NAME"));
    setOrganizationDomain(QStringLiteral("ORG_DOMAIN"));
    setApplicationVersion(QStringLiteral("VERSION"));
    // What desktops, window lists and screen readers show; the name of the desktop entry and
    // of the installed icon.
    setApplicationDisplayName(QStringLiteral("Vaultrix"));
    setDesktopFileName(QStringLiteral("org.vaultrix.Vaultrix"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/org.vaultrix.Vaultrix.svg")));
    QAccessible::installFactory(applicationAccessible);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // The fact system and the settings below never reach up to this object: they are handed
    // what they need of it before the tool box creates the first of them.
    JsonHelper::setTranslator(&m_jsonTranslator);
    AppSettings::setLanguageHandler([this] { applyLanguage(); });
    m_toolbox = new Toolbox(this, this);
    // Only once the pointer is stored: theApp()->toolbox() is never a half-made tool box.
    m_toolbox->initializeTools();
}

Application::~Application()
{
    AppSettings::setLanguageHandler(nullptr);
    JsonHelper::setTranslator(nullptr);
    QAccessible::removeFactory(applicationAccessible);
    s_app = nullptr;
}

QLocale Application::getCurrentLanguage() const
{
    return m_locale;
}

QLocale Application::systemLocale() const
{
    return m_uiLanguageLocales.value(Platform::uiLanguageId(), kEnglish);
}

QLocale Application::localeForLanguageId(int languageId, const QLocale& systemCandidate) const
{
    // Values without a row (0 System, 20 Traditional Chinese) follow the system.
    return m_languageSettingLocales.value(languageId, systemCandidate);
}

void Application::applyLanguage()
{
    m_locale = systemLocale();
    const QStringList preferred = QLocale::system().uiLanguages();
    qDebug() << "System reported locale:" << m_locale << "; Name" << m_locale.name()
             << "; Preferred (used in maps): "
             << (preferred.isEmpty() ? QStringLiteral("None") : preferred.constFirst());

    const int languageId = AppSettings::storedLanguageId();
    m_locale = localeForLanguageId(languageId, m_locale);
    qDebug() << "langID" << languageId << m_languageSettingLocales.contains(languageId);

    removeTranslator(&m_jsonTranslator);
    removeTranslator(&m_sourceTranslator);
    removeTranslator(&m_qtTranslator);
    QLocale::setDefault(m_locale);

    // English is the source language: it needs no translator at all.
    if (!m_locale.name().startsWith(QLatin1String("en_"))) {
        // Every Qt text the user meets (the file dialogs, the buttons of Qt's own dialogs) is in
        // Qt's base catalogue. Its "qt_" file only names the catalogues of several modules, and
        // loads none when one is missing, as where only what this program uses is carried.
        const QString qtTranslations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (m_qtTranslator.load(m_locale, QStringLiteral("qtbase"), QStringLiteral("_"), qtTranslations))
            installTranslator(&m_qtTranslator);
        if (m_sourceTranslator.load(m_locale, QStringLiteral("airdesk-decrypt_source_"), QString(),
                QStringLiteral(":/i18n")))
            installTranslator(&m_sourceTranslator);
        if (m_jsonTranslator.load(m_locale, QStringLiteral("airdesk-decrypt_json_"), QString(),
                QStringLiteral(":/i18n")))
            installTranslator(&m_jsonTranslator);
    }

    if (m_qmlEngine)
        m_qmlEngine->retranslate();
}

QString Application::currentLocaleName()
{
    m_locale = localeForLanguageId(AppSettings::storedLanguageId(), systemLocale());
    return m_locale.name();
}

bool Application::loadUserInterface()
{
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NotoSansCJK-JP")) < 0) {
        qWarning() << "Could not load /fonts/NotoSansCJK-JP font";
        return false;
    }

    QSettings settings;
    m_qmlEngine = m_toolbox->corePlugin()->createQmlEngine(this);
    // Before any result row asks for a picture: the view shows none until a run has ended.
    addImageProviders(m_qmlEngine);
    if (m_qmlEngine->rootObjects().isEmpty()) {
        qCritical() << "Failed to load QML file.";
        return false;
    }
    if (!mainRootWindow()) {
        qCritical() << "mainRootWindow is not a QQuickWindow.";
        return false;
    }

    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCritical() << "Error synchronizing settings: "
                    << QMetaEnum::fromType<QSettings::Status>().valueToKey(settings.status());
        // The window was already shown: without a word the user sees only it vanish.
        if (displayAvailable()) {
            const QString reason = settings.status() == QSettings::AccessError
                ? tr("Vaultrix cannot start because its settings file cannot be written:\n%1")
                : tr("Vaultrix cannot start because its settings file cannot be read:\n%1");
            QMessageBox::critical(nullptr, applicationDisplayName(), reason.arg(settings.fileName()));
        }
        return false;
    }
    return true;
}

QQuickWindow* Application::mainRootWindow()
{
    if (!m_mainRootWindow && m_qmlEngine && !m_qmlEngine->rootObjects().isEmpty())
        m_mainRootWindow = qobject_cast<QQuickWindow*>(m_qmlEngine->rootObjects().constFirst());
    return m_mainRootWindow;
}

void Application::shutdown()
{
    // The engine goes first: QML objects and engine-owned singletons still use the tools.
    delete m_qmlEngine;
    m_qmlEngine = nullptr;
    m_mainRootWindow = nullptr;
    delete m_toolbox;
    m_toolbox = nullptr;
}
