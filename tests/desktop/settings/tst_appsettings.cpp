/*
 * Exercises the application settings against one live Application: default values, saving and
 * loading, language switching, metadata defaults, QML access, shutdown and the fatal exit for a
 * missing fact. The helpers read and write the persistent store directly, so a test can compare
 * what a fact holds with what was saved. The tests share that store, the default locale and the
 * installed translators, and Qt Test runs them in declaration order, so what one leaves behind
 * reaches the next. Table-driven tests take their rows from the matching _data slot. The fatal
 * case runs in a separate child program.
 */
#include "app/application.h"
#include "factsystem/fact.h"
#include "factsystem/factmetadata.h"
#include "frame/coreplugin.h"
#include "frame/toolbox.h"
#include "settings/appsettings.h"
#include "settings/settingsfact.h"
#include "settings/settingsmanager.h"

#include "childprocess.h"
#include "logcapture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Counts the language-change events that installing or removing a translator sends.
class LanguageChangeCounter : public QObject
{
public:
    // A filter on the application object sees events for other objects too, which is why
    // eventFilter checks the receiver.
    LanguageChangeCounter() { qApp->installEventFilter(this); }
    ~LanguageChangeCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Widgets and windows can receive LanguageChange as well; counting only the application's
        // own event keeps those out of the number.
        if (watched == qApp && event->type() == QEvent::LanguageChange)
            ++count;
        // Returning true would swallow the event and stop the application from reacting to the new
        // language.
        return false;
    }
    int count = 0;
};

// An invalid value removes the key, so a test row can express "nothing stored" with a plain
// QVariant().
void setStored(const QString& key, const QVariant& value)
{
    // A default-constructed QSettings finds its store through the organization and application
    // names, so the Application must exist before this runs.
    QSettings settings;
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    // Writes the change out now, before the caller makes the program read the key.
    settings.sync();
}

QVariant stored(const QString& key)
{
    QSettings settings;
    return settings.value(key);
}

// translate() returns the source text when no installed translator knows it, so a differing result
// proves that a translation is active.
bool isTranslated()
{
    return QCoreApplication::translate("ZephyrinString", "Key Manager") != QLatin1String("Key Manager");
}

} // namespace

// The application settings as the running program has them: one Application, made in main with
// a fresh, empty settings store, with its tool box and the QML registrations.
class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay first: later tests write to the store and create the font size fact, and both
    // would break its checks.
    void startWithEmptyStore();
    void languageWriteStoresThenApplies();
    void storedValuesLoad_data();
    void storedValuesLoad();
    void getLanguageIdReadsTheStore_data();
    void getLanguageIdReadsTheStore();
    void fontSizeWriteIsStoredUnclamped();
    void languageDefaultIsForcedToSystem_data();
    void languageDefaultIsForcedToSystem();
    void qmlRegistrations_data();
    void qmlRegistrations();
    void documentPath();
    void appShutdownEndsTheEventLoop();
    void missingMetaDataEndsTheProgram();

private:
    AppSettings* appSettings() const
    {
        return qobject_cast<AppSettings*>(theApp()->toolbox()->settingsManager()->appSettings());
    }
};

void TestAppSettings::startWithEmptyStore()
{
    SettingsManager* manager = theApp()->toolbox()->settingsManager();
    AppSettings* settings = appSettings();
    QVERIFY(settings);
    QCOMPARE(settings->parent(), manager);
    // With C++ ownership the QML engine's garbage collector never deletes these objects, even
    // after QML has held them.
    QCOMPARE(QQmlEngine::objectOwnership(manager), QQmlEngine::CppOwnership);
    QCOMPARE(QQmlEngine::objectOwnership(settings), QQmlEngine::CppOwnership);
    QCOMPARE(settings->name(), QStringLiteral("App"));
    // An empty group puts the keys at the top level of the store, which is why the tests use plain
    // names such as "language".
    QCOMPARE(settings->settingsGroup(), QString());
    // Only the language exists from the start; the font size comes at its first use.
    const QList<SettingsFact*> facts = settings->findChildren<SettingsFact*>(QString(), Qt::FindDirectChildrenOnly);
    // This count must come before the first appFontPointSize() call below, which adds a second
    // child.
    QCOMPARE(facts.count(), 1);
    QCOMPARE(facts.constFirst()->name(), QStringLiteral("language"));

    Fact* language = settings->language();
    QCOMPARE(language, facts.constFirst());
    QCOMPARE(qvariant_cast<Fact*>(settings->property("language")), language);
    QCOMPARE(language->property("value"), QVariant(uint(0)));
    // QVariant converts numbers when comparing, so an int 0 would pass the previous check; the
    // type needs its own.
    QCOMPARE(language->rawValue().metaType(), QMetaType::fromType<uint>());
    QVERIFY(qobject_cast<SettingsFact*>(language)->visible());
    QCOMPARE(settings->getLanguageID(), 0);
    // Loading and reading a default must not save it.
    QVERIFY(!QSettings().contains(QStringLiteral("language")));

    Fact* font = settings->appFontPointSize();
    // The second call must return the same object, not create another fact.
    QCOMPARE(settings->appFontPointSize(), font);
    // The default 0.0 lies below the minimum of 6.0 and is still reported as it is.
    QCOMPARE(font->rawValue(), QVariant(0.0));
    QCOMPARE(font->property("min"), QVariant(6.0));
    QCOMPARE(font->property("max"), QVariant(48.0));
    QVERIFY(!QSettings().contains(QStringLiteral("appFontPointSize")));
}

void TestAppSettings::languageWriteStoresThenApplies()
{
    Fact* language = appSettings()->language();
    QSignalSpy rawValueChanged(language, &Fact::rawValueChanged);
    LanguageChangeCounter languageChanges;
    // Precondition: with a translation already active, the later check would prove nothing.
    QVERIFY(!isTranslated());

    LogCapture log(true);
    QVERIFY(language->setProperty("value", 11));
    QCOMPARE(stored(QStringLiteral("language")).toUInt(), 11u);
    QCOMPARE(appSettings()->getLanguageID(), 11);
    // The locale rule ran after the write: it read 11 from the store and installed Japanese.
    QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("langID 11 true")));
    QCOMPARE(QLocale().name(), QStringLiteral("ja_JP"));
    QVERIFY(languageChanges.count > 0);
    QVERIFY(isTranslated());
    QCOMPARE(rawValueChanged.count(), 1);

    // The same value again writes nothing and applies nothing.
    setStored(QStringLiteral("language"), QVariant());
    // With the key removed and the locale set to C, a repeated save would bring the key back and a
    // repeated apply would change the locale to ja_JP.
    QLocale::setDefault(QLocale::c());
    log.clear();
    const int changesBefore = languageChanges.count;
    QVERIFY(language->setProperty("value", 11));
    QCOMPARE(rawValueChanged.count(), 1);
    QVERIFY(!QSettings().contains(QStringLiteral("language")));
    QCOMPARE(QLocale().name(), QLocale::c().name());
    QCOMPARE(languageChanges.count, changesBefore);
    QVERIFY(!log.contains(QStringLiteral("langID")));

    // Back to English removes the Japanese translators again.
    QVERIFY(language->setProperty("value", 4));
    QCOMPARE(stored(QStringLiteral("language")).toUInt(), 4u);
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    QVERIFY(!isTranslated());
}

// "value" also carries the expected type. An empty localeName skips the locale check, as the font
// size rows do.
void TestAppSettings::storedValuesLoad_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("storedValue");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("localeName");

    QTest::newRow("language 20 loads as 20, acts like 0")
        << QStringLiteral("language") << QVariant(20) << QVariant(uint(20)) << QStringLiteral("en_US");
    QTest::newRow("language 11") << QStringLiteral("language") << QVariant(11) << QVariant(uint(11))
                                 << QStringLiteral("ja_JP");
    // Text that is not a number loads as the unsigned value 0.
    QTest::newRow("language text") << QStringLiteral("language") << QVariant(QStringLiteral("abc")) << QVariant(uint(0))
                                   << QStringLiteral("en_US");
    // Stored as the integer 12, loaded as the double 12.0.
    QTest::newRow("font size 12") << QStringLiteral("appFontPointSize") << QVariant(12) << QVariant(12.0) << QString();
    QTest::newRow("font size not a number") << QStringLiteral("appFontPointSize") << QVariant(QStringLiteral("big"))
                                            << QVariant(0.0) << QString();
    QTest::newRow("font size absent") << QStringLiteral("appFontPointSize") << QVariant() << QVariant(0.0) << QString();
}

void TestAppSettings::storedValuesLoad()
{
    QFETCH(QString, key);
    QFETCH(QVariant, storedValue);
    QFETCH(QVariant, value);
    QFETCH(QString, localeName);

    // The store must be set before the local AppSettings is built, or its fact would load the
    // previous value.
    setStored(key, storedValue);
    LogCapture log;
    // A settings fact loads its value once, when it is made.
    AppSettings settings;
    Fact* fact = key == QLatin1String("language") ? settings.language() : settings.appFontPointSize();
    QCOMPARE(fact->property("value"), value);
    QCOMPARE(fact->rawValue().metaType(), value.metaType());
    // Unusable stored text such as "abc" or "big" must fall back without a warning.
    QCOMPARE(log.texts(QtWarningMsg), QStringList());
    if (!localeName.isEmpty())
        QCOMPARE(theApp()->currentLocaleName(), localeName);
    setStored(key, QVariant());
}

void TestAppSettings::getLanguageIdReadsTheStore_data()
{
    QTest::addColumn<QVariant>("storedValue");
    QTest::addColumn<int>("id");

    QTest::newRow("absent") << QVariant() << 0;
    // The running program's language fact was last set to 4, yet 20 is expected here: the id comes
    // from the store, not from the fact.
    QTest::newRow("20") << QVariant(20) << 20;
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << 0;
}

void TestAppSettings::getLanguageIdReadsTheStore()
{
    QFETCH(QVariant, storedValue);
    QFETCH(int, id);

    setStored(QStringLiteral("language"), storedValue);
    // No row expects -1, so a call that returned nothing cannot pass by chance.
    int actual = -1;
    QVERIFY(QMetaObject::invokeMethod(appSettings(), "getLanguageID", Q_RETURN_ARG(int, actual)));
    QCOMPARE(actual, id);
    setStored(QStringLiteral("language"), QVariant());
}

void TestAppSettings::fontSizeWriteIsStoredUnclamped()
{
    Fact* font = appSettings()->appFontPointSize();
    QVERIFY(font->setProperty("value", 13));
    QCOMPARE(stored(QStringLiteral("appFontPointSize")).toDouble(), 13.0);
    // 100 is above the maximum of 48; the limits are metadata and do not hold back a write through
    // the property.
    QVERIFY(font->setProperty("value", 100));
    QCOMPARE(stored(QStringLiteral("appFontPointSize")).toDouble(), 100.0);
    // A second settings object has to load from the store, so it shows that 100 is not clamped on
    // reading either.
    AppSettings reloaded;
    QCOMPARE(reloaded.appFontPointSize()->property("value"), QVariant(100.0));
    setStored(QStringLiteral("appFontPointSize"), QVariant());
}

void TestAppSettings::languageDefaultIsForcedToSystem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("fileDefault");
    QTest::addColumn<QVariant>("defaultValue");

    // The forced default is an int although the metadata is Uint32, so the row expects int(0), not
    // uint(0).
    QTest::newRow("language with file default 4") << QStringLiteral("language") << QVariant(uint(4)) << QVariant(int(0));
    QTest::newRow("language without file default") << QStringLiteral("language") << QVariant() << QVariant(int(0));
    QTest::newRow("other setting unchanged") << QStringLiteral("other") << QVariant(uint(4)) << QVariant(uint(4));
    QTest::newRow("name is case-sensitive") << QStringLiteral("Language") << QVariant(uint(4)) << QVariant(uint(4));
}

void TestAppSettings::languageDefaultIsForcedToSystem()
{
    QFETCH(QString, name);
    QFETCH(QVariant, fileDefault);
    QFETCH(QVariant, defaultValue);

    FactMetaData metaData(FactMetaData::Uint32, name);
    // Without this call the metadata has no default, so any default found later came from the
    // plugin.
    if (fileDefault.isValid())
        metaData.setRawDefault(fileDefault);
    CorePlugin* plugin = theApp()->toolbox()->corePlugin();
    QVERIFY(plugin->prepareSettingMetaData(QStringLiteral("any group"), metaData));
    QCOMPARE(metaData.defaultAvailable(), defaultValue.isValid());
    if (defaultValue.isValid()) {
        QCOMPARE(metaData.rawDefault(), defaultValue);
        // Needed beside the value check because int 0 and uint 0 compare equal as QVariants.
        QCOMPARE(metaData.rawDefault().metaType(), defaultValue.metaType());
    }
}

// An empty error means the type can be created from QML; otherwise creation must fail with a
// message containing that text.
void TestAppSettings::qmlRegistrations_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("error");

    QTest::newRow("Fact") << QByteArray("import FileDecryptor.FactSystem\nFact {}") << QString();
    QTest::newRow("FactMetaData") << QByteArray("import FileDecryptor.FactSystem\nFactMetaData {}") << QString();
    QTest::newRow("FactGroup") << QByteArray("import FileDecryptor.FactSystem\nFactGroup {}")
                               << QStringLiteral("ReferenceOnly");
    QTest::newRow("SettingsManager") << QByteArray("import FileDecryptor.SettingsManager\nSettingsManager {}")
                                     << QStringLiteral("Reference only");
    QTest::newRow("AppSettings") << QByteArray("import FileDecryptor.SettingsManager\nAppSettings {}")
                                 << QStringLiteral("Reference only");
}

void TestAppSettings::qmlRegistrations()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, error);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The QML comes from the byte array; the URL only serves as its base address and in error
    // messages.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
    // create() returns null on failure and otherwise hands ownership to the caller. Declared after
    // the engine, the object is destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    if (error.isEmpty()) {
        QVERIFY2(object, qPrintable(component.errorString()));
    } else {
        QVERIFY(!object);
        QVERIFY2(component.errorString().contains(error), qPrintable(component.errorString()));
    }
}

void TestAppSettings::documentPath()
{
    QString path;
    // Calling by name goes through the meta-object, as QML does, so it also fails if the method
    // stops being invokable.
    QVERIFY(QMetaObject::invokeMethod(appSettings(), "getDocumentPath", Q_RETURN_ARG(QString, path)));
    QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void TestAppSettings::appShutdownEndsTheEventLoop()
{
    LogCapture log;
    // The zero timer fires only once exec() is running; a quit requested before that would not end
    // the loop.
    QTimer::singleShot(0, appSettings(), [this] { QMetaObject::invokeMethod(appSettings(), "appShutdown"); });
    // A watchdog so that a failure cannot hang the test: it ends the loop with another code.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(42); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(log.texts(QtDebugMsg), QStringList { QStringLiteral("AppSettings::appShutdown()") });
}

// The missing fact ends the whole process, so it is provoked in a child program; here it would
// take the test run down with it.
void TestAppSettings::missingMetaDataEndsTheProgram()
{
    const ChildResult child = runChild(QStringLiteral(MISSING_FACT_PROGRAM), {}, QByteArray(),
        QProcessEnvironment::systemEnvironment(), 60000);
    const QString output = QString::fromUtf8(child.err + child.out);
    // A program that did not start, crashed or kept running gives -1 here.
    QCOMPARE(child.status, -1 & 0xff);
    // The file name in the message contains the settings name "App", the one checked in
    // startWithEmptyStore.
    QVERIFY2(output.contains(QStringLiteral("Fact name noSuchFact not found in :/json/App.SettingsGroup.json")),
        qPrintable(output));
    // The child prints this text right after asking for the fact, so its absence shows that the
    // call never returned.
    QVERIFY2(!output.contains(QStringLiteral("still running")), qPrintable(output));
}

// A hand-written main is needed because the tests use the real Application. qExec returns nonzero
// when a test fails, which becomes the exit code.
int main(int argc, char** argv)
{
    Application app(argc, argv);
    TestAppSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appsettings.moc"
