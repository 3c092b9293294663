#include "app/qmlregistrations.h"

#include "qmlobject.h"

#include <QDir>
#include <QLibraryInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The save-folder dialog as the decrypt window opens it: on the folder above the remembered
// one, which FolderDialogChoice then shows chosen.
const char kWindow[] = R"(
import QtQuick
import QtQuick.Dialogs
import "qrc:/qml"

Window {
    id: window

    property alias dialog: dialog
    property alias choice: choice
    property url acceptedFolder

    function openOn(above, folder) {
        dialog.currentFolder = above
        dialog.open()
        return choice.choose(dialog, folder)
    }

    width: 800
    height: 600
    visible: true

    FolderDialog {
        id: dialog

        onAccepted: window.acceptedFolder = selectedFolder
    }

    FolderDialogChoice {
        id: choice
    }
}
)";

QString qtVersion()
{
    return QLibraryInfo::version().toString();
}

QString currentRowName(QObject* list)
{
    const auto* current = list ? list->property("currentItem").value<QObject*>() : nullptr;
    return current ? current->property("fileName").toString() : QString();
}

} // namespace

// What FolderDialogChoice.qml relies on in Qt Quick's own folder dialog, which is private to Qt:
// a visible list named "folderDialogListView" in the window's overlay whose model finds a
// folder's row and can show hidden folders, and whose highlighted row is the dialog's choice. A
// Qt release that changes any of it fails here, before a user's photos go to a folder they did
// not choose.
class TestFolderDialogChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void highlightedRowIsTheDialogsChoice_data();
    void highlightedRowIsTheDialogsChoice();
};

void TestFolderDialogChoice::initTestCase()
{
    // The program's Quick Controls style, whose dialog is the one users see.
    registerQmlTypes();
}

void TestFolderDialogChoice::highlightedRowIsTheDialogsChoice_data()
{
    QTest::addColumn<QStringList>("folders"); // beside each other in the folder above
    QTest::addColumn<QString>("remembered");
    QTest::newRow("between two others") << QStringList{ "aaa_before", "out", "zzz_after" } << "out";
    QTest::newRow("hidden") << QStringList{ ".a_before", ".out", "zzz_after" } << ".out";
    QTest::newRow("spaces and non-ASCII") << QStringList{ "aaa", "día de campo", "zzz" } << "día de campo";
}

void TestFolderDialogChoice::highlightedRowIsTheDialogsChoice()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, remembered);
    QTemporaryDir above;
    QVERIFY(above.isValid());
    for (const QString& folder : folders)
        QVERIFY(QDir(above.path()).mkdir(folder));
    const QUrl folder = QUrl::fromLocalFile(above.filePath(remembered));

    QQmlEngine engine;
    const std::unique_ptr<QObject> window = createQmlObject(&engine, kWindow, QUrl(QStringLiteral("qrc:/tst.qml")));
    QVERIFY(window);
    QObject* dialog = window->property("dialog").value<QObject*>();
    QObject* choice = window->property("choice").value<QObject*>();
    QVariant qtDialog;
    QVERIFY(QMetaObject::invokeMethod(window.get(), "openOn", Q_RETURN_ARG(QVariant, qtDialog),
                                      Q_ARG(QVariant, QUrl::fromLocalFile(above.path())), Q_ARG(QVariant, folder)));
    QVERIFY2(qtDialog.toBool(),
             qPrintable(QStringLiteral("Qt %1: Qt Quick's folder dialog has no visible item named "
                                       "\"folderDialogListView\" any more, so FolderDialogChoice.qml cannot "
                                       "show the remembered save folder chosen; find the dialog's folder list "
                                       "in this Qt's QtQuick/Dialogs/quickimpl/qml/FolderDialog.qml")
                            .arg(qtVersion())));

    QObject* list = choice->property("qtList").value<QObject*>();
    QVERIFY2(qobject_cast<QQuickItem*>(list) && list->inherits("QQuickListView"),
             qPrintable(QStringLiteral("Qt %1: \"folderDialogListView\" is no ListView any more").arg(qtVersion())));
    QVERIFY2(QTest::qWaitFor([&] { return currentRowName(list) == remembered; }),
             qPrintable(QStringLiteral("Qt %1: the folder list highlights \"%2\", not the remembered \"%3\": its "
                                       "model's indexOf() or showHidden no longer find the folder's row")
                            .arg(qtVersion(), currentRowName(list), remembered)));
    QVERIFY2(QTest::qWaitFor([&] { return dialog->property("selectedFolder").toUrl() == folder; }),
             qPrintable(QStringLiteral("Qt %1: the highlighted row is no longer the dialog's choice (%2)")
                            .arg(qtVersion(), dialog->property("selectedFolder").toUrl().toString())));
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QCOMPARE(window->property("acceptedFolder").toUrl(), folder);
}

QTEST_MAIN(TestFolderDialogChoice)
#include "tst_folderdialogchoice.moc"
