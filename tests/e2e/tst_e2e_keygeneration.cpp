/*
 * Drives the key pair dialog of the application window through UiDriver and checks the result on
 * screen, in the Documents folder and in the settings store. The tests share one window and one
 * store and build on each other: the first needs the store empty, the second creates alpha_1, and
 * the later ones use that pair as the taken name, the expected row count and the pair to delete.
 * Each later test closes its dialog or message again, so the next one can start from the main
 * window.
 */
#include "storetrouble.h"
#include "e2emain.h"
#include "testhome.h"
#include "uidriver.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QFile>
#include <QQuickItem>
#include <QSettings>
#include <QTest>

#include <memory>
#include <optional>

// A first key pair made through the generation dialog, and the dialog's feedback while typing.
class TestKeyGeneration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs the slots in the order declared here. This one has to stay ahead of the
    // generating test, because afterwards the store is no longer empty.
    void withoutPairsTheDecryptEntryIsHidden();
    // Leaves alpha_1 in the store for all the tests below. If it fails, they are likely to fail as
    // well.
    void generatedPairIsShownAtOnceAndWrittenToDocuments();
    void feedbackWhileTyping_data();
    void feedbackWhileTyping();
    void refusedPasswordCharacterIsSaid_data();
    void refusedPasswordCharacterIsSaid();
    // Kept last. Its rows try to change the store and expect alpha_1 to be there still after each
    // of them.
    void changeTheStoreDoesNotTakeIsSaid_data();
    void changeTheStoreDoesNotTakeIsSaid();

private:
    QObject* openDialog();
    QQuickItem* field(const char* name);
    QString shownMessage(const char* name);
};

namespace {
// Also part of the row's object name, keyPair_alpha_1, by which the tests find the list entry.
const QString kFirstName = QStringLiteral("alpha_1");
// Nine letters and digits, so it meets the 8-32 alphanumeric rule.
const QString kPassword = QStringLiteral("secret123");
}

// Runs once before the tests, so they all share the window started here.
void TestKeyGeneration::initTestCase()
{
    // The public key goes to the Documents folder, which generation does not create.
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    QVERIFY(UiDriver::start());
}

// The settings dialog object is looked up first, then the button is clicked, then the opening is
// awaited. A failure at any step gives nullptr, which callers turn into a test failure with
// QVERIFY(dialog), since a QVERIFY in here could not stop the calling test.
QObject* TestKeyGeneration::openDialog()
{
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    if (!dialog || !UiDriver::click(UiDriver::item(QStringLiteral("keyGenerateButton"))) || !UiDriver::waitOpen(dialog))
        return nullptr;
    return dialog;
}

// Looks the item up anew on each call, so no pointer is kept from one opening of the dialog to the
// next.
QQuickItem* TestKeyGeneration::field(const char* name)
{
    return UiDriver::item(QString::fromLatin1(name));
}

// The text of an error label when a user can see it, else empty.
QString TestKeyGeneration::shownMessage(const char* name)
{
    // A label that is not found and a label with no text both give an empty string, so comparing
    // with QString() means that no message is readable, not that the label is gone.
    const QQuickItem* label = UiDriver::item(QString::fromLatin1(name));
    return label ? label->property("text").toString() : QString();
}

void TestKeyGeneration::withoutPairsTheDecryptEntryIsHidden()
{
    QVERIFY(!UiDriver::item(QStringLiteral("decryptWindowMenuButton")));
    QVERIFY(!UiDriver::item(QStringLiteral("keysColumn")));
    // The positive counterpart of the two checks above: without it, a window that failed to load
    // its key view would pass as well.
    QQuickItem* empty = UiDriver::item(QStringLiteral("noKeysLabel"));
    QVERIFY(empty);
    QCOMPARE(empty->property("text").toString(), QStringLiteral("No keys available"));
}

void TestKeyGeneration::generatedPairIsShownAtOnceAndWrittenToDocuments()
{
    QObject* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->property("titleText").toString(), QStringLiteral("Generate key pair"));
    // Button searches are limited to the popup's own content, so a button with the same text
    // elsewhere in the window cannot be taken by mistake.
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QQuickItem* generate = UiDriver::button(QStringLiteral("Generate"), frame);
    QVERIFY(generate);
    QVERIFY(UiDriver::button(QStringLiteral("Cancel"), frame));
    // With all the fields empty the dialog must not offer generation.
    QVERIFY(!generate->isEnabled());

    // The name field has the focus from the start; Tab walks to the password fields.
    QTRY_VERIFY(field("keyPairNameTextField")->hasActiveFocus());
    // Keys go to whatever has the focus here, unlike typeInto, which names its field. That is what
    // puts the Tab order under test.
    UiDriver::typeText(kFirstName);
    UiDriver::pressKey(Qt::Key_Tab);
    QVERIFY(field("passwordTextField")->hasActiveFocus());
    UiDriver::typeText(kPassword);
    // Name and password are both acceptable by now, so the empty confirmation alone keeps the
    // button disabled.
    QVERIFY(!generate->isEnabled());
    UiDriver::pressKey(Qt::Key_Tab);
    QVERIFY(field("passwordCheckTextField")->hasActiveFocus());
    UiDriver::typeText(kPassword);
    QVERIFY(generate->isEnabled());
    QVERIFY(shownMessage("keyPairNameErrorMessage").isEmpty());
    QVERIFY(shownMessage("passwordErrorMessage").isEmpty());
    QVERIFY(shownMessage("passwordCheckErrorMessage").isEmpty());

    QVERIFY(UiDriver::click(generate));
    // Polled, because the dialog may need some event loop turns to close and the message to
    // appear.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_COMPARE(UiDriver::openMessages().size(), 1);
    QObject* message = UiDriver::openMessages().constFirst();
    QCOMPARE(message->property("title").toString(), QStringLiteral("Success"));
    // Just the beginning is fixed here. The full text is then read back from the message to
    // acknowledge it.
    QVERIFY(message->property("text").toString().startsWith(QStringLiteral("Key pair generated.")));
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));

    // Shown at once: the decrypt entry and the list row, no restart.
    QVERIFY(UiDriver::item(QStringLiteral("decryptWindowMenuButton")));
    QVERIFY(!UiDriver::item(QStringLiteral("noKeysLabel")));
    // The row carries the pair's name in its object name, and the label is then searched inside
    // that row.
    QQuickItem* row = UiDriver::item(QStringLiteral("keyPair_") + kFirstName);
    QVERIFY(row);
    QCOMPARE(UiDriver::item(QStringLiteral("keyNameLabel"), row)->property("text").toString(), kFirstName);

    // The Documents file holds exactly the stored public key.
    QFile pem(TestHome::documentsFile(kFirstName));
    QVERIFY(pem.open(QIODevice::ReadOnly));
    const QByteArray written = pem.readAll();
    QVERIFY(written.startsWith("-----BEGIN PUBLIC KEY-----\n"));
    // A handle of its own reads what was really stored, not what the window remembers. The caller
    // owns the returned object, hence the unique_ptr.
    const std::unique_ptr<QSettings> store(TestHome::newStoreHandle());
    // beginReadArray returns the array size, so 1 proves that a single click stored a single pair.
    QCOMPARE(store->beginReadArray(QStringLiteral("Keypairs")), 1);
    store->setArrayIndex(0);
    QCOMPARE(store->value(QStringLiteral("name")).toString(), kFirstName);
    // The store keeps the whole PEM text, header line included, encoded as Base64. Decoding it
    // must give the file's bytes back unchanged.
    QCOMPARE(QByteArray::fromBase64(store->value(QStringLiteral("publicKey")).toByteArray()), written);
    store->endArray();
}

void TestKeyGeneration::feedbackWhileTyping_data()
{
    // The first three columns are keys to type, the next four the texts expected afterwards, the
    // last the state of the Generate button.
    QTest::addColumn<QString>("nameKeys");
    QTest::addColumn<QString>("passwordKeys");
    // Null: the confirmation field is never touched.
    QTest::addColumn<QString>("confirmationKeys");
    QTest::addColumn<QString>("nameShown");
    QTest::addColumn<QString>("nameMessage");
    QTest::addColumn<QString>("passwordMessage");
    QTest::addColumn<QString>("confirmationMessage");
    QTest::addColumn<bool>("generateEnabled");

    const QString taken = QStringLiteral("A key pair with the same name exists.");
    const QString nameRule = QStringLiteral("Please enter 1-40 characters.");
    const QString passwordRule = QStringLiteral("Please enter 8-32 alphanumeric characters.");
    const QString mismatch = QStringLiteral("Confirmation password does not match.");
    const QString fortyOne = QString(41, QLatin1Char('k'));

    // Taken because the generating test stored alpha_1 earlier.
    QTest::newRow("taken name") << kFirstName << kPassword << kPassword
                                << kFirstName << taken << QString() << QString() << false;
    // Names are compared with regard to case, so ALPHA_1 does not collide with alpha_1.
    QTest::newRow("same name in other case is free") << QStringLiteral("ALPHA_1") << kPassword << kPassword
                                << QStringLiteral("ALPHA_1") << QString() << QString() << QString() << true;
    // The space, the hyphen and the u-umlaut are dropped one by one while typing, which leaves
    // "beta". In the name field this happens without a message.
    QTest::newRow("space hyphen and non-ASCII refused") << QStringLiteral("be ta-\u00fc") << kPassword << kPassword
                                << QStringLiteral("beta") << QString() << QString() << QString() << true;
    // 41 characters are typed and 40 stay, so the name remains valid and generation is allowed.
    QTest::newRow("41st character refused") << fortyOne << kPassword << kPassword
                                << fortyOne.left(40) << QString() << QString() << QString() << true;
    // The \b is a backspace: x is typed and removed again. An untouched empty name shows no
    // message, but one that was emptied by the user does.
    QTest::newRow("cleared name") << QStringLiteral("x\b") << kPassword << kPassword
                                << QString() << nameRule << QString() << QString() << false;
    // "secret1" is one short of the minimum of 8. The confirmation is the same text, so the length
    // rule is the one message expected.
    QTest::newRow("7-character password") << QStringLiteral("beta") << QStringLiteral("secret1")
                                << QStringLiteral("secret1") << QStringLiteral("beta") << QString()
                                << passwordRule << QString() << false;
    // The 33rd p is not taken, so the password is 32 characters long and equals the 32 typed as
    // confirmation. Had it been taken, the two would differ and the button would be disabled.
    QTest::newRow("33rd password character refused") << QStringLiteral("beta") << QString(33, QLatin1Char('p'))
                                << QString(32, QLatin1Char('p')) << QStringLiteral("beta") << QString()
                                << QString() << QString() << true;
    // The two differ in the last digit alone, secret123 against secret124.
    QTest::newRow("mismatched confirmation") << QStringLiteral("beta") << kPassword << QStringLiteral("secret124")
                                << QStringLiteral("beta") << QString() << QString() << mismatch << false;
    // No mismatch is reported before the user reaches the confirmation, yet the button is already
    // held back.
    QTest::newRow("confirmation not touched yet") << QStringLiteral("beta") << kPassword << QString()
                                << QStringLiteral("beta") << QString() << QString() << QString() << false;
}

// Runs once per row: opens the dialog, types the row's keys, compares texts, messages and button,
// then cancels so that the next row finds the dialog closed.
void TestKeyGeneration::feedbackWhileTyping()
{
    QFETCH(QString, nameKeys);
    QFETCH(QString, passwordKeys);
    QFETCH(QString, confirmationKeys);
    QFETCH(QString, nameShown);
    QFETCH(QString, nameMessage);
    QFETCH(QString, passwordMessage);
    QFETCH(QString, confirmationMessage);
    QFETCH(bool, generateEnabled);

    QObject* dialog = openDialog();
    QVERIFY(dialog);
    // Every opening starts empty and without messages.
    for (const char* name : { "keyPairNameTextField", "passwordTextField", "passwordCheckTextField" })
        QVERIFY(field(name)->property("text").toString().isEmpty());
    for (const char* name : { "keyPairNameErrorMessage", "passwordErrorMessage", "passwordCheckErrorMessage" })
        QVERIFY(shownMessage(name).isEmpty());
    QTRY_VERIFY(field("keyPairNameTextField")->hasActiveFocus());

    QVERIFY(UiDriver::typeInto(field("keyPairNameTextField"), nameKeys));
    QVERIFY(UiDriver::typeInto(field("passwordTextField"), passwordKeys));
    // Tests for null and not for empty, since typing an empty text could still touch the field by
    // giving it the focus.
    if (!confirmationKeys.isNull())
        QVERIFY(UiDriver::typeInto(field("passwordCheckTextField"), confirmationKeys));

    QCOMPARE(field("keyPairNameTextField")->property("text").toString(), nameShown);
    QCOMPARE(shownMessage("keyPairNameErrorMessage"), nameMessage);
    QCOMPARE(shownMessage("passwordErrorMessage"), passwordMessage);
    QCOMPARE(shownMessage("passwordCheckErrorMessage"), confirmationMessage);
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QCOMPARE(UiDriver::button(QStringLiteral("Generate"), frame)->isEnabled(), generateEnabled);

    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Cancel"), frame)));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // Still just alpha_1: cancelling stores nothing, even in the rows where Generate was enabled.
    QCOMPARE(UiDriver::items(QStringLiteral("keyNameLabel")).size(), 1);
}

// Typing "pass word!" stored "password" without a word, and the user later failed with the
// password they believed they chose.
void TestKeyGeneration::refusedPasswordCharacterIsSaid_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("labelName");
    // Typed into the field in turn; a null entry pastes "pass word" instead.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");

    const QString hint = QStringLiteral("Only letters and digits can be entered.");
    const QString password = QStringLiteral("passwordTextField");
    const QString passwordLabel = QStringLiteral("passwordErrorMessage");
    // The space and the mark are dropped. What remains has 8 characters and satisfies the length
    // rule, so the hint is the sole message to expect.
    QTest::newRow("space and mark") << password << passwordLabel << QStringList { "pass word!" }
                                    << "password" << hint;
    // The accepted 1 changes the text to password1, and with that the hint goes away.
    QTest::newRow("said until the field changes") << password << passwordLabel << QStringList { "pass word!", "1" }
                                    << "password1" << QString();
    // "pass-" leaves "pass" and the hint. The backspace then changes the text to "pas", 3
    // characters, so the hint gives way to the length rule.
    QTest::newRow("then the length rule again") << password << passwordLabel << QStringList { "pass-", "\b" }
                                    << "pas" << QStringLiteral("Please enter 8-32 alphanumeric characters.");
    // The paste is refused as a whole and not stripped of its space. 8 and 9 characters make 17,
    // well below 32, so the space is the reason and not the length.
    QTest::newRow("refused paste") << password << passwordLabel << QStringList { "secret12", QString() }
                                   << "secret12" << hint;
    // The confirmation already equals the password when the accented letter is refused, so the
    // hint is not mixed up with a mismatch.
    QTest::newRow("in the confirmation") << "passwordCheckTextField" << "passwordCheckErrorMessage"
                                         << QStringList { "secret12", "\u00e9" } << "secret12" << hint;
}

void TestKeyGeneration::refusedPasswordCharacterIsSaid()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, labelName);
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    QFETCH(QString, message);

    QObject* dialog = openDialog();
    QVERIFY(dialog);
    // Without a matching password in place, the confirmation row would run into the mismatch
    // message.
    if (fieldName == QLatin1String("passwordCheckTextField"))
        QVERIFY(UiDriver::typeInto(field("passwordTextField"), QStringLiteral("secret12")));
    QQuickItem* input = field(qPrintable(fieldName));
    // typeText and the paste shortcut both act on the focused item, so the field needs the focus
    // first.
    QVERIFY(UiDriver::click(input));
    for (const QString& typed : keys) {
        // QString() stays null inside the list, which tells the paste step apart from text to
        // type.
        if (typed.isNull()) {
            QGuiApplication::clipboard()->setText(QStringLiteral("pass word"));
            QTest::keySequence(UiDriver::window(), QKeySequence::Paste);
            // Lets the paste be handled before the text is compared, as that comparison does not
            // poll.
            QTest::qWait(20);
        } else {
            UiDriver::typeText(typed);
        }
    }
    QCOMPARE(input->property("text").toString(), shown);
    QTRY_COMPARE(shownMessage(qPrintable(labelName)), message);

    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Cancel"), UiDriver::popupItem(dialog))));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestKeyGeneration::changeTheStoreDoesNotTakeIsSaid_data()
{
    QTest::addColumn<bool>("generate"); // else delete
    QTest::addColumn<bool>("diskFull");  // else another Vaultrix holds the store
    QTest::addColumn<QString>("message");

    const QString busy = QStringLiteral("Another Vaultrix is changing the key store, so nothing was changed. Try again in a moment.");
    const QString full = QStringLiteral("The key store could not be written, so nothing was changed. Check that the disk has free space.");
    // The generation rows use the free name beta_2, the deletion rows the stored alpha_1, so the
    // store is the only obstacle in either case.
    QTest::newRow("generation, store locked") << true << false << busy;
    QTest::newRow("deletion, store locked") << false << false << busy;
    QTest::newRow("generation, disk full") << true << true << full;
    QTest::newRow("deletion, disk full") << false << true << full;
}

// Sets up the trouble, makes the change through the window, then checks that the user is told and
// that list, store view and Documents folder show no trace of the attempt.
void TestKeyGeneration::changeTheStoreDoesNotTakeIsSaid()
{
    QFETCH(bool, generate);
    QFETCH(bool, diskFull);
    QFETCH(QString, message);
    const QString other = QStringLiteral("beta_2");
    QVERIFY(UiDriver::item(QStringLiteral("keyPair_") + kFirstName));

    // Optional, so that a row creates just the trouble it needs. It then lasts until the function
    // returns, also when a failed check returns early.
    std::optional<StoreTrouble::HeldLock> lock;
#ifdef Q_OS_LINUX
    std::optional<StoreTrouble::FullFolder> full;
#endif
    if (diskFull) {
#ifdef Q_OS_LINUX
        full.emplace(false);
        // Where a full folder cannot be produced the row is skipped with the reason. Where it can,
        // a problem in setting it up counts as a failure.
        if (!StoreTrouble::FullFolder::kPossible)
            QSKIP(qPrintable(full->problem()));
        QVERIFY2(full->problem().isEmpty(), qPrintable(full->problem()));
#else
        QSKIP("needs a small tmpfs mounted as root");
#endif
    } else {
        // Taken before the dialog opens, so it is already held when the change reaches the store.
        lock.emplace();
        QVERIFY(lock->held());
    }
    if (generate) {
        QObject* dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(UiDriver::typeInto(field("keyPairNameTextField"), other));
        QVERIFY(UiDriver::typeInto(field("passwordTextField"), kPassword));
        QVERIFY(UiDriver::typeInto(field("passwordCheckTextField"), kPassword));
        QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Generate"), UiDriver::popupItem(dialog))));
        // The dialog closes although the store refused the change. The refusal is told in a
        // separate message.
        QTRY_VERIFY(!dialog->property("visible").toBool());
    } else {
        QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
        QVERIFY(dialog);
        // Each row has a delete button of the same object name, so it is searched inside the row
        // of alpha_1.
        QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("delKeyButton"), UiDriver::item(QStringLiteral("keyPair_") + kFirstName))));
        QTRY_VERIFY(UiDriver::popupOpen(dialog));
        QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("OK"), UiDriver::popupItem(dialog))));
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    // Said, and the list is as the store holds it.
    QTRY_COMPARE(UiDriver::openMessages().size(), 1);
    const QString text = UiDriver::openMessages().constFirst()->property("text").toString();
    QCOMPARE(text, message);
    QVERIFY(UiDriver::acknowledgeMessage(text));
    // Covers both kinds of row: a refused deletion keeps alpha_1, and a refused generation neither
    // lists beta_2 nor leaves its public key file behind.
    QVERIFY(UiDriver::item(QStringLiteral("keyPair_") + kFirstName));
    QVERIFY(!UiDriver::item(QStringLiteral("keyPair_") + other));
    QVERIFY(!QFileInfo::exists(TestHome::documentsFile(other)));
}

// The class is declared in this source file, so the moc output for its Q_OBJECT has to be included
// below, after the class.
VAULTRIX_E2E_MAIN(TestKeyGeneration)

#include "tst_e2e_keygeneration.moc"
