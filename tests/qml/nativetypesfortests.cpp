#include "nativetypesfortests.h"

#include "frame/screentoolscontroller.h"
#include "frame/windowsizeunitconverter.h"

#include <QQmlEngine>
#include <QtQml>

void FontSizeFactForTests::setValue(const QVariant& value)
{
    ++m_writes;
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

namespace {

// The shape of the QML global object that the screen tools read.
class OptionsForTests : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float devicePixelDensity READ devicePixelDensity CONSTANT)

public:
    using QObject::QObject;
    float devicePixelDensity() const { return 0; }
};

class CorePluginForTests : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* options READ options CONSTANT)

public:
    explicit CorePluginForTests(QObject* parent)
        : QObject(parent)
        , m_options(new OptionsForTests(this))
    {
    }
    QObject* options() const { return m_options; }

private:
    QObject* m_options;
};

class AppSettingsForTests : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* appFontPointSize READ appFontPointSize CONSTANT)

public:
    using QObject::QObject;
    QObject* appFontPointSize() const { return NativeTypesForTests::fontSizeFact(); }
};

class SettingsManagerForTests : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* appSettings READ appSettings CONSTANT)

public:
    explicit SettingsManagerForTests(QObject* parent)
        : QObject(parent)
        , m_appSettings(new AppSettingsForTests(this))
    {
    }
    QObject* appSettings() const { return m_appSettings; }

private:
    QObject* m_appSettings;
};

class GlobalForTests : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* corePlugin READ corePlugin CONSTANT)
    Q_PROPERTY(QObject* settingsManager READ settingsManager CONSTANT)

public:
    GlobalForTests()
        : m_corePlugin(new CorePluginForTests(this))
        , m_settingsManager(new SettingsManagerForTests(this))
    {
    }
    QObject* corePlugin() const { return m_corePlugin; }
    QObject* settingsManager() const { return m_settingsManager; }

private:
    QObject* m_corePlugin;
    QObject* m_settingsManager;
};

} // namespace

namespace NativeTypesForTests {

FontSizeFactForTests* fontSizeFact()
{
    static FontSizeFactForTests fact;
    return &fact;
}

void registerTypes()
{
    qmlRegisterType<ScreenToolsController>("FileDecryptor.Controllers", 1, 0, "ScreenToolsController");
    qmlRegisterSingletonType<GlobalForTests>("FileDecryptor", 1, 0, "FileDecryptor",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new GlobalForTests; });
    qmlRegisterSingletonType<ScreenToolsController>("FileDecryptor.ScreenToolsController", 1, 0, "ScreenToolsController",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ScreenToolsController; });
    qmlRegisterSingletonType<WindowSizeUnitConverter>("WindowSizeUnitConverter", 1, 0, "WindowSizeUnitConverter",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new WindowSizeUnitConverter; });
}

} // namespace NativeTypesForTests

#include "nativetypesfortests.moc"
