#include "app/application.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

void storeLanguage(int value)
{
    QSettings settings;
    settings.setValue(QStringLiteral("language"), value);
    settings.sync();
}

// The texts of Qt's own dialogs the user meets: the widget file dialog's, and the buttons that
// both the widget and the Qt Quick dialogs take from the platform theme.
QString lookIn()
{
    return QCoreApplication::translate("QFileDialog", "Look in:");
}

QString themeOpen()
{
    return QCoreApplication::translate("QPlatformTheme", "Open");
}

// The button row of Qt Quick's own folder dialog, as that dialog makes it.
QStringList quickDialogButtons()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import QtQuick.Controls\n"
                      "DialogButtonBox {\n"
                      "    property var texts: []\n"
                      "    standardButtons: DialogButtonBox.Open | DialogButtonBox.Cancel\n"
                      "    Component.onCompleted: texts = [standardButton(DialogButtonBox.Open).text,\n"
                      "                                    standardButton(DialogButtonBox.Cancel).text]\n"
                      "}",
                      QUrl(QStringLiteral("qrc:/buttons.qml")));
    const std::unique_ptr<QObject> box(component.create());
    if (!box)
        return { component.errorString().trimmed() };
    return box->property("texts").toStringList();
}

} // namespace

// Qt's own catalogue, as the system installs it, follows the language from start-up on.
class TestQtCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void japaneseFromStartUp();
    void followsEveryLanguageChange();
};

void TestQtCatalogue::initTestCase()
{
    const QString catalogue = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    QVERIFY2(QFileInfo::exists(catalogue),
             qPrintable(catalogue + QStringLiteral(" is missing: scripts/install-deps.sh installs qt6-translations-l10n")));
}

void TestQtCatalogue::japaneseFromStartUp()
{
    // The system language is Japanese (this test's environment) and nothing is stored yet.
    QCOMPARE(theApp()->getCurrentLanguage().name(), QStringLiteral("ja_JP"));
    QCOMPARE(lookIn(), QStringLiteral("アドレス:"));
    QCOMPARE(themeOpen(), QStringLiteral("開く"));
    QCOMPARE(quickDialogButtons(), QStringList({ QStringLiteral("開く"), QStringLiteral("キャンセル") }));
}

void TestQtCatalogue::followsEveryLanguageChange()
{
    storeLanguage(4);
    theApp()->applyLanguage();
    QCOMPARE(lookIn(), QStringLiteral("Look in:"));
    QCOMPARE(quickDialogButtons(), QStringList({ QStringLiteral("Open"), QStringLiteral("Cancel") }));

    storeLanguage(11);
    theApp()->applyLanguage();
    QCOMPARE(lookIn(), QStringLiteral("アドレス:"));
    QCOMPARE(quickDialogButtons(), QStringList({ QStringLiteral("開く"), QStringLiteral("キャンセル") }));
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    TestQtCatalogue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtcatalogue.moc"
