/*
 * Drives the application's window from tests as a user would: it finds items by object name in the
 * visual tree, sends mouse, key and drag events to the window, and waits for the interface to come
 * to rest before reporting success. start() has to succeed first, since nearly all other helpers
 * use window() without checking it. Larger steps such as startDecryption and generatePair are
 * chains of item(), click(), typeInto() and waits, and stop with false at the first link that
 * fails. Shared state is small: the saved message handlers with their warning count, and the
 * handler that answers folder requests.
 */
#include "uidriver.h"

#include "app/application.h"
#include "frame/filedialogs.h"
#include "keymanager.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QThread>
#include <QQuickItem>
#include <QtQuickTest/quicktest.h>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace UiDriver {

namespace {

// Depth first, a parent before its children, with hidden items included. It follows visual
// children rather than QObject children, so callers that want only what a user sees have to filter
// with isShown().
void collect(QQuickItem* item, QList<QQuickItem*>& out)
{
    out.append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collect(child, out);
}

QQuickItem* rootItem()
{
    QQuickItem* content = window()->contentItem();
    // The overlay that carries popups is a sibling of the content under the window's root item.
    return content->parentItem() ? content->parentItem() : content;
}

bool settle()
{
    // A choice of files is settled once its key slots are read (on a pool thread) and the key
    // line shows the answer, as a user waits to see it: for a card of 9999 files under Wine,
    // well over ten seconds.
    const QObject* decryptor = window()->findChild<QObject*>(QStringLiteral("fileDecryptor"));
    // Without a fileDecryptor there is nothing to wait for, and a property that does not exist
    // reads as false, so neither case costs time. Only a choice still pending after 60 seconds
    // makes this fail.
    if (decryptor && !QTest::qWaitFor([decryptor] { return !decryptor->property("keyChoicePending").toBool(); }, 60000))
        return false;
    // Item positions are final only after the polish step, and click() computes its target from
    // them.
    return QQuickTest::qWaitForPolish(window());
}

// The stand-in for the folder dialog (see useRealFolderDialog): open from its creation until it
// is answered, then gone.
class FolderDialogDouble : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    Q_PROPERTY(QString title MEMBER m_title CONSTANT)
    Q_PROPERTY(QUrl currentFolder MEMBER m_currentFolder CONSTANT)
    Q_PROPERTY(QUrl selectedFolder MEMBER m_selectedFolder)

public:
    // The window is the parent, so visibleObject() finds the dialog by name, and it must exist
    // before a folder is requested. The selection starts at the proposed folder: accepting without
    // choosing answers with that one.
    FolderDialogDouble(const QString& title, const QString& folder, FileDialogs::FolderAnswer answer)
        : QObject(window())
        , m_title(title)
        , m_currentFolder(QUrl::fromLocalFile(folder))
        , m_selectedFolder(m_currentFolder)
        , m_answer(std::move(answer))
    {
        setObjectName(QStringLiteral("saveFolderDialog"));
        // As a filter on the window it sees key presses before the window's own items do.
        window()->installEventFilter(this);
    }

    // The pending answer doubles as the open state, so there is no separate flag to keep in step.
    bool isVisible() const { return bool(m_answer); }
    Q_INVOKABLE void accept() { answer(m_selectedFolder.toLocalFile()); }
    Q_INVOKABLE void reject() { answer(QString()); }

signals:
    void visibleChanged();

protected:
    // The keys a user presses in the open dialog.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_answer)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape)
            reject();
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            accept();
        else
            return QObject::eventFilter(watched, event);
        // The key is used up here; passed on, the same Escape or Return would also act on the
        // window behind the dialog.
        return true;
    }

private:
    // Answers at most once. The object is closed in full before the callback runs, because the
    // callback may open another dialog or look at this one. An empty folder stands for a cancelled
    // choice.
    void answer(const QString& folder)
    {
        if (!m_answer)
            return;
        const FileDialogs::FolderAnswer answer = std::move(m_answer);
        // Cleared explicitly because isVisible() reads it, and a move alone need not leave it
        // empty.
        m_answer = nullptr;
        window()->removeEventFilter(this);
        emit visibleChanged();
        // Deferred because this runs inside the object's own event filter or an invoked accept().
        deleteLater();
        answer(folder);
    }

    QString m_title;
    QUrl m_currentFolder;
    QUrl m_selectedFolder;
    FileDialogs::FolderAnswer m_answer;
};

// The handler in place before the test library's, and the test library's own. Two handlers,
// since the test library hands messages back to the one it found once its tests are over.
QtMessageHandler s_beforeTests = nullptr;
QtMessageHandler s_duringTests = nullptr;
// Atomic because messages can arrive from any thread.
std::atomic_int s_warningsOutsideTests{ 0 };

// Recognises warnings from QML in the application's resources, either by a text that starts with
// the file, as in "qrc:/Main.qml:12: ...", or by the file in the context, which may be null. Debug
// and info messages do not count.
bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    return text.startsWith(QLatin1String("qrc:/")) || (context.file && std::strncmp(context.file, "qrc:/", 5) == 0);
}

void pass(QtMessageHandler handler, QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (handler)
        handler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

void noteQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!isQmlWarning(type, context, text))
        return;
    // A failure can be recorded only while a test function runs, and only from the main thread.
    // Everything else is counted, so a warning from a worker thread lands in the count even when a
    // test is running.
    if (QTest::currentTestFunction() && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QTest::qFail(qPrintable(QStringLiteral("QML warning: ") + text), __FILE__, __LINE__);
    } else {
        ++s_warningsOutsideTests;
    }
}

void beforeTestsHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Passed on first, so the log shows the message itself before the failure it causes.
    pass(s_beforeTests, type, context, text);
    noteQmlWarning(type, context, text);
}

void duringTestsHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    pass(s_duringTests, type, context, text);
    noteQmlWarning(type, context, text);
}

} // namespace

void failOnQmlWarnings()
{
    // The current handler can be read only by installing another one, so each branch below has to
    // install one again.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    // Saving our own handler as its predecessor would make pass() call it without end. This check
    // lets the function be called repeatedly, before the tests and within each of them.
    if (current == beforeTestsHandler || current == duringTestsHandler) {
        qInstallMessageHandler(current); // already in place
    } else if (!QTest::currentTestFunction()) {
        s_beforeTests = current;
        qInstallMessageHandler(beforeTestsHandler);
    } else {
        s_duringTests = current;
        qInstallMessageHandler(duringTestsHandler);
    }
}

int qmlWarningsOutsideTests()
{
    return s_warningsOutsideTests;
}

void useRealFolderDialog(bool real)
{
    if (real) {
        FileDialogs::setFolderRequestHandler({});
        return;
    }
    FileDialogs::setFolderRequestHandler(
        [](const QString& caption, const QString& dir, const FileDialogs::FolderAnswer& answer) {
            // No pointer is kept: the window owns the object, and it deletes itself once answered.
            new FolderDialogDouble(caption, dir, answer);
        });
}

bool start()
{
    // Both handlers go in before the interface loads, so warnings raised during loading are
    // noticed too.
    failOnQmlWarnings();
    useRealFolderDialog(false);
    if (!theApp()->loadUserInterface())
        return false;
    QQuickWindow* w = window();
    if (!w)
        return false;
    w->requestActivate();
    // Key events reach the focused item only in an active window, so being exposed is not enough.
    return QTest::qWaitForWindowExposed(w) && QTest::qWaitForWindowActive(w) && settle();
}

QQuickWindow* window()
{
    return theApp()->mainRootWindow();
}

QList<QQuickItem*> allItems()
{
    QList<QQuickItem*> out;
    collect(rootItem(), out);
    return out;
}

// Hidden items are included, and a null root means the whole window with its popups.
QList<QQuickItem*> items(const QString& objectName, QQuickItem* root)
{
    QList<QQuickItem*> all;
    collect(root ? root : rootItem(), all);
    QList<QQuickItem*> out;
    for (QQuickItem* candidate : std::as_const(all)) {
        if (candidate->objectName() == objectName)
            out.append(candidate);
    }
    return out;
}

// The first shown match in tree order. When two views hold items of the same name and the first is
// hidden, the second is returned; null if none is shown.
QQuickItem* item(const QString& objectName, QQuickItem* root)
{
    const QList<QQuickItem*> found = items(objectName, root);
    for (QQuickItem* candidate : found) {
        if (isShown(candidate))
            return candidate;
    }
    return nullptr;
}

// Unlike item(), this also finds hidden objects and ones that are not items, such as a closed
// dialog.
QObject* object(const QString& objectName)
{
    if (window()->objectName() == objectName)
        return window();
    if (QObject* found = window()->findChild<QObject*>(objectName))
        return found;
    // Items created by delegates need not be QObject descendants of the window, so the visual tree
    // is searched as well. Direct children suffice here, as each item in the tree gets its own
    // turn.
    for (QQuickItem* candidate : allItems()) {
        if (candidate->objectName() == objectName)
            return candidate;
        if (QObject* found = candidate->findChild<QObject*>(objectName, Qt::FindDirectChildrenOnly))
            return found;
    }
    return nullptr;
}

QObject* visibleObject(const QString& objectName)
{
    const QList<QObject*> found = window()->findChildren<QObject*>(objectName);
    for (QObject* candidate : found) {
        if (candidate->property("visible").toBool())
            return candidate;
    }
    return nullptr;
}

// An item's opacity does not include that of its parents, so the whole chain is checked: an item
// of opacity 1 in a frame of opacity 0 is not shown. An item scrolled out of view still counts as
// shown.
bool isShown(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() == 0)
            return false;
    }
    return item && item->window() == window();
}

QQuickItem* focusedItem()
{
    return window()->activeFocusItem();
}

QQuickItem* focusRing(QQuickItem* control)
{
    const QList<QQuickItem*> children = control ? control->childItems() : QList<QQuickItem*>();
    for (QQuickItem* child : children) {
        if (child->objectName() == QLatin1String("focusFrame"))
            return child;
    }
    return nullptr;
}

QString describe(QQuickItem* item)
{
    return item ? QString::fromLatin1(item->metaObject()->className()) + QLatin1Char('/') + item->objectName()
                : QStringLiteral("nothing");
}

// Checks both the active focus and whether the ring is drawn as expected. A control without a ring
// fails even when ring is false.
bool focusOn(QQuickItem* control, bool ring)
{
    QQuickItem* now = focusedItem();
    if (!control || now != control) {
        qWarning("focus on %s, not on %s", qPrintable(describe(now)), qPrintable(describe(control)));
        return false;
    }
    QQuickItem* frame = focusRing(control);
    if (!frame || isShown(frame) != ring) {
        qWarning("the ring of %s is %s", qPrintable(describe(control)), frame && frame->isVisible() ? "shown" : "hidden");
        return false;
    }
    return true;
}

QQuickItem* button(const QString& text, QQuickItem* root)
{
    QList<QQuickItem*> all;
    collect(root ? root : rootItem(), all);
    for (QQuickItem* candidate : std::as_const(all)) {
        // Dialog buttons show their label through buttonText.
        if (candidate->inherits("QQuickAbstractButton") && isShown(candidate)
            && (candidate->property("text").toString() == text
                || candidate->property("buttonText").toString() == text))
            return candidate;
    }
    return nullptr;
}

// True means the click was sent and the interface settled, not that this item received it: an item
// lying on top would take it instead.
bool click(QQuickItem* item)
{
    // Settling comes before the centre is computed, since a pending layout could still move the
    // item. For an item of 80 by 30 the point is (40, 15), mapped to the scene.
    if (!item || !isShown(item) || !item->isEnabled() || !settle())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return settle();
}

namespace {
// QTest has no keyClicks for a QWindow: one key click per character, as a keyboard sends them.
void sendCharacters(const QString& text)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\b')) {
            QTest::keyClick(window(), Qt::Key_Backspace);
            continue;
        }
        // Only ASCII characters map to a key code. Others, such as é, go out as an unknown key
        // whose text carries the character, and text is what an input field inserts.
        const Qt::Key key = ch.unicode() < 0x80 ? QTest::asciiToKey(char(ch.unicode())) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window(), key, QString(ch), Qt::NoModifier);
    }
}
} // namespace

// Goes to whatever item has the focus; use typeInto() to pick the field and replace its content.
void typeText(const QString& text)
{
    sendCharacters(text);
    settle();
}

void pressKey(int key)
{
    QTest::keyClick(window(), static_cast<Qt::Key>(key));
    settle();
}

bool typeInto(QQuickItem* field, const QString& text)
{
    if (!click(field) || !field->hasActiveFocus())
        return false;
    // With everything selected, the first character replaces the old content. An empty text has no
    // such character, so Backspace clears the field instead.
    QTest::keySequence(window(), QKeySequence::SelectAll);
    if (text.isEmpty())
        QTest::keyClick(window(), Qt::Key_Backspace);
    else
        sendCharacters(text);
    return settle();
}

// The parent of the content is the popup's whole frame, which also holds the footer. Searching
// from the content alone would miss the dialog's buttons.
QQuickItem* popupItem(QObject* popup)
{
    auto* content = popup ? qvariant_cast<QQuickItem*>(popup->property("contentItem")) : nullptr;
    return content ? content->parentItem() : nullptr;
}

// "opened" turns true only once the opening transition is over, while "visible" is true from its
// start. Hence the helpers wait for "opened" before using a popup, and for "visible" to turn false
// after closing it.
bool popupOpen(QObject* popup)
{
    return popup && popup->property("opened").toBool();
}

bool waitOpen(QObject* popup)
{
    return QTest::qWaitFor([&] { return popupOpen(popup); });
}

QList<QObject*> openMessages()
{
    QList<QObject*> out;
    const QList<QObject*> children = window()->findChildren<QObject*>(QStringLiteral("simpleMessageDialog"));
    for (QObject* candidate : children) {
        if (candidate->property("visible").toBool())
            out.append(candidate);
    }
    return out;
}

QStringList openMessageTexts()
{
    QStringList out;
    for (QObject* message : openMessages())
        out.append(message->property("text").toString());
    return out;
}

bool acknowledgeMessage(const QString& text)
{
    const QList<QObject*> messages = openMessages();
    // Searched from the end, so of two messages with the same text the later child is answered
    // first.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if ((*it)->property("text").toString() != text)
            continue;
        // The message may be destroyed as it closes, which counts as closed below.
        QPointer<QObject> message = *it;
        if (!click(button(QStringLiteral("OK"), popupItem(message))))
            return false;
        return QTest::qWaitFor([&] { return !message || !message->property("visible").toBool(); });
    }
    return false;
}

bool chooseComboEntry(QQuickItem* comboWrapper, int index)
{
    // Not found when an earlier failure left another view or a message in front.
    if (!comboWrapper)
        return false;
    QQuickItem* combo = nullptr;
    QList<QQuickItem*> all;
    // The wrapper itself is part of the list, so a plain combo box can be passed too.
    collect(comboWrapper, all);
    for (QQuickItem* candidate : std::as_const(all)) {
        if (candidate->inherits("QQuickComboBox")) {
            combo = candidate;
            break;
        }
    }
    if (!combo || !click(combo))
        return false;
    auto* popup = qvariant_cast<QObject*>(combo->property("popup"));
    if (!QTest::qWaitFor([&] { return popupOpen(popup); }))
        return false;
    settle();
    QQuickItem* list = qvariant_cast<QQuickItem*>(popup->property("contentItem"));
    if (!list)
        return false;
    if (!list->inherits("QQuickListView")) {
        QList<QQuickItem*> inside;
        collect(list, inside);
        auto found = std::find_if(inside.cbegin(), inside.cend(),
            [](QQuickItem* candidate) { return candidate->inherits("QQuickListView"); });
        if (found == inside.cend())
            return false;
        list = *found;
    }
    QQuickItem* entry = nullptr;
    // A list view creates only the entries near its visible part. Without scrolling there first,
    // itemAtIndex could give null for a distant index, and the click would fail.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
    if (!click(entry))
        return false;
    return QTest::qWaitFor([&] { return !popup->property("visible").toBool(); });
}

// Waits for the dialog to become visible, so it can be called right after the action that opens
// it.
bool answerFolderDialog(const QString& objectName, const QString& folder)
{
    QObject* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = visibleObject(objectName)); }))
        return false;
    // What a user's choice in the dialog amounts to: the selected folder, then accept.
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(folder));
    return QMetaObject::invokeMethod(dialog, "accept");
}

bool startDecryption(const QString& password, const QString& folder)
{
    QObject* passwordDialog = object(QStringLiteral("mainWindowSettingsDialog"));
    if (!passwordDialog || !click(item(QStringLiteral("decryptButton"))))
        return false;
    // The password is not asked for every time, so whichever dialog comes first decides the path.
    // True at the end means the folder was answered, not that decryption has finished.
    const bool answered = QTest::qWaitFor(
        [&] { return popupOpen(passwordDialog) || visibleObject(QStringLiteral("saveFolderDialog")); });
    if (answered && popupOpen(passwordDialog)) {
        QQuickItem* frame = popupItem(passwordDialog);
        if (!typeInto(item(QStringLiteral("passwordField"), frame), password)
            || !click(button(passwordDialog->property("acceptButtonText").toString(), frame)))
            return false;
    }
    return answerFolderDialog(QStringLiteral("saveFolderDialog"), folder);
}

// The button's name derives from the view's: "keyManagerWindow" is opened by
// "keyManagerWindowMenuButton". The view must then be shown for this to succeed.
bool showView(const QString& view)
{
    return click(item(view + QStringLiteral("MenuButton"))) && item(view);
}

bool generatePair(const QString& name, const QString& password, const std::function<bool()>& beforeConfirmation)
{
    QObject* dialog = object(QStringLiteral("mainWindowSettingsDialog"));
    if (!showView(QStringLiteral("keyManagerWindow")) || !click(item(QStringLiteral("keyGenerateButton")))
        || !waitOpen(dialog))
        return false;
    QQuickItem* frame = popupItem(dialog);
    if (!typeInto(item(QStringLiteral("keyPairNameTextField"), frame), name)
        || !typeInto(item(QStringLiteral("passwordTextField"), frame), password))
        return false;
    // Runs with name and password filled in and the confirmation not yet typed, so a test can look
    // at the dialog in that state. Returning false abandons the generation with the dialog still
    // open.
    if (beforeConfirmation && !beforeConfirmation())
        return false;
    if (!typeInto(item(QStringLiteral("passwordCheckTextField"), frame), password))
        return false;
    // Earlier messages may still be open, so the end of the generation is seen as growth: with one
    // open before, the wait lasts until there are two.
    const int before = openMessages().size();
    // The accept button carries the dialog's accept text in whatever language is shown.
    if (!click(button(dialog->property("acceptButtonText").toString(), frame)))
        return false;
    if (!QTest::qWaitFor([&] { return openMessages().size() > before; }, 60000))
        return false;
    // Closes the newest message whatever it says; true does not tell a success message from an
    // error.
    return acknowledgeMessage(openMessages().constLast()->property("text").toString());
}

bool deletePair(const QString& name)
{
    QObject* dialog = object(QStringLiteral("mainWindowConfirmDialog"));
    QQuickItem* row = item(QStringLiteral("keyPair_") + name);
    // The search starts at the pair's own row, so the delete button of another pair is not
    // pressed.
    if (!dialog || !row || !click(item(QStringLiteral("delKeyButton"), row)) || !waitOpen(dialog))
        return false;
    if (!click(button(dialog->property("acceptButtonText").toString(), popupItem(dialog))))
        return false;
    return QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); });
}

Crypto::PrivateKey openStoredKey(const KeyManager& keys, const QString& name, const QString& password)
{
    return Crypto::readEncryptedPrivateKey(keys.getPrivateKey(name).toUtf8(), password.toUtf8());
}

FileDrag::FileDrag(const QList<QUrl>& urls)
{
    m_data.setUrls(urls);
}

// Ends a drag that is still over the window; after a drop or a leave this does nothing.
FileDrag::~FileDrag()
{
    leave();
}

bool FileDrag::enter(QQuickItem* target)
{
    if (!target || !isShown(target) || !settle())
        return false;
    m_position = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QDragEnterEvent entered(m_position, Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &entered);
    // Set even if the target refuses the drag, so that a leave event still follows.
    m_inside = true;
    // A file manager moves on from the first point at once.
    QDragMoveEvent moved(m_position, Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &moved);
    settle();
    // The answer to the move counts, not the one to the enter event.
    return moved.isAccepted();
}

bool FileDrag::drop()
{
    if (!m_inside)
        return false;
    QDropEvent dropped(QPointF(m_position), Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &dropped);
    // A drop ends the drag even when refused, so no leave event is sent after it.
    m_inside = false;
    settle();
    return dropped.isAccepted();
}

void FileDrag::leave()
{
    if (!m_inside)
        return;
    QDragLeaveEvent left;
    QCoreApplication::sendEvent(window(), &left);
    m_inside = false;
    settle();
}

QVariant property(QObject* object, const char* name)
{
    return object ? object->property(name) : QVariant();
}

// Tree order need not match the order on screen, so shown items are sorted from top to bottom:
// rows at 120, 40 and 80 come back as 40, 80, 120. Items at the same height have no fixed order
// among themselves.
QList<QQuickItem*> itemsByPosition(const QString& objectName, QQuickItem* root)
{
    QList<QQuickItem*> found;
    for (QQuickItem* candidate : items(objectName, root)) {
        if (isShown(candidate))
            found.append(candidate);
    }
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
}

// Values are compared as text, so a boolean property yields "true" or "false", and one that does
// not exist an empty string.
QStringList propertyByPosition(const QString& objectName, const char* name, QQuickItem* root)
{
    QStringList values;
    for (QQuickItem* candidate : itemsByPosition(objectName, root))
        values.append(candidate->property(name).toString());
    return values;
}

} // namespace UiDriver

#include "uidriver.moc"
