#include "app/application.h"
#include "factsystem/fact.h"
#include "frame/toolbox.h"
#include "settings/appsettings.h"
#include "settings/settingsmanager.h"

#include "logcapture.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

// The application settings as the running program has them: one Application made in main,
// with a fresh, empty settings store.
class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void emptyStoreReadsLanguageZeroAndWritesNothing();
};

void TestAppSettings::emptyStoreReadsLanguageZeroAndWritesNothing()
{
    auto* manager = theApp()->toolbox()->settingsManager();
    auto* settings = qobject_cast<AppSettings*>(manager->appSettings());
    QVERIFY(settings);
    QCOMPARE(settings->language()->rawValue(), QVariant(uint(0)));
    QCOMPARE(settings->language()->property("value"), QVariant(uint(0)));
    QCOMPARE(settings->getLanguageID(), 0);
    QSettings store;
    store.sync();
    QVERIFY(!store.contains(QStringLiteral("language")));
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    TestAppSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appsettings.moc"
