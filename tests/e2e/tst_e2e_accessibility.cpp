#include "e2emain.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testhome.h"
#include "testkeys.h"
#include "uidriver.h"

#include "filedecryptor.h"
#include "keymanager.h"
#include "media/mediafile.h"
#include "frame/filedialogs.h"

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

// What a screen reader finds in each view, dialog, menu and list popup of the real window, in
// English and in Japanese: every control a user can operate and every text a user reads has a
// name, the names say what the control is for (which pair a button deletes, which file a result
// row is about), each dialog is named by its title or first line and its message is read inside
// it, and the key box, the progress bar and the side menu's tabs say their state.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void cleanupTestCase();
    void cleanup();

private:
    bool prepare(const QString& state);
    bool leave(const QString& state);
    bool switchLanguage(int entry);
    // Decrypt, with the password when it is asked for, into the save folder.
    bool startRun();
    // Opens the "Back up or import" menu on the key manager view.
    bool openBackupMenu();

    QTemporaryDir m_media;
    QTemporaryDir m_out;
    int m_runs = 0;
    QStringList m_files;
    QObject* m_inputDialog = nullptr;
    QObject* m_confirmDialog = nullptr;
    bool m_decrypted = false;
    // Holds the files of a run at their start while the running view is looked at.
    std::shared_ptr<QSemaphore> m_hold;
};

namespace {
const QString kPair = QStringLiteral("first");
const QString kPassword = QStringLiteral("password1");

// Roles of what a user operates, or is told a state by, rather than only reads.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::ProgressBar:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* node)
{
    QObject* object = node->object();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(int(node->role()))
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('/') + object->objectName()
                    : QStringLiteral("?"))
        .arg(node->text(QAccessible::Name));
}

// What a screen reader is told of one element of the shown tree.
struct Node
{
    QAccessible::Role role;
    QString name;
    QString value;
    QString description;
    QAccessible::State state;
    QString what;
    // The name of the dialog, menu or list popup it is in; empty outside one.
    QString popup;
    // Tab moves the focus to it.
    bool tabStop;
};

bool isPopup(QAccessible::Role role)
{
    return role == QAccessible::Dialog || role == QAccessible::PopupMenu || role == QAccessible::AlertMessage;
}

// Walks the shown part of the tree.
void walk(QAccessibleInterface* node, QList<Node>& nodes, const QString& popup = QString(), int depth = 0)
{
    if (!node || !node->isValid() || node->state().invisible || depth > 200)
        return;
    const Node here { node->role(), node->text(QAccessible::Name).trimmed(), node->text(QAccessible::Value),
                      node->text(QAccessible::Description), node->state(), describe(node), popup,
                      qobject_cast<QQuickItem*>(node->object()) && qobject_cast<QQuickItem*>(node->object())->activeFocusOnTab() };
    nodes.append(here);
    const QString inside = isPopup(here.role) ? here.name : popup;
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), nodes, inside, depth + 1);
}

// What a user can reach without hearing what it is: a control (or anything the focus can go
// to), a text or a dialog with no name.
bool nameless(const Node& node)
{
    if (!node.name.isEmpty())
        return false;
    // Qt Quick never names a password field; a screen reader reads its description instead.
    if (node.state.passwordEdit && !node.description.trimmed().isEmpty())
        return false;
    // A scroll bar Tab never reaches is moved by the pointer and read by its position.
    if (node.role == QAccessible::ScrollBar && !node.tabStop)
        return false;
    return needsName(node.role) || isPopup(node.role) || node.role == QAccessible::StaticText || node.state.focusable;
}

} // namespace

void TestAccessibility::initTestCase()
{
    QVERIFY(m_media.isValid() && m_out.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    Crypto::PrivateKey key;
    {
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(kPair, kPassword), 1UL);
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("second"), kPassword), 1UL);
        key = UiDriver::openStoredKey(earlier, kPair, kPassword);
    }
    // One file opens, one was made for a key that is not stored.
    const QList<std::pair<QString, EVP_PKEY*>> recipes = { { QStringLiteral("a.JP_"), key.get() },
                                                           { QStringLiteral("b.DN_"), nullptr } };
    for (const auto& [name, recipient] : recipes) {
        const QString path = m_media.filePath(name);
        QVERIFY(TestEncryptor::encryptToFile(path, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 5, 1),
                                             TestEncryptor::forKeys({ recipient })));
        m_files.append(path);
    }
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_files; });

    QVERIFY(UiDriver::start());
    m_inputDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    m_confirmDialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(m_inputDialog && m_confirmDialog);
}

bool TestAccessibility::startRun()
{
    // A folder of its own per run: into the last one's, the files would be already saved.
    const QString folder = m_out.filePath(QString::number(++m_runs));
    return QDir().mkpath(folder) && UiDriver::startDecryption(kPassword, folder);
}

void TestAccessibility::cleanup()
{
    FileDialogs::setOpenFileHandler({});
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_files; });
}

void TestAccessibility::cleanupTestCase()
{
    FileDialogs::setOpenFilesHandler({});
}

bool TestAccessibility::switchLanguage(int entry)
{
    return UiDriver::showView(QStringLiteral("settingsWindow"))
        && UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("languageComboBox")), entry);
}

// Brings the window into the state a row looks at.
bool TestAccessibility::prepare(const QString& state)
{
    if (state == QLatin1String("key list"))
        return UiDriver::showView(QStringLiteral("keyManagerWindow"));
    if (state == QLatin1String("generation dialog"))
        return UiDriver::showView(QStringLiteral("keyManagerWindow"))
            && UiDriver::click(UiDriver::item(QStringLiteral("keyGenerateButton"))) && UiDriver::waitOpen(m_inputDialog);
    if (state == QLatin1String("delete confirmation")) {
        QQuickItem* row = UiDriver::item(QStringLiteral("keyPair_") + kPair);
        return row && UiDriver::click(UiDriver::item(QStringLiteral("delKeyButton"), row))
            && UiDriver::waitOpen(m_confirmDialog);
    }
    if (state == QLatin1String("decrypt results")) {
        if (!UiDriver::showView(QStringLiteral("decryptWindow")))
            return false;
        if (m_decrypted)
            return true;
        // One run, so the rows carry outcomes.
        if (!UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton"))) || !startRun()
            || !QTest::qWaitFor([] { return !UiDriver::openMessages().isEmpty(); }, 60000))
            return false;
        m_decrypted = UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constFirst());
        return m_decrypted;
    }
    if (state == QLatin1String("decrypt running")) {
        auto* decryptor = qobject_cast<FileDecryptor*>(UiDriver::object(QStringLiteral("fileDecryptor")));
        if (!decryptor)
            return false;
        m_hold = std::make_shared<QSemaphore>();
        decryptor->setFileProcedure([hold = m_hold](const QString&, const QString&, EVP_PKEY*, const QByteArray&) {
            hold->acquire();
            return Media::ResultCode::success;
        });
        return startRun() && QTest::qWaitFor([] { return UiDriver::item(QStringLiteral("cancelButton")) != nullptr; });
    }
    if (state == QLatin1String("end message"))
        return startRun() && QTest::qWaitFor([] { return !UiDriver::openMessages().isEmpty(); }, 60000);
    if (state == QLatin1String("password dialog")) {
        // Another pair shown asks for its password.
        QQuickItem* box = UiDriver::item(QStringLiteral("selectPrivateKey"));
        return UiDriver::chooseComboEntry(box, UiDriver::property(box, "currentIndex").toInt() == 0 ? 1 : 0)
            && UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))) && UiDriver::waitOpen(m_inputDialog);
    }
    if (state == QLatin1String("message")) {
        const QList<QQuickItem*> icons = UiDriver::itemsByPosition(QStringLiteral("fileResultIcon"));
        return icons.size() == 2 && UiDriver::click(icons.at(1))
            && QTest::qWaitFor([] { return !UiDriver::openMessages().isEmpty(); });
    }
    if (state == QLatin1String("settings"))
        return UiDriver::showView(QStringLiteral("settingsWindow"));
    if (state == QLatin1String("backup menu"))
        return openBackupMenu();
    if (state == QLatin1String("empty decrypt view"))
        return UiDriver::showView(QStringLiteral("decryptWindow"));
    if (state == QLatin1String("refused characters")) {
        // A refused character in the password, and a name typed into and emptied.
        if (!prepare(QStringLiteral("generation dialog")))
            return false;
        QQuickItem* frame = UiDriver::popupItem(m_inputDialog);
        return UiDriver::typeInto(UiDriver::item(QStringLiteral("keyPairNameTextField"), frame), QStringLiteral("x"))
            && UiDriver::typeInto(UiDriver::item(QStringLiteral("keyPairNameTextField"), frame), QString())
            && UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordTextField"), frame), QStringLiteral("pass word!"));
    }
    if (state == QLatin1String("import dialog")) {
        // A key without a password: the dialog asks for a name and a new password.
        const QString file = m_media.filePath(QStringLiteral("charlie.key"));
        FileDialogs::setOpenFileHandler([file](const QString&, const QString&, const QString&) { return file; });
        return TestFiles::write(file, TestKeys::privatePem(TestKeys::key(1), TestKeys::PrivateForm::PlainPkcs8))
            && openBackupMenu() && UiDriver::click(UiDriver::item(QStringLiteral("importKeyPairItem")))
            && UiDriver::waitOpen(m_inputDialog);
    }
    if (state == QLatin1String("change password dialog")) {
        QQuickItem* entry = nullptr;
        const QString entryName = QStringLiteral("changePassword_") + kPair;
        QObject* submenu = UiDriver::object(QStringLiteral("changePasswordMenu"));
        if (!submenu || !openBackupMenu())
            return false;
        QQuickItem* opener = nullptr;
        for (QQuickItem* candidate : UiDriver::allItems()) {
            if (qvariant_cast<QObject*>(candidate->property("subMenu")) == submenu)
                opener = candidate;
        }
        return opener && UiDriver::click(opener)
            && QTest::qWaitFor([&] { return (entry = UiDriver::item(entryName)) && entry->isVisible(); }, 5000)
            && UiDriver::click(entry) && UiDriver::waitOpen(m_inputDialog);
    }
    if (state == QLatin1String("key list popup")) {
        if (!UiDriver::showView(QStringLiteral("decryptWindow")))
            return false;
        QQuickItem* box = UiDriver::item(QStringLiteral("zephyrinComboBoxBox"), UiDriver::item(QStringLiteral("selectPrivateKey")));
        return box && UiDriver::click(box)
            && QTest::qWaitFor([box] { return UiDriver::popupOpen(qvariant_cast<QObject*>(box->property("popup"))); });
    }
    if (state == QLatin1String("no keys")) {
        // The last row of a language: without pairs there is nothing left to decrypt with.
        if (!UiDriver::showView(QStringLiteral("keyManagerWindow")))
            return false;
        for (const QString& name : { kPair, QStringLiteral("second") }) {
            if (UiDriver::item(QStringLiteral("keyPair_") + name) && !UiDriver::deletePair(name))
                return false;
        }
        return true;
    }
    return false;
}

bool TestAccessibility::openBackupMenu()
{
    QObject* menu = UiDriver::object(QStringLiteral("keyBackupMenu"));
    return menu && UiDriver::showView(QStringLiteral("keyManagerWindow"))
        && UiDriver::click(UiDriver::item(QStringLiteral("keyBackupMenuButton"))) && UiDriver::waitOpen(menu);
}

bool TestAccessibility::leave(const QString& state)
{
    if (state == QLatin1String("decrypt running")) {
        m_hold->release(int(m_files.size()));
        qobject_cast<FileDecryptor*>(UiDriver::object(QStringLiteral("fileDecryptor")))->setFileProcedure({});
        return QTest::qWaitFor([] { return !UiDriver::openMessages().isEmpty(); }, 60000)
            && UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constFirst());
    }
    if (state == QLatin1String("message") || state == QLatin1String("end message")) {
        UiDriver::pressKey(Qt::Key_Escape);
        return QTest::qWaitFor([] { return UiDriver::openMessages().isEmpty(); });
    }
    if (state == QLatin1String("backup menu") || state == QLatin1String("key list popup")) {
        QObject* popup = state == QLatin1String("backup menu")
            ? UiDriver::object(QStringLiteral("keyBackupMenu"))
            : UiDriver::item(QStringLiteral("zephyrinComboBoxBox"), UiDriver::item(QStringLiteral("selectPrivateKey")))
                  ->property("popup").value<QObject*>();
        UiDriver::pressKey(Qt::Key_Escape);
        return QTest::qWaitFor([popup] { return !UiDriver::popupOpen(popup); });
    }
    const bool inInputDialog = state.endsWith(QLatin1String("dialog")) || state == QLatin1String("refused characters");
    QObject* dialog = state == QLatin1String("delete confirmation") ? m_confirmDialog
                    : inInputDialog                                 ? m_inputDialog
                                                                    : nullptr;
    if (!dialog)
        return true;
    UiDriver::pressKey(Qt::Key_Escape);
    return QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); });
}

void TestAccessibility::everyControlHasAName_data()
{
    QTest::addColumn<int>("languageEntry");
    QTest::addColumn<QString>("state");
    // Names that must be among those found.
    QTest::addColumn<QStringList>("expected");
    // The dialog, menu or list shown, by its name; and texts read inside it (or in the view).
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QStringList>("texts");

    const QStringList states = { "key list", "generation dialog", "delete confirmation", "decrypt results",
                                 "decrypt running", "end message", "password dialog", "message", "settings",
                                 "backup menu", "import dialog", "change password dialog", "key list popup",
                                 "refused characters" };
    const QMap<QString, QStringList> english = {
        { "key list", { "Sort by key name", "Delete key pair first", "Save encryption key of second",
                        "Generate key pair", "Key Manager" } },
        { "generation dialog", { "Key pair name", "Password", "Confirm password", "Cancel", "Generate" } },
        { "delete confirmation", { "Cancel", "OK" } },
        { "decrypt results", { "Select decryption key", "Select", "Select folder", "Decrypt", "a.JP_: decrypted",
                               "b.DN_: not decrypted. This key format is not supported." } },
        { "decrypt running", { "Cancel", "Decryption progress" } },
        { "end message", { "OK", "Open save folder" } },
        { "password dialog", { "Password", "Cancel", "OK" } },
        { "message", { "OK" } },
        { "settings", { "Language" } },
    };
    const QMap<QString, QStringList> japanese = {
        { "key list", { QString::fromUtf8(u8"暗号化キー名で並べ替え"), QString::fromUtf8(u8"鍵ペア first を削除"),
                        QString::fromUtf8(u8"second の暗号化キーを保存"), QString::fromUtf8(u8"新規鍵ペア生成") } },
        { "generation dialog", { QString::fromUtf8(u8"鍵ペアの名前"), QString::fromUtf8(u8"パスワード"),
                                 QString::fromUtf8(u8"キャンセル"), QString::fromUtf8(u8"生成") } },
        { "delete confirmation", { QString::fromUtf8(u8"キャンセル"), QStringLiteral("OK") } },
        { "decrypt results", { QString::fromUtf8(u8"使用する鍵を選択"), QString::fromUtf8(u8"フォルダの選択"),
                               QString::fromUtf8(u8"a.JP_：復号済み"),
                               QString::fromUtf8(u8"b.DN_：復号できませんでした。この鍵はサポートされていません") } },
        { "decrypt running", { QString::fromUtf8(u8"キャンセル"), QString::fromUtf8(u8"復号の進行状況") } },
        { "end message", { QStringLiteral("OK"), QString::fromUtf8(u8"保存先を開く") } },
        { "password dialog", { QString::fromUtf8(u8"パスワード") } },
        { "message", { QStringLiteral("OK") } },
        { "settings", { QString::fromUtf8(u8"言語") } },
    };
    // The dialog, menu or list each state shows, by name, then what is read inside it.
    const QMap<QString, QStringList> englishPopups = {
        { "key list", { "", "Key Manager" } },
        { "generation dialog", { "Generate key pair", "Key pair name:", "Password:", "Confirm password:" } },
        { "delete confirmation", { "Delete Key", "Key will be deleted.\nOnce deleted, the key cannot be restored, and files "
                                                 "encrypted with this key will no longer be decryptable. Proceed?" } },
        { "decrypt results", { "", "2 file(s) selected", "This key pair cannot open 1 of the 2 files." } },
        { "end message", { "Failed to decrypt some files", "Failed to decrypt some files", "1 decrypted, 1 failed" } },
        { "password dialog", { "Password Input", "Please enter your password." } },
        { "message", { "This key format is not supported.", "This key format is not supported." } },
        { "backup menu", { "Back up or import", "Import key pair..." } },
        { "import dialog", { "Import key pair", "This key has no password. Choose one to store it with.",
                             "Key pair name:", "Password:", "Confirm password:" } },
        { "change password dialog", { "Change password", "Current password:", "New password:", "Confirm password:" } },
        { "key list popup", { "Select decryption key", "first", "second" } },
        { "refused characters", { "Generate key pair", "Please enter 1-40 characters.",
                                  "Only letters and digits can be entered." } },
    };
    const QMap<QString, QStringList> japanesePopups = {
        { "generation dialog", { QString::fromUtf8(u8"鍵ペア生成"), QString::fromUtf8(u8"鍵ペアの名前："),
                                 QString::fromUtf8(u8"パスワード（確認用）：") } },
        { "delete confirmation", { QString::fromUtf8(u8"鍵の削除") } },
        { "end message", { QString::fromUtf8(u8"復号に失敗したファイルがあります"),
                           QString::fromUtf8(u8"復号に失敗したファイルがあります") } },
        { "password dialog", { QString::fromUtf8(u8"パスワード入力"), QString::fromUtf8(u8"パスワードを入力してください") } },
        { "message", { QString::fromUtf8(u8"この鍵はサポートされていません"),
                       QString::fromUtf8(u8"この鍵はサポートされていません") } },
        { "backup menu", { QString::fromUtf8(u8"バックアップ／インポート"), QString::fromUtf8(u8"鍵ペアのインポート...") } },
        { "import dialog", { QString::fromUtf8(u8"鍵ペアのインポート"),
                             QString::fromUtf8(u8"この鍵にはパスワードがありません。保存用のパスワードを設定してください。") } },
        { "change password dialog", { QString::fromUtf8(u8"パスワードの変更"), QString::fromUtf8(u8"現在のパスワード：") } },
        { "key list popup", { QString::fromUtf8(u8"使用する鍵を選択"), "first", "second" } },
        { "refused characters", { QString::fromUtf8(u8"鍵ペア生成"), QString::fromUtf8(u8"1〜40文字で入力してください"),
                                  QString::fromUtf8(u8"英字と数字のみ入力できます") } },
    };
    // The decrypt view before any file is chosen, in both languages; then English, then the same
    // window switched to Japanese through the settings view; the pairs deleted last.
    QTest::newRow("English, empty decrypt view")
        << 1 << QStringLiteral("empty decrypt view") << QStringList() << QString()
        << QStringList { QStringLiteral("Drop files or folders here to decrypt them"), QStringLiteral("Please select a file") };
    QTest::newRow("Japanese, empty decrypt view")
        << 2 << QStringLiteral("empty decrypt view") << QStringList() << QString()
        << QStringList { QString::fromUtf8(u8"復号するファイルまたはフォルダをここにドロップ"),
                         QString::fromUtf8(u8"ファイルを選択してください") };
    for (const QString& state : states)
        QTest::newRow(qPrintable(QStringLiteral("English, ") + state))
            << 1 << state << english.value(state) << englishPopups.value(state).value(0)
            << englishPopups.value(state).mid(1);
    for (const QString& state : states)
        QTest::newRow(qPrintable(QStringLiteral("Japanese, ") + state))
            << 2 << state << japanese.value(state) << japanesePopups.value(state).value(0)
            << japanesePopups.value(state).mid(1);
    QTest::newRow("English, no keys") << 1 << QStringLiteral("no keys") << QStringList() << QString()
                                      << QStringList { QStringLiteral("No keys available") };
    QTest::newRow("Japanese, no keys") << 2 << QStringLiteral("no keys") << QStringList() << QString()
                                       << QStringList { QString::fromUtf8(u8"鍵ペアがありません") };
}

void TestAccessibility::everyControlHasAName()
{
    QFETCH(int, languageEntry);
    QFETCH(QString, state);
    QFETCH(QStringList, expected);
    QFETCH(QString, popup);
    QFETCH(QStringList, texts);

    const int shownLanguage = UiDriver::property(UiDriver::items(QStringLiteral("languageComboBox")).value(0),
                                                 "currentIndex").toInt();
    if (shownLanguage != languageEntry)
        QVERIFY(switchLanguage(languageEntry));
    QVERIFY2(prepare(state), qPrintable(state));
    // What a screen reader's start tells every control, those a dialog made just now included:
    // each gives itself its role and name. (The headless platform never reports one running.)
    QAccessible::setActive(true);

    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(UiDriver::window()), nodes);
    // Said before and after one of the two files is let through.
    QString heldProgress;
    QString halfProgress;
    if (state == QLatin1String("decrypt running")) {
        QQuickItem* shown = UiDriver::items(QStringLiteral("progressBar")).value(0);
        heldProgress = QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Description);
        m_hold->release(1);
        if (QTest::qWaitFor([shown] { return UiDriver::property(shown, "position").toDouble() > 0; }))
            halfProgress = QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Description);
    }
    const bool left = leave(state);
    QStringList unnamed;
    QStringList names;
    QStringList all;
    for (const Node& node : nodes) {
        if (nameless(node))
            unnamed.append(node.what);
        if (!node.name.isEmpty())
            names.append(node.name);
        else if (node.state.passwordEdit)
            names.append(node.description.trimmed());
        all.append(QStringLiteral("%1 [%2] value \"%3\" description \"%4\" in \"%5\"")
                       .arg(node.what, node.name, node.value, node.description, node.popup));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
    for (const QString& name : expected)
        QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" not among:\n") + names.join(QLatin1Char('\n'))));
    // The dialog, menu or list is named, and what it says is read inside it.
    if (!popup.isEmpty()) {
        const bool found = std::any_of(nodes.cbegin(), nodes.cend(),
                                       [&](const Node& node) { return isPopup(node.role) && node.name == popup; });
        QVERIFY2(found, qPrintable(popup + QStringLiteral(" not named:\n") + all.join(QLatin1Char('\n'))));
    }
    for (const QString& text : texts) {
        const bool found = std::any_of(nodes.cbegin(), nodes.cend(), [&](const Node& node) {
            return node.popup == popup && node.name == text
                && (node.role == QAccessible::StaticText || needsName(node.role));
        });
        QVERIFY2(found, qPrintable(text + QStringLiteral(" not read in \"") + popup + QStringLiteral("\":\n")
                                   + all.join(QLatin1Char('\n'))));
    }
    // The tab of the view shown says it is the chosen one; the key box says the entry it shows,
    // and its open list which of its rows that is.
    const QString shownKey = UiDriver::property(UiDriver::item(QStringLiteral("selectPrivateKey")), "currentText").toString();
    if (state == QLatin1String("key list popup"))
        QVERIFY(shownKey == kPair || shownKey == QLatin1String("second"));
    for (const Node& node : nodes) {
        if (state == QLatin1String("key list popup") && node.popup == popup && node.role == QAccessible::ListItem)
            QVERIFY2(node.state.selected == (node.name == shownKey), qPrintable(node.what));
        if (node.what.contains(QLatin1String("MenuButton \""))) {
            const bool shown = node.what.contains(QLatin1String("settingsWindowMenuButton"));
            if (state == QLatin1String("settings"))
                QVERIFY2((node.state.checked || node.state.selected) == shown, qPrintable(node.what));
        }
        if (node.what.contains(QLatin1String("zephyrinComboBoxBox")) && node.name != QLatin1String("Language")
            && node.name != QString::fromUtf8(u8"言語"))
            QVERIFY2(node.description == kPair || node.description == QLatin1String("second"), qPrintable(node.what));
    }
    // While a run holds its files at their start, the bar tells how far it is.
    if (state == QLatin1String("decrypt running")) {
        QCOMPARE(heldProgress, QStringLiteral("0%"));
        QCOMPARE(halfProgress, QStringLiteral("50%"));
    }
    QVERIFY(left);

    // Hidden between runs, the progress bar still has its name for the next one.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(UiDriver::items(QStringLiteral("progressBar")).value(0));
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QCOMPARE(bar->text(QAccessible::Name), languageEntry == 1 ? QStringLiteral("Decryption progress")
                                                              : QString::fromUtf8(u8"復号の進行状況"));
}

VAULTRIX_E2E_MAIN(TestAccessibility)

#include "tst_e2e_accessibility.moc"
