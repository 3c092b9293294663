#include "app/application.h"

#include "frame/coreplugin.h"
#include "frame/toolbox.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>

namespace {
Application* s_app = nullptr;
}

Application* theApp()
{
    return s_app;
}

// TODO(frame): the full start-up, locale rule and translators.
Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    s_app = this;
    setApplicationName(QStringLiteral("APP_NAME"));
    setOrganizationName(QStringLiteral("ORG_NAME"));
    setOrganizationDomain(QStringLiteral("ORG_DOMAIN"));
    setApplicationVersion(QStringLiteral("VERSION"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    m_toolbox = new Toolbox(this);
    m_toolbox->initializeTools();
}

Application::~Application()
{
    s_app = nullptr;
}

bool Application::loadUserInterface()
{
    m_qmlEngine = m_toolbox->corePlugin()->createQmlEngine(this);
    return mainRootWindow() != nullptr;
}

void Application::applyLanguage()
{
}

QString Application::currentLocaleName()
{
    return m_locale.name();
}

QQuickWindow* Application::mainRootWindow()
{
    if (!m_mainRootWindow && m_qmlEngine && !m_qmlEngine->rootObjects().isEmpty())
        m_mainRootWindow = qobject_cast<QQuickWindow*>(m_qmlEngine->rootObjects().constFirst());
    return m_mainRootWindow;
}

void Application::shutdown()
{
    delete m_qmlEngine;
    m_qmlEngine = nullptr;
    delete m_toolbox;
    m_toolbox = nullptr;
}
