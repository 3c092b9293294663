/*
 * Drives the key manager's back-up, import and password-change menu in the running program, then
 * checks the results on screen, in the key store and in the files written. A test answers the file
 * dialog through a handler, picks a menu entry, fills in the dialog and acknowledges the closing
 * message. The tests share one window and one store, and the pairs made by earlier tests stay
 * there for later ones. They therefore depend on their order and are not meant to run singly. What
 * is stored is proved by decrypting it with the expected password and, in several tests, by
 * failing to with the one that must not work.
 */
#include "e2emain.h"
#include "modelessmedium.h"
#include "testfiles.h"
#include "testhome.h"
#include "testkeys.h"
#include "uidriver.h"

#include "crypto/pemkeys.h"
#include "frame/filedialogs.h"
#include "keymanager.h"
#include "keys/keybackup.h"
#include "keys/keystore.h"

#include <QDir>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The key manager's back-up and import menu, driven the way a user does.
class TestKeyBackupMenu : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first, then the test slots in the order declared here, with
    // cleanup after each. The order matters: changePasswordThroughTheMenu expects alpha to be the
    // sole pair, importBackupAfterAWrongPassword expects alpha and bravo, and
    // storeFoundDamagedIsAnnounced expects exactly three pairs. A new test that stores a pair
    // belongs after those.
    void initTestCase();
    void cleanup();
    void backupThroughTheMenu();
    void backupOntoAMemoryStickSaysOthersCanReadIt();
    void changePasswordThroughTheMenu();
    void importBackupAfterAWrongPassword();
    void importUnencryptedKeyWithANewPassword();
    void refusedFileIsExplained();
    void storeFoundDamagedIsAnnounced();
    void keyWhosePasswordBreaksTheRuleTakesANewOne();
    void importNewPasswordDroppedRefusedCharactersSilently();
    void importProposedANameTheRuleRefusesAndGaveNoReason();
    void newPasswordOfAChangeDroppedRefusedCharactersSilently();

private:
    // Returns false when the button, the menu or the entry cannot be reached, so callers wrap it
    // in QVERIFY or pass the failure on.
    bool openMenuEntry(const QString& text);
    // The change-password dialog for the stored pair name, open.
    QObject* passwordChangeDialog(const QString& name);
    // Opens the import dialog with file as the user's choice. Returns null if the dialog does not
    // open, so a file that is refused beforehand cannot be tested through it.
    QObject* importDialog(const QString& file);
    // The import dialog for an unencrypted file of test key number key.
    QObject* plainKeyImportDialog(const QString& fileName, int key);

    // Holds the key files the tests write and is deleted with the test object. File names in it
    // must differ between tests, and they matter for keys without a name of their own: the import
    // dialog proposes the base name.
    QTemporaryDir m_files;
};

namespace {
// Made of letters and digits, so it can be typed into the password fields. It differs from
// "password", which is what the fields leave of "pass word!", so the tests on dropped characters
// can tell the two apart.
const QString kPassword = QStringLiteral("password1");
const QString kBackupPassword = QStringLiteral("Restore2024");
const QString kImported = QStringLiteral("Key pair imported. Its encryption key has been saved in the Documents folder.");

// The text of the message label under root when a user can see it, else empty.
QString shownMessage(const char* name, QQuickItem* root)
{
    // An empty result stands both for no label found and for a label without text; the tests treat
    // either as no message.
    const QQuickItem* label = UiDriver::item(QString::fromLatin1(name), root);
    return label ? label->property("text").toString() : QString();
}

// Asks the running window's key manager rather than opening the store separately. The result stays
// empty when there is no such object or the call fails, as well as when nothing is stored under
// name.
QString storedPrivateKey(const QString& name)
{
    QObject* keyManager = UiDriver::object(QStringLiteral("keyManager"));
    QString stored;
    if (keyManager)
        QMetaObject::invokeMethod(keyManager, "getPrivateKey", Q_RETURN_ARG(QString, stored), Q_ARG(QString, name));
    return stored;
}
}

void TestKeyBackupMenu::initTestCase()
{
    // Without a valid directory and a Documents folder, the file checks in the tests would fail
    // for reasons that have nothing to do with the menu.
    QVERIFY(m_files.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        // The block ends this key manager before the window starts, so the program finds alpha
        // already stored, as it would after an earlier session.
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("alpha"), kPassword), 1UL);
    }
    QVERIFY(UiDriver::start());
}

void TestKeyBackupMenu::cleanup()
{
    // The handlers outlive the test that set them. Left in place, they would hand an old path to
    // the next test that opens a file dialog.
    FileDialogs::setSaveFileHandler({});
    FileDialogs::setOpenFileHandler({});
    // The list is read anew on each pass because acknowledging a message shortens it. A test that
    // failed halfway may have left several open.
    while (!UiDriver::openMessageTexts().isEmpty())
        UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().last());
    // A dialog a failed test left open would stand in the next one's way.
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    if (UiDriver::popupOpen(dialog)) {
        UiDriver::pressKey(Qt::Key_Escape);
        // Closing can take a moment, so this polls instead of checking once; the next test must
        // not start with the dialog still open.
        QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    }
}

bool TestKeyBackupMenu::openMenuEntry(const QString& text)
{
    // Each step depends on the one before: the button opens the menu, and the entry can be clicked
    // only once the menu is open.
    if (!UiDriver::click(UiDriver::item(QStringLiteral("keyBackupMenuButton"))))
        return false;
    QObject* menu = UiDriver::object(QStringLiteral("keyBackupMenu"));
    if (!menu || !UiDriver::waitOpen(menu))
        return false;
    return UiDriver::click(UiDriver::button(text));
}

QObject* TestKeyBackupMenu::importDialog(const QString& file)
{
    // Set before the menu entry is clicked, because choosing the entry asks for the file. The
    // lambda copies file, since it is kept after this method returns.
    FileDialogs::setOpenFileHandler([file](const QString&, const QString&, const QString&) { return file; });
    // Import and password change share this one dialog object, which is why tests check titleText
    // to see which of the two is showing.
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    if (!dialog || !openMenuEntry(QStringLiteral("Import key pair...")) || !UiDriver::waitOpen(dialog))
        return nullptr;
    return dialog;
}

QObject* TestKeyBackupMenu::plainKeyImportDialog(const QString& fileName, int key)
{
    // The file name decides the proposed pair name, as a plain key file carries none: "echo.key"
    // gives "echo".
    const QString file = m_files.filePath(fileName);
    if (!TestFiles::write(file, TestKeys::privatePem(TestKeys::key(key), TestKeys::PrivateForm::PlainPkcs8)))
        return nullptr;
    return importDialog(file);
}

QObject* TestKeyBackupMenu::passwordChangeDialog(const QString& name)
{
    // This label ends in the single character U+2026, while the import entry ends in three full
    // stops. The two spellings are not interchangeable when looking up a button by its text.
    if (!openMenuEntry(QString::fromUtf8("Change password\u2026")))
        return nullptr;
    QQuickItem* entry = nullptr;
    const QString entryName = QStringLiteral("changePassword_") + name;
    // The entry for the pair may appear a little after the menu, so it is looked up again on every
    // poll for up to five seconds. The lambda writes to entry by reference, so the click uses the
    // item the last poll found. For alpha the name looked for is "changePassword_alpha".
    if (!QTest::qWaitFor([&] { return (entry = UiDriver::item(entryName)) && entry->isVisible(); }, 5000)
        || !UiDriver::click(entry))
        return nullptr;
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    return dialog && UiDriver::waitOpen(dialog) ? dialog : nullptr;
}

void TestKeyBackupMenu::backupThroughTheMenu()
{
    const QString target = m_files.filePath(QStringLiteral("alpha-backup.pem"));
    FileDialogs::setSaveFileHandler([target](const QString&, const QString&, const QString&) { return target; });
    QVERIFY(openMenuEntry(QStringLiteral("Back up key pair")));
    // The pair names are offered after the menu entry is clicked, so the button named alpha is
    // waited for before the click.
    QVERIFY(QTest::qWaitFor([] { return UiDriver::button(QStringLiteral("alpha")) != nullptr; }, 5000));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("alpha"))));

    QTRY_VERIFY(!UiDriver::openMessageTexts().isEmpty());
    QVERIFY(UiDriver::acknowledgeMessage(
        QStringLiteral("Key pair backed up. Keep the file in a safe place; it opens only with the key pair's password.")));
    // The file begins with readable lines that carry the pair's name, ahead of the key itself.
    QVERIFY(TestFiles::read(target).startsWith("Vaultrix key pair back-up\nName: alpha\n"));
#ifndef Q_OS_WIN // the back-up takes the access list of its folder there (docs/windows.md)
    QVERIFY(!TestFiles::openToOthers(target));
#endif
}

void TestKeyBackupMenu::backupOntoAMemoryStickSaysOthersCanReadIt()
{
    const QString stick = m_files.filePath(QStringLiteral("stick"));
    const ModelessMedium medium(stick);
    // Where the medium cannot be mounted, the test is skipped with the reason given. QSKIP leaves
    // the function, so nothing below runs without the medium.
    if (!medium.mounted())
        QSKIP(qPrintable(medium.why()));
    // Once failed on the mode change that FAT refuses, or kept quiet where exFAT ignores it.
    const QString target = stick + QStringLiteral("/alpha-backup.pem");
    FileDialogs::setSaveFileHandler([target](const QString&, const QString&, const QString&) { return target; });
    QVERIFY(openMenuEntry(QStringLiteral("Back up key pair")));
    QVERIFY(QTest::qWaitFor([] { return UiDriver::button(QStringLiteral("alpha")) != nullptr; }, 5000));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("alpha"))));
    QTRY_VERIFY(!UiDriver::openMessageTexts().isEmpty());
    // The back-up must succeed here too, but with a different message from the usual one: the user
    // has to learn that the file is readable by others.
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral(
        "Key pair backed up. This medium cannot restrict who reads the file (FAT or exFAT); the private key in it stays "
        "encrypted, so keep the password to yourself.")));
    QVERIFY(TestFiles::read(target).startsWith("Vaultrix key pair back-up\nName: alpha\n"));
}

void TestKeyBackupMenu::changePasswordThroughTheMenu()
{
    // Read before the change, to show afterwards that a new password leaves the key itself alone.
    const QString publicBefore = Keys::KeyStore().publicKey(QStringLiteral("alpha"));
    QObject* dialog = passwordChangeDialog(QStringLiteral("alpha"));
    QVERIFY(dialog);
    QCOMPARE(dialog->property("titleText").toString(), QStringLiteral("Change password"));
    // Lookups are limited to the dialog's own content, so an item of the same name or label
    // elsewhere in the window is not picked up.
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QQuickItem* change = UiDriver::button(QStringLiteral("Change"), frame);
    QVERIFY(change);

    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("currentPasswordTextField"), frame), QStringLiteral("Wrong2024")));
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("newPasswordTextField"), frame), QStringLiteral("Chang3dPass")));
    // Change stays disabled until both new entries agree. It does not depend on the current
    // password being right: that is found out on the click, and so the wrong one typed above still
    // lets the button be enabled.
    QVERIFY(!change->isEnabled());
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("newPasswordCheckTextField"), frame), QStringLiteral("Chang3dPass")));
    QVERIFY(change->isEnabled());
    QVERIFY(UiDriver::click(change));
    // A mistyped current password keeps the dialog open and says so.
    QVERIFY(UiDriver::popupOpen(dialog));
    // The error label is shown and hidden through its opacity, 1 for shown and 0 for hidden, so
    // finding the item alone would prove nothing.
    QQuickItem* error = UiDriver::item(QStringLiteral("currentPasswordErrorMessage"), frame);
    QCOMPARE(error->property("opacity").toReal(), 1.0);
    // The refused attempt must not have touched the store: the key still opens with the old
    // password.
    QVERIFY(Crypto::readEncryptedPrivateKey(Keys::KeyStore().privateKey(QStringLiteral("alpha")).toUtf8(), kPassword.toUtf8()));

    // Only the current password is typed again; the two new entries are still in their fields from
    // the first attempt.
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("currentPasswordTextField"), frame), kPassword));
    QVERIFY(UiDriver::click(change));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral(
        "Password changed. The encryption key stays the same; back-ups made before still open only with the old password.")));
    // A fresh KeyStore reads what was actually stored, independently of what the window holds.
    const Keys::KeyStore after;
    QCOMPARE(after.names(), QStringList { QStringLiteral("alpha") });
    QCOMPARE(after.publicKey(QStringLiteral("alpha")), publicBefore);
    QVERIFY(Crypto::readEncryptedPrivateKey(after.privateKey(QStringLiteral("alpha")).toUtf8(), "Chang3dPass"));
    // Opening with the new password is not enough; the old one must have stopped working as well.
    QVERIFY(!Crypto::readEncryptedPrivateKey(after.privateKey(QStringLiteral("alpha")).toUtf8(), kPassword.toUtf8()));
}

void TestKeyBackupMenu::importBackupAfterAWrongPassword()
{
    const QString file = m_files.filePath(QStringLiteral("bravo.pem"));
    // The back-up is built from its three parts: the name, the private key encrypted with
    // kBackupPassword, and the public key. That password is unlike the ones used for the other
    // pairs, so a mix-up would show.
    QVERIFY(TestFiles::write(file, Keys::backupFileText({ QStringLiteral("bravo"), TestKeys::encryptedPrivatePem(0, kBackupPassword),
                                                     QString::fromLatin1(TestKeys::publicPem(0)) })));
    QObject* dialog = importDialog(file);
    QVERIFY(dialog);
    QCOMPARE(dialog->property("titleText").toString(), QStringLiteral("Import key pair"));
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QCOMPARE(UiDriver::item(QStringLiteral("importNameTextField"), frame)->property("text").toString(), QStringLiteral("bravo"));
    // An encrypted key keeps the password it came with, so no new one is asked for.
    QVERIFY(!UiDriver::item(QStringLiteral("importNewPasswordTextField"), frame));

    QQuickItem* password = UiDriver::item(QStringLiteral("importPasswordTextField"), frame);
    QVERIFY(UiDriver::typeInto(password, QStringLiteral("Wrong2024")));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Import"), frame)));
    QVERIFY(UiDriver::popupOpen(dialog));
    QQuickItem* error = UiDriver::item(QStringLiteral("importPasswordErrorMessage"), frame);
    QCOMPARE(error->property("text").toString(), QStringLiteral("Password is incorrect."));
    QCOMPARE(error->property("opacity").toReal(), 1.0);

    QVERIFY(UiDriver::typeInto(password, kBackupPassword));
    // Typing in the field takes the error away before the next attempt, so an old error is not
    // left beside a new entry.
    QCOMPARE(error->property("opacity").toReal(), 0.0);
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Import"), frame)));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(UiDriver::acknowledgeMessage(
        QStringLiteral("Key pair imported. Its encryption key has been saved in the Documents folder.")));
    // Compares the complete list in its order on screen, so it also fails if the refused first
    // attempt had stored a pair.
    QCOMPARE(UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text"), (QStringList { "alpha", "bravo" }));
    // The encryption key saved in the Documents folder must equal the public key of the pair byte
    // for byte.
    QCOMPARE(TestFiles::read(TestHome::documentsFile(QStringLiteral("bravo"))), TestKeys::publicPem(0));
}

void TestKeyBackupMenu::importUnencryptedKeyWithANewPassword()
{
    const QString file = m_files.filePath(QStringLiteral("charlie.key"));
    QVERIFY(TestFiles::write(file, TestKeys::privatePem(TestKeys::key(1), TestKeys::PrivateForm::PlainPkcs8)));
    QObject* dialog = importDialog(file);
    QVERIFY(dialog);
    QQuickItem* frame = UiDriver::popupItem(dialog);
    // The file holds no pair name, so the proposal comes from "charlie.key" without its ending.
    QCOMPARE(UiDriver::item(QStringLiteral("importNameTextField"), frame)->property("text").toString(), QStringLiteral("charlie"));
    QVERIFY(UiDriver::item(QStringLiteral("importUnencryptedKeyNote"), frame));
    QQuickItem* importButton = UiDriver::button(QStringLiteral("Import"), frame);
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("importNewPasswordTextField"), frame), QStringLiteral("N3wPassw0rd")));
    // With one of the two entries filled in, Import must stay disabled; the matching second entry
    // enables it.
    QVERIFY(!importButton->isEnabled());
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("importPasswordCheckTextField"), frame), QStringLiteral("N3wPassw0rd")));
    QVERIFY(importButton->isEnabled());
    QVERIFY(UiDriver::click(importButton));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(UiDriver::acknowledgeMessage(
        QStringLiteral("Key pair imported. Its encryption key has been saved in the Documents folder.")));
    QVERIFY(UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text").contains(QStringLiteral("charlie")));
}

void TestKeyBackupMenu::refusedFileIsExplained()
{
    const QString file = m_files.filePath(QStringLiteral("small.pem"));
    // A sound key of 1024 bits, so its size is what gets it refused.
    QVERIFY(TestFiles::write(file, TestKeys::privatePem(TestKeys::otherKey(1024), TestKeys::PrivateForm::PlainPkcs8)));
    // importDialog() is not used here because it waits for the dialog to open, and this file must
    // be refused with a message and no dialog.
    FileDialogs::setOpenFileHandler([file](const QString&, const QString&, const QString&) { return file; });
    QVERIFY(openMenuEntry(QStringLiteral("Import key pair...")));
    QTRY_VERIFY(!UiDriver::openMessageTexts().isEmpty());
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("Only RSA-2048 keys can be imported.")));
    QVERIFY(!UiDriver::popupOpen(UiDriver::object(QStringLiteral("mainWindowSettingsDialog"))));
}

void TestKeyBackupMenu::storeFoundDamagedIsAnnounced()
{
#ifdef Q_OS_WIN
    QSKIP("the damage is made by editing the INI store's text; on Windows the store is the registry");
#endif
    // Another program damaged the store while the window was open; the next change finds it.
    QScopedPointer<QSettings> handle(TestHome::newStoreHandle());
    const QString store = handle->fileName();
    QByteArray file = TestFiles::read(store);
    // The three pairs are alpha, bravo and charlie, from the tests before. QSettings keeps the
    // length of an array under "size", and this check makes sure the replacement below has
    // something to change.
    QVERIFY(file.contains("size=3"));
    // A negative count is one no store could have. QByteArray::replace() changes file itself, so
    // from here on file holds the damaged text, which the kept copy is compared with further down.
    QVERIFY(TestFiles::write(store, file.replace("size=3", "size=-3")));

    QObject* keyManager = UiDriver::object(QStringLiteral("keyManager"));
    QVERIFY(keyManager);
    // The deletion is just a means to make the program use the store again. invokeMethod() matches
    // by argument type, so delKey is given a QVariant where getPrivateKey takes a QString.
    QVERIFY(QMetaObject::invokeMethod(keyManager, "delKey", Q_ARG(QVariant, QStringLiteral("charlie"))));
    QTRY_VERIFY(!UiDriver::openMessageTexts().isEmpty());
    const QString copy = keyManager->property("damagedStoreCopy").toString();
    QVERIFY(!copy.isEmpty());
    // The copy must be the damaged file exactly as found, not a repaired one.
    QCOMPARE(TestFiles::read(copy), file);
    // Contains zero-width spaces (U+200B) where the path may wrap. They are removed before the
    // part after the first line break is compared with the real path.
    const QString shown = UiDriver::openMessageTexts().last();
    QVERIFY2(shown.startsWith(QStringLiteral("The key store is damaged. Every key pair that could be read is listed. "
                                             "A copy of the damaged file was kept as:\n")),
             qPrintable(shown));
    // The path may break after its separators.
    QCOMPARE(QString(shown).remove(QChar(0x200B)).section(QLatin1Char('\n'), 1), copy);
    // Acknowledged with the text as shown, zero-width spaces included. alpha has to survive the
    // damage, since a later test relies on that name being taken.
    QVERIFY(UiDriver::acknowledgeMessage(shown));
}

void TestKeyBackupMenu::keyWhosePasswordBreaksTheRuleTakesANewOne()
{
    // Stored under its own password, the key could never be opened in the decrypt window, whose
    // password field takes only letters and digits.
    const QString ownPassword = QStringLiteral("own pass!");
    const QString file = m_files.filePath(QStringLiteral("delta.pem"));
    // Written as a bare encrypted key without the back-up's header lines, as another program might
    // supply it.
    QVERIFY(TestFiles::write(file, TestKeys::encryptedPrivatePem(2, ownPassword).toLatin1()));
    QObject* dialog = importDialog(file);
    QVERIFY(dialog);
    QQuickItem* frame = UiDriver::popupItem(dialog);
    // Unlike the fields for a new password, this one must accept any character, or such a key
    // could not be opened at all.
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("importPasswordTextField"), frame), ownPassword));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Import"), frame)));

    // Opened: the new password is asked for in the same dialog.
    QVERIFY(UiDriver::popupOpen(dialog));
    // The dialog swaps its fields in place after the password has been accepted, so the new field
    // is waited for.
    QTRY_VERIFY(UiDriver::item(QStringLiteral("importNewPasswordTextField"), frame));
    QVERIFY(!UiDriver::item(QStringLiteral("importPasswordTextField"), frame));
    QCOMPARE(UiDriver::item(QStringLiteral("importUnencryptedKeyNote"), frame)->property("text").toString(),
             QStringLiteral("This key's password does not follow the password rule. Choose a new one to store it with."));
    // Opening the key must not store it yet; delta may appear in the list only after a new
    // password has been chosen.
    QCOMPARE(UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text").contains(QStringLiteral("delta")), false);
    QQuickItem* importButton = UiDriver::button(QStringLiteral("Import"), frame);
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("importNewPasswordTextField"), frame), QStringLiteral("N3wPassw0rd")));
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("importPasswordCheckTextField"), frame), QStringLiteral("N3wPassw0rd")));
    QVERIFY(importButton->isEnabled());
    QVERIFY(UiDriver::click(importButton));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(UiDriver::acknowledgeMessage(
        QStringLiteral("Key pair imported. Its encryption key has been saved in the Documents folder.")));

    QObject* keyManager = UiDriver::object(QStringLiteral("keyManager"));
    QVERIFY(keyManager);
    QString stored;
    QVERIFY(QMetaObject::invokeMethod(keyManager, "getPrivateKey", Q_RETURN_ARG(QString, stored), Q_ARG(QString, QStringLiteral("delta"))));
    QVERIFY(Crypto::readEncryptedPrivateKey(stored.toUtf8(), "N3wPassw0rd"));
    // The key has been encrypted anew for the store, so the password from the file no longer opens
    // it.
    QVERIFY(!Crypto::readEncryptedPrivateKey(stored.toUtf8(), ownPassword.toUtf8()));
}

// Typing "pass word!" as the new password of an unencrypted key stored it under "password" with
// no hint, so the password the user chose never opened the pair.
void TestKeyBackupMenu::importNewPasswordDroppedRefusedCharactersSilently()
{
    QObject* dialog = plainKeyImportDialog(QStringLiteral("echo.key"), 3);
    QVERIFY(dialog);
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QQuickItem* password = UiDriver::item(QStringLiteral("importNewPasswordTextField"), frame);
    QQuickItem* confirmation = UiDriver::item(QStringLiteral("importPasswordCheckTextField"), frame);
    QQuickItem* importButton = UiDriver::button(QStringLiteral("Import"), frame);
    const QString hint = QStringLiteral("Only letters and digits can be entered.");

    QVERIFY(UiDriver::typeInto(password, QStringLiteral("pass word!")));
    // The field drops the space and the exclamation mark, which leaves "password".
    QCOMPARE(password->property("text").toString(), QStringLiteral("password"));
    QCOMPARE(shownMessage("importNewPasswordErrorMessage", frame), hint);
    QVERIFY(UiDriver::typeInto(confirmation, QStringLiteral("pass word!")));
    // Both fields now hold the same "password". Comparing them would find a match, so it is the
    // dropped characters that must keep Import disabled.
    QCOMPARE(shownMessage("importPasswordCheckErrorMessage", frame), hint);
    // Neither the button nor Enter stores the pair under what is left.
    QVERIFY(!importButton->isEnabled());
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::popupOpen(dialog));
    // The dialog staying open does not prove that nothing was saved, so the store is asked as
    // well.
    QVERIFY(storedPrivateKey(QStringLiteral("echo")).isEmpty());

    // Typed again without them, the pair is stored under what was typed.
    QVERIFY(UiDriver::typeInto(password, QStringLiteral("passw0rd7")));
    // The new entry replaces the old text and nothing is dropped from it, so the hint must go.
    QCOMPARE(shownMessage("importNewPasswordErrorMessage", frame), QString());
    QVERIFY(UiDriver::typeInto(confirmation, QStringLiteral("passw0rd7")));
    QCOMPARE(shownMessage("importPasswordCheckErrorMessage", frame), QString());
    QVERIFY(importButton->isEnabled());
    QVERIFY(UiDriver::click(importButton));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(UiDriver::acknowledgeMessage(kImported));
    const QString stored = storedPrivateKey(QStringLiteral("echo"));
    QVERIFY(Crypto::readEncryptedPrivateKey(stored.toUtf8(), "passw0rd7"));
    QVERIFY(!Crypto::readEncryptedPrivateKey(stored.toUtf8(), "password"));
}

// gamma-plain.pem proposed "gamma-plain", which the name rule refuses: no message, Import
// disabled without a reason, and later "Please enter 1-40 characters." for a nine-character name.
void TestKeyBackupMenu::importProposedANameTheRuleRefusesAndGaveNoReason()
{
    QObject* dialog = plainKeyImportDialog(QStringLiteral("gamma-plain.pem"), 4);
    QVERIFY(dialog);
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QQuickItem* name = UiDriver::item(QStringLiteral("importNameTextField"), frame);
    QQuickItem* importButton = UiDriver::button(QStringLiteral("Import"), frame);
    // The hyphen, which the name rule refuses, is replaced with an underscore in the proposal.
    QCOMPARE(name->property("text").toString(), QStringLiteral("gamma_plain"));
    QCOMPARE(shownMessage("importNameErrorMessage", frame), QString());
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("importNewPasswordTextField"), frame), QStringLiteral("N3wPassw0rd")));
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("importPasswordCheckTextField"), frame), QStringLiteral("N3wPassw0rd")));
    // Both passwords are filled in before the names are tried, so in the loop below the name is
    // the one thing that can disable Import.
    QVERIFY(importButton->isEnabled());

    // A name that breaks the rule says which part, in the generation dialog's words.
    const QList<std::pair<QString, QString>> names = {
        { QString(), QStringLiteral("Please enter 1-40 characters.") },
        { QStringLiteral("alpha"), QStringLiteral("A key pair with the same name exists.") },
        { QStringLiteral("gamma-plain"), QStringLiteral("Only letters, digits and underscores can be entered.") },
    };
    for (const auto& [text, message] : names) {
        // Set as a proposal is, for a name no key could be typed into.
        QVERIFY(name->setProperty("text", text));
        // The three names break different parts of the rule: the empty one is too short, alpha is
        // already stored, and gamma-plain contains a hyphen. Each must give its own message.
        QCOMPARE(shownMessage("importNameErrorMessage", frame), message);
        QVERIFY(!importButton->isEnabled());
    }
    QVERIFY(UiDriver::typeInto(name, QStringLiteral("gamma_plain")));
    // After three refusals a good name must clear the message, and the passwords entered earlier
    // must still count.
    QCOMPARE(shownMessage("importNameErrorMessage", frame), QString());
    QVERIFY(UiDriver::click(importButton));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(UiDriver::acknowledgeMessage(kImported));
    QVERIFY(UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text").contains(QStringLiteral("gamma_plain")));
}

// Typing "pass word!" as the new password of a change stored the pair under "password" with no
// hint, so the password the user chose never opened it again.
void TestKeyBackupMenu::newPasswordOfAChangeDroppedRefusedCharactersSilently()
{
    QObject* keyManager = UiDriver::object(QStringLiteral("keyManager"));
    unsigned long generated = 0;
    // Generated through the running key manager, so the open window knows the pair and can offer
    // it in its menu.
    QVERIFY(QMetaObject::invokeMethod(keyManager, "generateKeyPair", Q_RETURN_ARG(unsigned long, generated),
                                      Q_ARG(QString, QStringLiteral("foxtrot")), Q_ARG(QString, kPassword)));
    QCOMPARE(generated, 1UL);
    QObject* dialog = passwordChangeDialog(QStringLiteral("foxtrot"));
    QVERIFY(dialog);
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QQuickItem* password = UiDriver::item(QStringLiteral("newPasswordTextField"), frame);
    QQuickItem* confirmation = UiDriver::item(QStringLiteral("newPasswordCheckTextField"), frame);
    QQuickItem* change = UiDriver::button(QStringLiteral("Change"), frame);
    const QString hint = QStringLiteral("Only letters and digits can be entered.");
    // The correct current password is entered first, so a disabled Change button can be put down
    // to the new password alone.
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("currentPasswordTextField"), frame), kPassword));

    QVERIFY(UiDriver::typeInto(password, QStringLiteral("pass word!")));
    QCOMPARE(password->property("text").toString(), QStringLiteral("password"));
    QCOMPARE(shownMessage("newPasswordErrorMessage", frame), hint);
    QVERIFY(UiDriver::typeInto(confirmation, QStringLiteral("pass word!")));
    // As with the import, both fields are left with "password", so agreement between them must not
    // be enough to enable Change.
    QCOMPARE(shownMessage("newPasswordCheckErrorMessage", frame), hint);
    // Neither the button nor Enter changes the password to what is left.
    QVERIFY(!change->isEnabled());
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::popupOpen(dialog));
    // Opening with the original "password1" shows that Enter has changed nothing in the store.
    QVERIFY(Crypto::readEncryptedPrivateKey(storedPrivateKey(QStringLiteral("foxtrot")).toUtf8(), kPassword.toUtf8()));

    // Typed again without them, the password is changed to what was typed.
    QVERIFY(UiDriver::typeInto(password, QStringLiteral("passw0rd7")));
    QCOMPARE(shownMessage("newPasswordErrorMessage", frame), QString());
    QVERIFY(UiDriver::typeInto(confirmation, QStringLiteral("passw0rd7")));
    QCOMPARE(shownMessage("newPasswordCheckErrorMessage", frame), QString());
    QVERIFY(change->isEnabled());
    QVERIFY(UiDriver::click(change));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral(
        "Password changed. The encryption key stays the same; back-ups made before still open only with the old password.")));
    const QString stored = storedPrivateKey(QStringLiteral("foxtrot"));
    QVERIFY(Crypto::readEncryptedPrivateKey(stored.toUtf8(), "passw0rd7"));
    // The shortened entry from the first attempt must not have become the password at any point
    // that lasted.
    QVERIFY(!Crypto::readEncryptedPrivateKey(stored.toUtf8(), "password"));
}

// A class with Q_OBJECT declared in a .cpp file needs its generated moc code included at the end
// of that same file, or the test does not link.
VAULTRIX_E2E_MAIN(TestKeyBackupMenu)
#include "tst_e2e_keybackup.moc"
