import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import keymanager
import QmlControls
import QmlResources
import QmlControls.ScreenTools

Window {
    id: window

    property string currentWindow: "keyManagerWindow"
    // Messages now open over the views; a view takes no drop under one.
    property int openMessages: 0
    readonly property bool messageOpen: openMessages > 0 || mainWindowConfirmDialog.visible
                                        || mainWindowSettingsDialog.visible

    function countWhileOpen(dialog) {
        openMessages++
        dialog.closed.connect(() => openMessages--)
    }

    function showMessageDialog(dialogTitle, dialogText, buttons = Dialog.Ok) {
        var dialog = simpleMessageDialogComponent.createObject(window, {
            "title": dialogTitle,
            "text": dialogText,
            "buttons": buttons
        })
        countWhileOpen(dialog)
        dialog.open()
    }

    function showSimpleDialog(dialogText, buttons = Dialog.Ok) {
        showMessageDialog("", dialogText, buttons)
    }

    // A message with a second line under its text and a button that does something for the
    // user (action, called once) and closes the message.
    function showMessageWithAction(dialogText, detailText, actionText, action) {
        const dialog = simpleMessageDialogComponent.createObject(window, {
            "text": dialogText,
            "detail": detailText,
            "actionText": actionText,
            "action": action
        }) as MainPopupDialog
        countWhileOpen(dialog)
        dialog.open()
    }

    function showConfirmDialog(contentComponent, title, rejectButtonText, acceptButtonText = "",
                               showSkipButton = false, titleColor = RColor.black) {
        if (mainWindowConfirmDialog.visible) {
            console.warn("showComponentDialog called while dialog is already visible")
            return
        }
        mainWindowConfirmDialog.contentComponent = contentComponent
        mainWindowConfirmDialog.titleText = title
        mainWindowConfirmDialog.titleColor = titleColor
        mainWindowConfirmDialog.rejectButtonText = rejectButtonText
        mainWindowConfirmDialog.acceptButtonText = acceptButtonText
        mainWindowConfirmDialog.skipButtonVisible = showSkipButton
        mainWindowConfirmDialog.open()
        return mainWindowConfirmDialog
    }

    function showInputFieldDialog(contentComponent, title, rejectButtonText, acceptButtonText = "",
                                  reload = false) {
        if (mainWindowSettingsDialog.visible) {
            console.warn("showComponentDialog called while dialog is already visible")
            return
        }
        // Clearing first makes the loader build a fresh item even for the same component.
        if (reload)
            mainWindowSettingsDialog.contentComponent = null
        mainWindowSettingsDialog.contentComponent = contentComponent
        mainWindowSettingsDialog.titleText = title
        mainWindowSettingsDialog.rejectButtonText = rejectButtonText
        mainWindowSettingsDialog.acceptButtonText = acceptButtonText
        mainWindowSettingsDialog.open()
    }

    function setInputFieldDialogWidth(width) {
        mainWindowSettingsDialog.width = width
    }

    // After a dialog or menu closes the focus goes back to the item that had it; when that item
    // is gone, hidden or disabled, to the shown view's own first choice. Keys typed then always
    // reach a control, never a row or the window itself, and a user who closed it from the
    // keyboard sees the ring on that control. Another dialog that took the focus keeps it.
    function restoreFocus(item, byKeyboard = false) {
        if (_inPopup(window.activeFocusItem))
            return
        const view = currentWindow === "decryptWindow" ? decryptWindow
                   : currentWindow === "settingsWindow" ? settingsWindow : keyManagerWindow
        const target = item && item !== window.contentItem && item.visible && item.enabled ? item
                                                                                          : view.defaultFocusItem
        if (!target)
            return
        const reason = byKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason
        target.forceActiveFocus(reason)
        // A control that had the focus already keeps its old reason, such as the one the window
        // gave it on coming back from a file dialog, which draws no ring.
        if (target.focusReason !== undefined)
            target.focusReason = reason
    }

    // Popups (dialogs, messages, menus) live in the window's overlay.
    function _inPopup(item) {
        for (let ancestor = item; ancestor; ancestor = ancestor.parent) {
            if (ancestor === Overlay.overlay)
                return true
        }
        return false
    }

    // For a dialog's content that removes the control its dialog gives the focus back to (a
    // deleted pair's row): the control that takes its place.
    function returnFocusTo(item) {
        if (mainWindowConfirmDialog.visible)
            mainWindowConfirmDialog.focusBefore = item
        if (mainWindowSettingsDialog.visible)
            mainWindowSettingsDialog.focusBefore = item
    }

    visible: true
    title: applicationName
    minimumWidth: ScreenTools.isMobile ? Screen.width
                                       : Math.min(RStyle.requiredMinimumWindowWidth, Screen.width)
    minimumHeight: ScreenTools.isMobile ? Screen.height
                                        : Math.min(RStyle.requiredMinimumWindowHeight, Screen.height)

    Component.onCompleted: {
        // A screen less than 120 mm high has no room for a window beside other windows.
        if (ScreenTools.isMobile || Screen.height / ScreenTools.realPixelDensity < 120) {
            window.showFullScreen()
        } else {
            window.width = Math.min(RStyle.requiredMinimumWindowWidth, Screen.width)
            window.height = Math.min(RStyle.requiredMinimumWindowHeight, Screen.height)
        }
        RStyle.currentLocale = initialLocale
    }

    KeyManager {
        id: keyManager

        objectName: "keyManager"
    }

    Component {
        id: simpleMessageDialogComponent

        MainPopupDialog {
            id: message

            property alias text: messageLabel.text
            property alias detail: detailLabel.text
            property string actionText: ""
            property var action: null
            property Item focusBefore: null

            // A wrapped text's width for lines of even length, so that the last line never holds
            // a lone character, as a Japanese sentence wrapped at the widest width would.
            function evenWidth(label, maxWidth) {
                const natural = label.implicitWidth
                if (natural <= maxWidth)
                    return natural
                const lines = Math.ceil(natural / maxWidth)
                return Math.min(maxWidth, Math.ceil(natural / lines) + label.font.pixelSize)
            }

            function act(byKeyboard = false) {
                if (action)
                    action.call(null)
                answeredByKeyboard = byKeyboard
                close()
            }

            objectName: "simpleMessageDialog"
            onAboutToShow: focusBefore = window.activeFocusItem
            onClosed: window.restoreFocus(focusBefore, answeredByKeyboard)

            ColumnLayout {
                ZephyrinLabel {
                    id: messageLabel

                    objectName: "simpleMessageText"
                    Layout.maximumWidth: window.width / 3
                    Layout.preferredWidth: message.evenWidth(messageLabel, window.width / 3)
                    wrapMode: Text.WordWrap
                    font.pixelSize: RStyle.mainConfirmMessageFontSize
                }

                ZephyrinLabel {
                    id: detailLabel

                    objectName: "simpleMessageDetail"
                    Layout.maximumWidth: window.width / 3
                    Layout.preferredWidth: message.evenWidth(detailLabel, window.width / 3)
                    visible: text !== ""
                    wrapMode: Text.WordWrap
                    font.pixelSize: RStyle.mainConfirmMessageErrorFontSize
                }

                ZephyrinButton {
                    objectName: "messageActionButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: RStyle.mainConfirmMessageErrorBottomPadding
                    visible: message.actionText !== ""
                    positiveDesign: false
                    text: message.actionText
                    // Enter on the focused button presses it, as on any button: its own answer,
                    // not the message's OK.
                    onClicked: message.act(visualFocus)
                }
            }
        }
    }

    MainConfirmDialog {
        id: mainWindowConfirmDialog

        property Item focusBefore: null

        objectName: "mainWindowConfirmDialog"

        onAboutToShow: focusBefore = window.activeFocusItem
        onOpened: setupDialogButtons()
        onClosed: window.restoreFocus(focusBefore, answeredByKeyboard)
    }

    DialogWithInputField {
        id: mainWindowSettingsDialog

        property Item focusBefore: null

        objectName: "mainWindowSettingsDialog"

        onAboutToShow: focusBefore = window.activeFocusItem
        onOpened: setupDialogButtons()
        onClosed: window.restoreFocus(focusBefore, answeredByKeyboard)
    }

    Row {
        anchors.fill: parent

        Rectangle {
            id: sideMenu

            width: window.width * 0.2
            height: window.height
            color: "#F8F8F8"

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                width: sideMenu.width - 10
                spacing: 10

                Rectangle {
                    width: parent.width * 0.2
                    height: RStyle.topSpaceHeight
                    color: "#F8F8F8"
                }

                Repeater {
                    model: [
                        { "text": RString.keyControls, "view": "keyManagerWindow" },
                        { "text": RString.decryption, "view": "decryptWindow" },
                        { "text": RString.settings, "view": "settingsWindow" }
                    ]

                    delegate: ZephyrinButton {
                        id: entry

                        required property var modelData
                        readonly property bool current: window.currentWindow === modelData.view

                        objectName: modelData.view + "MenuButton"
                        width: sideMenu.width - 10
                        // The label's own margin is the whole margin from the tab's edge.
                        leftPadding: 0
                        text: modelData.text
                        // Decrypting needs a key pair, so that entry waits for the first one.
                        visible: modelData.view !== "decryptWindow" || keyManager.keyNameList.length > 0
                        onClicked: window.currentWindow = modelData.view
                        Accessible.checkable: true
                        Accessible.checked: current
                        Accessible.selected: current

                        contentItem: ZephyrinLabel {
                            // The control is named; its label would only repeat the name.
                            Accessible.ignored: true
                            objectName: "menuEntryLabel"
                            text: entry.text
                            horizontalAlignment: Text.AlignLeft
                            leftPadding: 20
                            font.pixelSize: RStyle.menuBarFontSize
                            color: entry.current ? "white" : "#656574"
                        }

                        // Square on the left, rounded on the right: a tab pointing at the view.
                        background: Rectangle {
                            implicitHeight: RStyle.zephyrinButtonImplicitHeight
                            radius: 24
                            color: entry.current ? "#4280FC" : "#F8F8F8"

                            Rectangle {
                                width: parent.width / 2
                                height: parent.height
                                color: parent.color
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            width: 4
            height: window.height
            color: "#CCCCD0"
        }

        DecryptWindow {
            id: decryptWindow

            objectName: "decryptWindow"
            width: window.width * 0.8
            height: window.height
            visible: window.currentWindow === "decryptWindow"
        }

        KeyManagerWindow {
            id: keyManagerWindow

            objectName: "keyManagerWindow"
            width: window.width * 0.8
            height: window.height
            visible: window.currentWindow === "keyManagerWindow"
        }

        SettingsWindow {
            id: settingsWindow

            objectName: "settingsWindow"
            width: window.width * 0.8
            height: window.height
            visible: window.currentWindow === "settingsWindow"
        }
    }
}
