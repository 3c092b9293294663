#include "e2emain.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "uidriver.h"

#include "frame/filedialogs.h"
#include "keymanager.h"
#include "platform/platform.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The save-folder dialog as a user answers it, the real one: wherever it shows as chosen when
// the user presses its accept button is where the photos land. Its cases run in one program,
// the first of them as the program's first run.
class TestSaveFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedElsewhereThanTheDialogShowed_data();
    void savedElsewhereThanTheDialogShowed();
    void cleanupTestCase();

private:
    bool pressDecrypt();

    QTemporaryDir m_media;
    QStringList m_files;
    QObject* m_passwordDialog = nullptr;
};

namespace {
const QString kName = QStringLiteral("first");
const QString kPassword = QStringLiteral("password1");
const QString kCompleted = QStringLiteral("Decryption process completed.");
const QStringList kOutputs = { QStringLiteral("a.JPG"), QStringLiteral("c.MOV") };


QStringList under(const QString& folder, const QStringList& names)
{
    QStringList out;
    for (const QString& name : names)
        out << QDir(folder).filePath(name);
    return out;
}

// The open folder dialog of the widget kind, the one shown where the platform has no dialog of
// its own (as here).
QFileDialog* openFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The field that shows the name of what is chosen, which the user types into.
QLineEdit* nameField(QFileDialog* dialog)
{
    QLineEdit* shown = nullptr;
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
        if (field->isVisible()) {
            if (shown)
                return nullptr; // not the dialog these tests know
            shown = field;
        }
    }
    return shown;
}
} // namespace

void TestSaveFolder::initTestCase()
{
    QVERIFY(m_media.isValid());
    QVERIFY(QDir().mkpath(Platform::documentsPath()));
    {
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(kName, kPassword), 1UL);
        const Crypto::PrivateKey key = UiDriver::openStoredKey(earlier, kName, kPassword);
        QVERIFY(key);
        quint32 seed = 3;
        for (const QString& name : { QStringLiteral("a.JP_"), QStringLiteral("c.MO_") }) {
            m_files << m_media.filePath(name);
            QVERIFY(TestEncryptor::encryptToFile(m_files.last(),
                                                 TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 50, seed++),
                                                 TestEncryptor::forKeys({ key.get() })));
        }
    }
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_files; });
    QVERIFY(UiDriver::start());
    m_passwordDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    QVERIFY(m_passwordDialog);
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton"))));
}

void TestSaveFolder::cleanupTestCase()
{
    FileDialogs::setOpenFilesHandler({});
    UiDriver::useRealFolderDialog(false);
}

// Presses Decrypt and gives the password when it is asked for; the save-folder dialog follows.
bool TestSaveFolder::pressDecrypt()
{
    if (!UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))))
        return false;
    QTest::qWait(50);
    if (!UiDriver::popupOpen(m_passwordDialog))
        return true;
    QQuickItem* frame = UiDriver::popupItem(m_passwordDialog);
    return UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordField"), frame), kPassword)
        && UiDriver::click(UiDriver::button(QStringLiteral("OK"), frame));
}

void TestSaveFolder::savedElsewhereThanTheDialogShowed_data()
{
    QTest::addColumn<QStringList>("folders");    // made below a parent folder of the case's own
    QTest::addColumn<QString>("remembered");     // the save folder of a run before; none: a first run
    QTest::addColumn<QString>("typed");          // typed into the dialog; none: accepted as it opens
    QTest::addColumn<QString>("expected");

    // The photos went to the dialog's own first row, to the first of the folders beside the
    // remembered one, and to a sub-folder of the typed one.
    QTest::newRow("first run, a typed path")
        << QStringList { "out1/aaa_sub", "out1/DCIM", "aaa" } << QString() << "out1" << "out1";
    QTest::newRow("remembered folder at row 0")
        << QStringList { "decrypted/DCIM", "decrypted/aaa_sub", "zzz" } << "decrypted" << QString() << "decrypted";
    QTest::newRow("a sibling sorting first")
        << QStringList { "alpha", "beta", "Zeta" } << "alpha" << QString() << "alpha";
}

void TestSaveFolder::savedElsewhereThanTheDialogShowed()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, remembered);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    for (const QString& folder : std::as_const(folders))
        QVERIFY(QDir(parent.path()).mkpath(folder));
    const QDir base(parent.path());
    const auto restore = qScopeGuard([] { UiDriver::useRealFolderDialog(false); });

    if (!remembered.isEmpty()) {
        // A run into the folder makes it the remembered one.
        QVERIFY(pressDecrypt());
        QVERIFY(UiDriver::answerFolderDialog(QStringLiteral("saveFolderDialog"), base.filePath(remembered)));
        QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList { kCompleted }, 60000);
        QVERIFY(UiDriver::acknowledgeMessage(kCompleted));
        for (const QString& output : under(remembered, kOutputs))
            QVERIFY(QFile::remove(base.filePath(output)));
    }

    UiDriver::useRealFolderDialog(true);
    QVERIFY(pressDecrypt());
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openFileDialog()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Save Location"));
    QLineEdit* name = nameField(dialog);
    QVERIFY(name);
    // It opens in the remembered folder, else in Documents, with nothing else chosen in it.
    const QString start = remembered.isEmpty() ? Platform::documentsPath() : base.filePath(remembered);
    QCOMPARE(dialog->directory().absolutePath(), QDir(start).absolutePath());
    QTRY_VERIFY(name->text().isEmpty());
    if (!typed.isEmpty()) {
        // Typed with the focus in the field, as after a click into it: the dialog writes the
        // names chosen in its list over the field whenever the field is without the focus.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        name->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClicks(name, base.filePath(typed));
        QCOMPARE(name->text(), base.filePath(typed));
        // The completion offered for the typed path is not the user's choice.
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(dialog->isVisible());
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QPushButton* accept = buttons->button(QDialogButtonBox::Open);
    QVERIFY(accept && accept->isEnabled());
    QTest::mouseClick(accept, Qt::LeftButton);
    QTRY_VERIFY(!openFileDialog());

    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList { kCompleted }, 60000);
    QVERIFY(UiDriver::acknowledgeMessage(kCompleted));
    // In the folder shown as chosen, and nowhere else.
    QCOMPARE(TestFiles::filesBesideReports(base.path()), under(expected, kOutputs));
    QCOMPARE(QDir(Platform::documentsPath()).entryList({ "*.JPG", "*.MOV" }, QDir::Files), QStringList());
}

VAULTRIX_E2E_MAIN(TestSaveFolder)

#include "tst_e2e_savefolder.moc"
