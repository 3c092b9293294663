/*
 * Chooses languages in the settings view and checks that the running window, the stored setting
 * and the key file dialogs follow. The tests share one window and depend on the language left by
 * the one before: each data table goes to Japanese and back to English, and the last test needs
 * English to be selected. The file dialogs are replaced by a handler that notes their title and
 * filter and then cancels.
 */
#include "e2emain.h"
#include "uidriver.h"

#include "frame/filedialogs.h"

#include <QQuickItem>
#include <QSettings>
#include <QTest>

// Switching the interface language from the settings view retranslates the running window.
class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void switchingChangesTextsAtOnce_data();
    void switchingChangesTextsAtOnce();
    void keyFileDialogsWereTitledInEnglish_data();
    void keyFileDialogsWereTitledInEnglish();
    void choosingTheShownEntryWritesNothing();

private:
    QString text(const char* objectName);
};

void TestLanguage::initTestCase()
{
    QVERIFY(UiDriver::start());
    // The language box is in the settings view, so that view is opened once for the tests that
    // follow.
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("settingsWindowMenuButton"))));
    QVERIFY(UiDriver::item(QStringLiteral("settingsWindow")));
}

// Uses items and takes the first match, so that texts of the key manager can be read while the
// settings view is in front. A missing object gives a marker with its name, so the failed
// comparison says what was not found.
QString TestLanguage::text(const char* objectName)
{
    const QList<QQuickItem*> found = UiDriver::items(QString::fromLatin1(objectName));
    return found.isEmpty() ? QStringLiteral("<missing %1>").arg(QLatin1String(objectName))
                           : found.constFirst()->property("text").toString();
}

void TestLanguage::switchingChangesTextsAtOnce_data()
{
    // The position in the language box and the number kept in the settings are different things:
    // entry 2 is stored as 11, entry 1 as 4.
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("keyManagerEntry");
    QTest::addColumn<QString>("settingsEntry");
    QTest::addColumn<QString>("languageLabel");
    QTest::addColumn<QString>("systemEntry");
    QTest::addColumn<QString>("noKeys");
    QTest::addColumn<QString>("generate");

    QTest::newRow("Japanese") << 2 << 11 << QStringLiteral("鍵管理") << QStringLiteral("設定")
                              << QStringLiteral("言語") << QStringLiteral("システムの言語に従う")
                              << QStringLiteral("鍵ペアがありません") << QStringLiteral("新規鍵ペア生成");
    // Starts from the Japanese left by the row above, so this is a real change as well, and it
    // leaves English for the later tests.
    QTest::newRow("back to English") << 1 << 4 << QStringLiteral("Key Manager") << QStringLiteral("Settings")
                              << QStringLiteral("Language") << QStringLiteral("Follow system language")
                              << QStringLiteral("No keys available") << QStringLiteral("Generate key pair");
}

void TestLanguage::switchingChangesTextsAtOnce()
{
    QFETCH(int, entry);
    QFETCH(int, stored);
    QFETCH(QString, keyManagerEntry);
    QFETCH(QString, settingsEntry);
    QFETCH(QString, languageLabel);
    QFETCH(QString, systemEntry);
    QFETCH(QString, noKeys);
    QFETCH(QString, generate);

    QQuickItem* combo = UiDriver::item(QStringLiteral("languageComboBox"));
    QVERIFY(combo);
    QVERIFY(UiDriver::chooseComboEntry(combo, entry));

    // A fresh QSettings object reads the application's setting, which has to be written by the
    // time the choice is made.
    QCOMPARE(QSettings().value(QStringLiteral("language")).toInt(), stored);
    QCOMPARE(text("keyManagerWindowMenuButton"), keyManagerEntry);
    QCOMPARE(text("settingsWindowMenuButton"), settingsEntry);
    QCOMPARE(text("selectLanguageLabel"), languageLabel);
    QCOMPARE(text("noKeysLabel"), noKeys);
    QCOMPARE(text("keyGenerateButton"), generate);
    // The entries of the box are translated too. That must neither move the selection nor add or
    // drop entries.
    QCOMPARE(combo->property("currentIndex").toInt(), entry);
    QCOMPARE(qvariant_cast<QObject*>(combo->property("comboBox"))->property("count").toInt(), 3);
    QString entryZero;
    // The text of an entry that is not selected is read through the inner box's textAt method.
    // Entry 0 follows the system, and its label changes with the language.
    QMetaObject::invokeMethod(qvariant_cast<QObject*>(combo->property("comboBox")), "textAt",
        Q_RETURN_ARG(QString, entryZero), Q_ARG(int, 0));
    QCOMPARE(entryZero, systemEntry);
    // The version line has no translation.
    QVERIFY(text("appVersionLabel").contains(QStringLiteral("1.0.1")));
}

void TestLanguage::keyFileDialogsWereTitledInEnglish_data()
{
    QTest::addColumn<int>("entry");
    // Six texts per row, title and filter in turn, in the order in which the test calls the
    // dialogs.
    QTest::addColumn<QStringList>("dialogs");

    // Title and filter of the key manager's export, back-up and import dialogs.
    QTest::newRow("Japanese") << 2
        << QStringList { QStringLiteral("ファイルを保存"), QStringLiteral("PEMファイル (*.pem)"),
                         QStringLiteral("ファイルを保存"), QStringLiteral("鍵ペアのバックアップ (*.pem)"),
                         QStringLiteral("ファイルを開く"),
                         QStringLiteral("鍵ペアのバックアップと秘密鍵 (*.pem *.key);;すべてのファイル (*)") };
    QTest::newRow("back to English") << 1
        << QStringList { QStringLiteral("Save File"), QStringLiteral("PEM Files (*.pem)"),
                         QStringLiteral("Save File"), QStringLiteral("Key pair back-ups (*.pem)"),
                         QStringLiteral("Open File"),
                         QStringLiteral("Key pair back-ups and private keys (*.pem *.key);;All files (*)") };
}

void TestLanguage::keyFileDialogsWereTitledInEnglish()
{
    QFETCH(int, entry);
    QFETCH(QStringList, dialogs);

    QVERIFY(UiDriver::showView(QStringLiteral("settingsWindow")));
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("languageComboBox")), entry));
    QStringList shown;
    // One handler serves both saving and opening. It notes title and filter, and its empty answer
    // ends each action as cancelled, so no file is written or read.
    const auto cancel = [&shown](const QString& caption, const QString&, const QString& filter) {
        shown << caption << filter;
        return QString();
    };
    FileDialogs::setSaveFileHandler(cancel);
    FileDialogs::setOpenFileHandler(cancel);
    QObject* keyManager = UiDriver::object(QStringLiteral("keyManager"));
    // The methods are called directly and not through list buttons, because no pair is stored here
    // and the list has no rows.
    QVERIFY(QMetaObject::invokeMethod(keyManager, "regenKey", Q_ARG(QVariant, QStringLiteral("alpha"))));
    QVERIFY(QMetaObject::invokeMethod(keyManager, "backupKeyPair", Q_ARG(QVariant, QStringLiteral("alpha"))));
    QVariantMap choice;
    // The return type named here has to match that of the method, otherwise invokeMethod fails and
    // the check with it.
    QVERIFY(QMetaObject::invokeMethod(keyManager, "chooseImportFile", Q_RETURN_ARG(QVariantMap, choice)));
    // The handler refers to the local list, so both are taken out before the comparison, which
    // returns early when it fails.
    FileDialogs::setSaveFileHandler({});
    FileDialogs::setOpenFileHandler({});
    QCOMPARE(shown, dialogs);
}

void TestLanguage::choosingTheShownEntryWritesNothing()
{
    QQuickItem* combo = UiDriver::item(QStringLiteral("languageComboBox"));
    // Entry 1 is selected because the tests above ended in English.
    QCOMPARE(combo->property("currentIndex").toInt(), 1);
    // A value the view would overwrite if it wrote the shown entry again.
    QSettings().setValue(QStringLiteral("language"), 4000);
    QVERIFY(UiDriver::chooseComboEntry(combo, 1));
    // If choosing the shown entry stored it again, 4 would stand here in place of 4000.
    QCOMPARE(QSettings().value(QStringLiteral("language")).toInt(), 4000);
    QCOMPARE(text("keyManagerWindowMenuButton"), QStringLiteral("Key Manager"));
    // Puts back the value that belongs to the English entry, so the setting matches the window
    // again.
    QSettings().setValue(QStringLiteral("language"), 4);
}

VAULTRIX_E2E_MAIN(TestLanguage)

#include "tst_e2e_language.moc"
