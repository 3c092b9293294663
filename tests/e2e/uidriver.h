#pragma once

#include "crypto/pemkeys.h"

#include <QList>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

class KeyManager;
class QObject;
class QQuickItem;
class QQuickWindow;

// Drives the real main window the way a user does: finds items by objectName or by the text
// they show, clicks them with the mouse and types with the keyboard.
namespace UiDriver {

// Loads the interface through the program's own start-up path and waits until the window
// is exposed and active. Call once, after the application object exists. From then on every
// warning of the interface's QML (a message about a qrc:/ file) fails the running test.
bool start();

// Makes a warning of the interface's QML a failure: of the running test function when one
// runs on the main thread, else counted by qmlWarningsOutsideTests(). Called before the tests
// run and again by start(), once the test library has put its own message handler in place.
void failOnQmlWarnings();
int qmlWarningsOutsideTests();
QQuickWindow* window();

// Every item of the window (overlay and popups included) in tree order.
QList<QQuickItem*> allItems();
// The first visible item with this objectName, searched under root (or the whole window).
QQuickItem* item(const QString& objectName, QQuickItem* root = nullptr);
// Every item with this objectName under root, visible or not, in tree order.
QList<QQuickItem*> items(const QString& objectName, QQuickItem* root = nullptr);
// Any object (popup, dialog, decryptor) with this objectName.
QObject* object(const QString& objectName);
// The object with this objectName whose visible property is true (a dialog that is open).
QObject* visibleObject(const QString& objectName);

// The shown button under root whose text is text, enabled or not.
QQuickItem* button(const QString& text, QQuickItem* root = nullptr);
// Whether an item and all its ancestors are visible, so a user can see it.
bool isShown(const QQuickItem* item);
// The control that has the keyboard focus, its ring (when it is one of the program's own
// controls), a short name of an item for messages, and whether the focus is on control with its
// ring shown or hidden as ring says (a warning says what was found instead).
QQuickItem* focusedItem();
QQuickItem* focusRing(QQuickItem* control);
QString describe(QQuickItem* item);
bool focusOn(QQuickItem* control, bool ring = true);

// A left click in the middle of the item; false when a user could not click it.
bool click(QQuickItem* item);
// Clicks a text field and replaces its text by typing.
bool typeInto(QQuickItem* field, const QString& text);
void typeText(const QString& text);
void pressKey(int key);

// The popup's visual root, under which its content and buttons live.
QQuickItem* popupItem(QObject* popup);
bool popupOpen(QObject* popup);
// Waits until the popup is open; false when it does not open in time.
bool waitOpen(QObject* popup);

// The open message popups, oldest first.
QList<QObject*> openMessages();
QStringList openMessageTexts();
// Clicks OK on the newest open message that shows text; false when there is none.
bool acknowledgeMessage(const QString& text);

// Opens a combo box wrapper's list and clicks its entry at index.
bool chooseComboEntry(QQuickItem* comboWrapper, int index);

// Waits for the folder dialog with this objectName to show, then chooses folder in it and accepts.
bool answerFolderDialog(const QString& objectName, const QString& folder);

// From start() on, the folder dialog that FileDialogs::chooseExistingDirectory opens (the
// save-folder dialog) is a stand-in the tests answer: an object named "saveFolderDialog" among
// the window's children while it is open, with the dialog's title, currentFolder (where it
// opened) and selectedFolder (what accept() answers; at first currentFolder, as the real dialog
// answers), and accept() and reject(); Escape on the window rejects it, Return and Enter accept
// it. With real set, the real dialog opens instead.
void useRealFolderDialog(bool real);

// Presses Decrypt in the decrypt view, types password when the password dialog asks for one,
// then chooses folder in the save-folder dialog.
bool startDecryption(const QString& password, const QString& folder);

// Shows a view through its side menu entry ("keyManagerWindow", "decryptWindow", "settingsWindow").
bool showView(const QString& view);
// Makes a pair through the generation dialog of the key manager view and closes the message
// that follows; beforeConfirmation runs once name and password are typed and may stop it.
bool generatePair(const QString& name, const QString& password,
                  const std::function<bool()>& beforeConfirmation = {});
// Deletes a pair through its Delete button and the confirmation dialog.
bool deletePair(const QString& name);
// The private key of a stored pair, opened with its password, for making that pair's files;
// null when it does not open.
Crypto::PrivateKey openStoredKey(const KeyManager& keys, const QString& name, const QString& password);

// Files and folders dragged from a file manager onto the window, as the window receives them:
// enter, moves and a drop (or a leave) at an item's centre.
class FileDrag
{
public:
    explicit FileDrag(const QList<QUrl>& urls);
    ~FileDrag();
    FileDrag(const FileDrag&) = delete;
    FileDrag& operator=(const FileDrag&) = delete;

    // Brings the drag over the target; whether something there takes it.
    bool enter(QQuickItem* target);
    // Lets go; whether the drop was taken.
    bool drop();
    // Takes the drag away again without dropping.
    void leave();

private:
    QMimeData m_data;
    QPoint m_position;
    bool m_inside = false;
};

// Reads a property; convenience for QCOMPARE.
QVariant property(QObject* object, const char* name);

// Items with this objectName under root, ordered top to bottom as shown.
QList<QQuickItem*> itemsByPosition(const QString& objectName, QQuickItem* root = nullptr);
// A property of those items, as text, in the same order.
QStringList propertyByPosition(const QString& objectName, const char* name, QQuickItem* root = nullptr);

} // namespace UiDriver
