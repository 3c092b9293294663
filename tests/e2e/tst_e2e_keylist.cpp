/*
 * Checks the key list against three pairs that KeyManager stores before the window starts. The
 * tests run in declared order on the same window and store: sorting begins from the stored order
 * and ends ascending, layout and export leave the pairs alone, and deletion removes them one by
 * one until the empty view appears. File dialogs are replaced by a handler that records the
 * proposed path and returns a prepared answer.
 */
#include "e2emain.h"
#include "testhome.h"
#include "uidriver.h"

#include "keymanager.h"
#include "frame/filedialogs.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

// The key list with stored pairs: sorting, the cut of long names, export and deletion.
class TestKeyList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Has to run first among the tests, since it expects the list not to have been sorted yet.
    void sortingAscendingAndDescending();
    void deleteStaysClearOfTheScrollBar();
    void exportThroughSaveButton_data();
    void exportThroughSaveButton();
    // Has to run last, since it empties the store.
    void deleteThroughConfirmationDownToEmpty();
    void cleanupTestCase();

private:
    QStringList shownNames();
    QQuickItem* rowButton(const QString& name, const char* button);
};

namespace {
const QString kLongName = QStringLiteral("Zulu_") + QString(35, QLatin1Char('x')); // 40 characters
// Stored in an order that is neither ascending nor descending, so each of the three list states
// can be told from the others.
const QStringList kStored = { QStringLiteral("mike"), kLongName, QStringLiteral("alpha") };
// Mirrors how the list shows a name: 28 characters stay as they are, while the 40 of kLongName
// become 28 and three dots, 31 in all.
QString cut(const QString& name)
{
    return name.size() > 28 ? name.left(28) + QStringLiteral("...") : name;
}
}

void TestKeyList::initTestCase()
{
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        // Stored before the window opens, as if made in an earlier session.
        KeyManager earlier;
        // A result of 1 is what counts as success here. Each call also leaves a public key file in
        // Documents, which the export test compares with later.
        for (const QString& name : kStored)
            QCOMPARE(earlier.generateKeyPair(name, QStringLiteral("password1")), 1UL);
    }
    QVERIFY(UiDriver::start());
}

void TestKeyList::cleanupTestCase()
{
    // The handler set by the export rows refers to local variables of that function, so it is
    // valid just while a row runs. The last one is replaced by an empty handler here.
    FileDialogs::setSaveFileHandler({});
}

QStringList TestKeyList::shownNames()
{
    return UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text");
}

// Takes the full name even where the list shows it cut, because the row's object name is not
// shortened. Gives nullptr when there is no such row.
QQuickItem* TestKeyList::rowButton(const QString& name, const char* button)
{
    QQuickItem* row = UiDriver::item(QStringLiteral("keyPair_") + name);
    return row ? UiDriver::item(QString::fromLatin1(button), row) : nullptr;
}

void TestKeyList::sortingAscendingAndDescending()
{
    QStringList stored;
    for (const QString& name : kStored)
        stored.append(cut(name));
    QCOMPARE(shownNames(), stored);
    // Makes sure that the sample name is long enough to be cut, otherwise the list comparison
    // would not exercise the shortening.
    QCOMPARE(cut(kLongName), kLongName.left(28) + QStringLiteral("..."));
    QQuickItem* icon = UiDriver::item(QStringLiteral("sortIcon"));
    QCOMPARE(icon->property("source").toUrl(), QUrl(QStringLiteral("qrc:/images/sort-normal.svg")));

    QQuickItem* header = UiDriver::item(QStringLiteral("sortNameButton"));
    // The order goes by character code, so the capital Z comes before the small a. An order
    // without regard to case would put the long name last.
    const QStringList ascending = { cut(kLongName), QStringLiteral("alpha"), QStringLiteral("mike") };
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    // Clicks lead from unsorted to ascending, then descending, then ascending again. The unsorted
    // state does not come back.
    QVERIFY(UiDriver::click(header));
    QTRY_COMPARE(shownNames(), ascending);
    QCOMPARE(icon->property("source").toUrl(), QUrl(QStringLiteral("qrc:/images/sort-ascend.svg")));
    QVERIFY(UiDriver::click(header));
    QTRY_COMPARE(shownNames(), descending);
    QCOMPARE(icon->property("source").toUrl(), QUrl(QStringLiteral("qrc:/images/sort-descend.svg")));
    QVERIFY(UiDriver::click(header));
    // The deletion test expects the list to be left in this ascending state.
    QTRY_COMPARE(shownNames(), ascending);
}

void TestKeyList::deleteStaysClearOfTheScrollBar()
{
    QQuickItem* bar = UiDriver::item(QStringLiteral("keyListScrollBar"));
    QVERIFY(bar);
    // All positions are mapped to the scene, because label, button and scroll bar have different
    // parents and their own x values cannot be compared.
    const qreal barLeft = bar->mapToScene(QPointF()).x();
    const QList<QQuickItem*> labels = UiDriver::itemsByPosition(QStringLiteral("delKeyLabel"));
    QCOMPARE(labels.size(), kStored.size());
    for (QQuickItem* label : labels) {
        QQuickItem* button = label->parentItem();
        // contentWidth is the width of the text as laid out, which can exceed the label's own
        // width. Using the latter would miss text that runs over.
        const qreal textRight = label->mapToScene(QPointF(label->property("contentWidth").toReal(), 0)).x();
        const qreal buttonRight = button->mapToScene(QPointF(button->width(), 0)).x();
        QVERIFY2(textRight <= buttonRight && buttonRight <= barLeft,
                 qPrintable(QStringLiteral("text ends at %1, button at %2, bar starts at %3")
                                .arg(textRight).arg(buttonRight).arg(barLeft)));
    }
}

void TestKeyList::exportThroughSaveButton_data()
{
    QTest::addColumn<QString>("name");
    // Relative to a fresh folder; null answers the dialog with Cancel.
    QTest::addColumn<QString>("answer");
    // Empty when no message may appear.
    QTest::addColumn<QString>("message");

    QTest::newRow("saved") << QStringLiteral("mike") << QStringLiteral("mike.PEM")
                           << QStringLiteral("Encryption key has been generated.");
    // The list shows this name cut, but the exported file must carry all 40 characters.
    QTest::newRow("long name saved under its full name") << kLongName << kLongName + QStringLiteral(".PEM")
                           << QStringLiteral("Encryption key has been generated.");
    // The fresh folder has no subfolder "missing", so the file cannot be created and the failure
    // message is expected.
    QTest::newRow("folder that does not exist") << QStringLiteral("alpha") << QStringLiteral("missing/alpha.PEM")
                           << QStringLiteral("Could not generate encryption key.");
    QTest::newRow("cancelled") << QStringLiteral("alpha") << QString() << QString();
}

void TestKeyList::exportThroughSaveButton()
{
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(QString, message);

    // New for each row and removed on return, so no export can be mistaken for that of an earlier
    // row.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString proposed;
    // Stands in for the save dialog. The second argument is the proposed path, and an empty result
    // means that the user cancelled.
    FileDialogs::setSaveFileHandler([&](const QString&, const QString& dir, const QString&) {
        proposed = dir;
        return answer.isNull() ? QString() : folder.filePath(answer);
    });

    QVERIFY(UiDriver::click(rowButton(name, "genPublicKeyButton")));
    // Checked for the cancelled row too, since the proposal is made before the answer.
    QVERIFY2(proposed.endsWith(QLatin1Char('/') + name + QStringLiteral(".PEM")), qPrintable(proposed));
    if (message.isEmpty()) {
        QVERIFY(UiDriver::openMessages().isEmpty());
        return;
    }
    QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { message });
    QVERIFY(UiDriver::acknowledgeMessage(message));
    QVERIFY(UiDriver::openMessages().isEmpty());

    QFile exported(folder.filePath(answer));
    // After the failure message no file may be left at the chosen path.
    if (message == QStringLiteral("Could not generate encryption key.")) {
        QVERIFY(!exported.exists());
        return;
    }
    QFile generated(TestHome::documentsFile(name));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QVERIFY(generated.open(QIODevice::ReadOnly));
    // An export gives the same bytes as the file written when the pair was generated.
    QCOMPARE(exported.readAll(), generated.readAll());
}

void TestKeyList::deleteThroughConfirmationDownToEmpty()
{
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(dialog);

    // Cancel keeps the pair.
    QVERIFY(UiDriver::click(rowButton(QStringLiteral("alpha"), "delKeyButton")));
    QTRY_VERIFY(UiDriver::popupOpen(dialog));
    QCOMPARE(dialog->property("titleText").toString(), QStringLiteral("Delete Key"));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Cancel"), UiDriver::popupItem(dialog))));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // Counted after the dialog has closed, when a wrongly accepted deletion would have taken
    // effect.
    QCOMPARE(shownNames().size(), 3);

    // The sort state stays ascending while pairs go.
    QStringList remaining = { cut(kLongName), QStringLiteral("alpha"), QStringLiteral("mike") };
    // Deletes from the middle, then the top, then the last one left, so the remaining order is
    // checked after each step.
    for (const QString& name : { QStringLiteral("alpha"), kLongName, QStringLiteral("mike") }) {
        // The decrypt entry has to stay as long as there is at least one pair, so it is checked
        // before each deletion.
        QVERIFY(UiDriver::item(QStringLiteral("decryptWindowMenuButton")));
        QVERIFY(UiDriver::click(rowButton(name, "delKeyButton")));
        QTRY_VERIFY(UiDriver::popupOpen(dialog));
        QQuickItem* frame = UiDriver::popupItem(dialog);
        bool warned = false;
        // The warning is found by its text among all the items. Those without a text property
        // yield an empty string and do not match.
        for (QQuickItem* item : UiDriver::allItems()) {
            if (UiDriver::isShown(item) && item->property("text").toString().startsWith(QStringLiteral("Key will be deleted.\n")))
                warned = true;
        }
        QVERIFY(warned);
        QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("OK"), frame)));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The list holds shortened names, so the long one has to be cut before it can be found and
        // removed.
        remaining.removeOne(cut(name));
        QTRY_COMPARE(shownNames(), remaining);
    }

    // With the last pair gone the view changes to its empty state, without a restart.
    QVERIFY(!UiDriver::item(QStringLiteral("keysColumn")));
    QVERIFY(UiDriver::item(QStringLiteral("noKeysLabel")));
    QVERIFY(!UiDriver::item(QStringLiteral("decryptWindowMenuButton")));
}

VAULTRIX_E2E_MAIN(TestKeyList)

#include "tst_e2e_keylist.moc"
