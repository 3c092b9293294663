#include "e2emain.h"
#include "testencryptor.h"
#include "testhome.h"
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

#include <functional>
#include <memory>

// What a screen reader finds in each view and dialog of the real window, in English and in
// Japanese: every control a user can operate has a name, and the names say what the control is
// for (which pair a button deletes, which file a result row is about).
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void cleanupTestCase();

private:
    bool prepare(const QString& state);
    bool leave(const QString& state);
    bool switchLanguage(int entry);
    // Decrypt, with the password when it is asked for, into the save folder.
    bool startRun();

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

// Walks the shown part of the tree; collects the controls without a name and every name.
void walk(QAccessibleInterface* node, QStringList& unnamed, QStringList& names, int depth = 0)
{
    if (!node || !node->isValid() || node->state().invisible || depth > 200)
        return;
    QString name = node->text(QAccessible::Name).trimmed();
    // Qt Quick never names a password field; a screen reader reads its description instead.
    if (name.isEmpty() && node->state().passwordEdit)
        name = node->text(QAccessible::Description).trimmed();
    if (needsName(node->role())) {
        if (name.isEmpty())
            unnamed.append(describe(node));
        else
            names.append(name);
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), unnamed, names, depth + 1);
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
    return false;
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
    QObject* dialog = state == QLatin1String("delete confirmation") ? m_confirmDialog
                    : state.endsWith(QLatin1String("dialog"))        ? m_inputDialog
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

    const QStringList states = { "key list", "generation dialog", "delete confirmation", "decrypt results",
                                 "decrypt running", "end message", "password dialog", "message", "settings" };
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
    // English first, then the same window switched to Japanese through the settings view.
    for (const QString& state : states)
        QTest::newRow(qPrintable(QStringLiteral("English, ") + state)) << 1 << state << english.value(state);
    for (const QString& state : states)
        QTest::newRow(qPrintable(QStringLiteral("Japanese, ") + state)) << 2 << state << japanese.value(state);
}

void TestAccessibility::everyControlHasAName()
{
    QFETCH(int, languageEntry);
    QFETCH(QString, state);
    QFETCH(QStringList, expected);

    const int shownLanguage = UiDriver::property(UiDriver::items(QStringLiteral("languageComboBox")).value(0),
                                                 "currentIndex").toInt();
    if (shownLanguage != languageEntry)
        QVERIFY(switchLanguage(languageEntry));
    QVERIFY2(prepare(state), qPrintable(state));
    // What a screen reader's start tells every control, those a dialog made just now included:
    // each gives itself its role and name. (The headless platform never reports one running.)
    QAccessible::setActive(true);

    QStringList unnamed;
    QStringList names;
    walk(QAccessible::queryAccessibleInterface(UiDriver::window()), unnamed, names);
    const bool left = leave(state);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
    for (const QString& name : expected)
        QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" not among:\n") + names.join(QLatin1Char('\n'))));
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
