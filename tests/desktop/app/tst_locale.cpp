#include "app/application.h"
#include "app/qmlregistrations.h"
#include "frame/coreplugin.h"
#include "frame/toolbox.h"
#include "platform/platform.h"

#include "logcapture.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {
const QString kJapaneseProbe = QStringLiteral("プローブ");
const QString kJapaneseJsonProbe = QStringLiteral("ジェイソン");
const QString kJapaneseQtProbe = QStringLiteral("キュート");

// The system language comes from the locale environment on this platform.
void setSystemLanguage(const QString& localeName)
{
    qputenv("LANGUAGE", localeName.toUtf8());
}

void storeLanguage(const QVariant& value)
{
    QSettings settings;
    if (value.isValid())
        settings.setValue(QStringLiteral("language"), value);
    else
        settings.remove(QStringLiteral("language"));
    settings.sync();
}

QString sourceText()
{
    return QCoreApplication::translate("ZephyrinString", "probe");
}

QString jsonText()
{
    return QCoreApplication::translate("JsonProbe", "probe");
}

QString qtText()
{
    return QCoreApplication::translate("QtProbe", "probe");
}
} // namespace

// The locale rule against the system language and the stored "language" value, with this
// test's own Japanese catalogues in ":/i18n" and in the Qt translations directory.
class TestLocale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localeRule_data();
    void localeRule();
    void applyLanguageLogs_data();
    void applyLanguageLogs();
    void switchingJapaneseToEnglishRemovesTranslators();
};

void TestLocale::initTestCase()
{
    QVERIFY(QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja_JP.qm")));
}

void TestLocale::localeRule_data()
{
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<int>("systemId");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");

    const struct
    {
        const char* locale;
        int id;
        const char* followed;
    } systems[] = {
        { "en_US", 1033, "en_US" },
        { "ja_JP", 1041, "ja_JP" },
        { "en_GB", 2057, "en_US" },
        { "zh_TW", 1028, "en_US" },
    };
    const struct
    {
        const char* name;
        QVariant value;
        const char* forced; // null: the system's language stands
    } storedValues[] = {
        { "absent", QVariant(), nullptr },
        { "0 system", QVariant(0), nullptr },
        { "4 English", QVariant(4), "en_US" },
        { "11 Japanese", QVariant(11), "ja_JP" },
        { "20 Traditional Chinese", QVariant(20), nullptr },
    };
    for (const auto& system : systems) {
        for (const auto& stored : storedValues) {
            QTest::addRow("system %d, language %s", system.id, stored.name)
                << QString::fromLatin1(system.locale) << system.id << stored.value
                << QString::fromLatin1(stored.forced ? stored.forced : system.followed);
        }
    }
}

void TestLocale::localeRule()
{
    QFETCH(QString, systemLocale);
    QFETCH(int, systemId);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);

    setSystemLanguage(systemLocale);
    QCOMPARE(int(Platform::uiLanguageId()), systemId);
    storeLanguage(stored);

    theApp()->applyLanguage();
    QCOMPARE(theApp()->getCurrentLanguage().name(), expected);
    QCOMPARE(QLocale().name(), expected);
    const bool japanese = expected == QLatin1String("ja_JP");
    QCOMPARE(sourceText(), japanese ? kJapaneseProbe : QStringLiteral("probe"));
    QCOMPARE(jsonText(), japanese ? kJapaneseJsonProbe : QStringLiteral("probe"));
    QCOMPARE(qtText(), japanese ? kJapaneseQtProbe : QStringLiteral("probe"));
    // The metadata loader translates through this member directly.
    if (japanese)
        QCOMPARE(theApp()->jsonTranslator().translate("JsonProbe", "probe"), kJapaneseJsonProbe);

    QCOMPARE(theApp()->currentLocaleName(), expected);

    // What the interface is told at start: only ever one of the two locales.
    const std::unique_ptr<QQmlApplicationEngine> engine(
        theApp()->toolbox()->corePlugin()->createQmlEngine(nullptr));
    QCOMPARE(engine->rootContext()->contextProperty(QStringLiteral("initialLocale")).toString(), expected);
}

void TestLocale::applyLanguageLogs_data()
{
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("systemLine");
    QTest::addColumn<QString>("languageLine");

    QTest::newRow("Japanese system, stored English")
        << "ja_JP" << QVariant(4)
        << "System reported locale: QLocale(Japanese, Japanese, Japan) ; Name \"ja_JP\" ; Preferred (used in maps): "
        << "langID 4 true";
    QTest::newRow("British system, nothing stored")
        << "en_GB" << QVariant()
        << "System reported locale: QLocale(English, Latin, United States) ; Name \"en_US\" ; Preferred (used in maps): "
        << "langID 0 false";
    QTest::newRow("Taiwanese system, stored Traditional Chinese")
        << "zh_TW" << QVariant(20)
        << "System reported locale: QLocale(English, Latin, United States) ; Name \"en_US\" ; Preferred (used in maps): "
        << "langID 20 false";
}

void TestLocale::applyLanguageLogs()
{
    QFETCH(QString, systemLocale);
    QFETCH(QVariant, stored);
    QFETCH(QString, systemLine);
    QFETCH(QString, languageLine);

    setSystemLanguage(systemLocale);
    storeLanguage(stored);
    const QStringList preferred = QLocale::system().uiLanguages();
    const QString preferredText = preferred.isEmpty()
        ? QStringLiteral("\"None\"")
        : QLatin1Char('"') + preferred.constFirst() + QLatin1Char('"');

    LogCapture log;
    theApp()->applyLanguage();
    QCOMPARE(log.texts(QtDebugMsg), (QStringList { systemLine + QLatin1Char(' ') + preferredText, languageLine }));

    log.clear();
    QCOMPARE(theApp()->currentLocaleName(), theApp()->getCurrentLanguage().name());
    QVERIFY(log.texts().isEmpty());
}

void TestLocale::switchingJapaneseToEnglishRemovesTranslators()
{
    setSystemLanguage(QStringLiteral("en_US"));
    storeLanguage(QVariant());
    theApp()->applyLanguage();
    QVERIFY(theApp()->loadUserInterface());
    QObject* window = theApp()->mainRootWindow();
    QVERIFY(window);
    QCOMPARE(window->property("probe").toString(), QStringLiteral("probe"));

    storeLanguage(11);
    theApp()->applyLanguage();
    QCOMPARE(window->property("probe").toString(), kJapaneseProbe);
    QCOMPARE(jsonText(), kJapaneseJsonProbe);
    QCOMPARE(qtText(), kJapaneseQtProbe);

    storeLanguage(4);
    theApp()->applyLanguage();
    QCOMPARE(window->property("probe").toString(), QStringLiteral("probe"));
    QCOMPARE(sourceText(), QStringLiteral("probe"));
    QCOMPARE(jsonText(), QStringLiteral("probe"));
    QCOMPARE(qtText(), QStringLiteral("probe"));

    theApp()->shutdown();
}

int main(int argc, char** argv)
{
    // Start from an English desktop whatever the machine says.
    qputenv("LANGUAGE", "en_US");
    Application app(argc, argv);
    registerQmlTypes();
    TestLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locale.moc"
