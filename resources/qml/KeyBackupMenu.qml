import QtQuick
import QtQuick.Controls
import keymanager
import QmlControls
import QmlControls.ScreenTools
import QmlResources

// The key manager's back-up, import and password actions, a small menu at the top right of the page, and
// the notice that the key store was found damaged.
Item {
    id: keyBackupMenu

    // What the file chosen for import holds (KeyManager.chooseImportFile).
    property var importChoice: ({})
    // The pair whose password is being changed.
    property string passwordKeyName: ""
    // The back-up being reported went where other users can read it (KeyManager.backupReadableByOthers).
    property bool backupReadableByOthers: false
    // How the menu was used, for the ring on its button once it closes. Opening it from the
    // keyboard or a key on an entry is keyboard use, a press outside it the mouse's; a menu
    // closed by neither an entry nor a press was closed with Escape.
    property bool _keysUsed: false
    property bool _entryChosen: false
    property bool _pressedOutside: false
    property bool _leftByKeyboard: false
    readonly property Item _overlay: Overlay.overlay

    // A pair was imported: the page's list is to be refreshed.
    signal keyListUpdated()

    function importResultText(result, holder) {
        switch (result) {
        case KeyManager.ImportSucceeded:
            return RString.keyPairImported
        case KeyManager.ImportNotAKeyFile:
            return RString.importNotAKeyFile
        case KeyManager.ImportWrongPassword:
            return RString.passwordIncorrect
        case KeyManager.ImportNotRsa2048:
            return RString.importNotRsa2048
        case KeyManager.ImportPublicKeyMismatch:
            return RString.importPublicKeyMismatch
        case KeyManager.ImportNameNotAllowed:
            return RString.enter1to40Characters
        case KeyManager.ImportNameTaken:
            return RString.keyPairSameName
        case KeyManager.ImportKeyTaken:
            return RString.importKeyAlreadyStored.arg(holder)
        case KeyManager.ImportPasswordNotAllowed:
            return RString.alphanumeric8to32Characters
        case KeyManager.ImportPublicKeyFileNotWritten:
            return RString.importPublicKeyFileNotWritten
        case KeyManager.ImportProtectionRefused:
            return RString.importProtectionRefused
        }
        return RString.couldNotImportKeyPair
    }

    // The menu closes before an entry acts, giving the focus back to its button, so that a
    // dialog the entry opens gives it back there too.
    function leaveMenu() {
        _entryChosen = true
        backupMenu.dismiss()
    }

    function menuClosed() {
        _leftByKeyboard = _keysUsed || !(_entryChosen || _pressedOutside)
        window.restoreFocus(menuButton, _leftByKeyboard)
    }

    // Back from a file dialog, a window of its own, the button has the focus without its ring;
    // a message or dialog that opened meanwhile keeps the focus.
    function refocusAfterFileDialog() {
        window.restoreFocus(menuButton, _leftByKeyboard)
    }

    function backUp(name) {
        keyManager.backupKeyPair(name)
        refocusAfterFileDialog()
    }

    function chooseImport() {
        var choice = keyManager.chooseImportFile()
        refocusAfterFileDialog()
        if (choice.path === "")
            return
        if (choice.result !== KeyManager.ImportSucceeded) {
            window.showSimpleDialog(importResultText(choice.result, choice.holder))
            return
        }
        importChoice = choice
        window.setInputFieldDialogWidth(RStyle.keyGenerationDialogWidth)
        window.showInputFieldDialog(importDialogComponent, RString.importKeyPairTitle, RString.textCancel,
                                    RString.textImport, true)
    }

    function choosePasswordChange(name) {
        passwordKeyName = name
        window.setInputFieldDialogWidth(RStyle.keyGenerationDialogWidth)
        window.showInputFieldDialog(passwordDialogComponent, RString.changePasswordTitle, RString.textCancel,
                                    RString.textChange, true)
    }

    function passwordResultText(result) {
        switch (result) {
        case KeyManager.PasswordChanged:
            return RString.passwordChanged
        case KeyManager.PasswordNotAllowed:
            return RString.alphanumeric8to32Characters
        case KeyManager.PasswordKeyDamaged:
            return RString.passwordKeyDamagedInStore.arg(keyBackupMenu.passwordKeyName)
        }
        return RString.couldNotChangePassword
    }

    function showStoreDamage() {
        if (!keyManager.storeDamaged)
            return
        // A path has no spaces to wrap at; it may break after its separators.
        var copy = keyManager.damagedStoreCopy.replace(/([\/.\-])/g, "$1\u200B")
        window.showSimpleDialog(keyManager.damagedStoreCopy !== "" ? RString.keyStoreDamaged.arg(copy)
                                                                   : RString.keyStoreDamagedNoCopy)
    }

    anchors.top: parent.top
    anchors.right: parent.right
    anchors.topMargin: RStyle.currentWindowTopMargin
    anchors.rightMargin: RStyle.uninstallNotesRightMargin
    width: menuButton.width
    height: menuButton.height

    Component.onCompleted: showStoreDamage()

    // An entry of the menu: the menu closes before it acts, and a key pressed on it is keyboard use.
    component Entry: MenuItem {
        Accessible.name: text
        Keys.onPressed: event => {
            keyBackupMenu._keysUsed = true
            event.accepted = false
        }
        onTriggered: keyBackupMenu.leaveMenu()
    }

    Connections {
        target: keyBackupMenu._overlay

        function onPressed() {
            if (!backupMenu.visible)
                return
            keyBackupMenu._pressedOutside = true
            keyBackupMenu._keysUsed = false
        }
    }

    Connections {
        target: keyManager

        function onBackupReadableByOthers() {
            keyBackupMenu.backupReadableByOthers = true
        }

        function onBackupFinished(success) {
            var openMedium = keyBackupMenu.backupReadableByOthers
            keyBackupMenu.backupReadableByOthers = false
            window.showSimpleDialog(!success ? RString.couldNotBackUpKeyPair
                                             : openMedium ? RString.keyPairBackedUpReadableByOthers
                                                          : RString.keyPairBackedUp)
        }

        function onStoreDamageChanged() {
            keyBackupMenu.showStoreDamage()
        }
    }

    Component {
        id: importDialogComponent

        KeyImportDialog {
            choice: keyBackupMenu.importChoice
            onFinished: (result, holder) => {
                keyBackupMenu.keyListUpdated()
                // The page has said why the store did not take it.
                if (result !== KeyManager.ImportStoreNotWritten)
                    window.showSimpleDialog(keyBackupMenu.importResultText(result, holder))
            }
        }
    }

    Component {
        id: passwordDialogComponent

        KeyPasswordDialog {
            keyName: keyBackupMenu.passwordKeyName
            // The page has said why the store did not take it.
            onFinished: result => {
                if (result !== KeyManager.PasswordStoreNotWritten)
                    window.showSimpleDialog(keyBackupMenu.passwordResultText(result))
            }
        }
    }

    ZephyrinTextButton {
        id: menuButton

        objectName: "keyBackupMenuButton"
        Accessible.name: RString.keyBackupMenu
        onClicked: backupMenu.open()

        contentItem: ZephyrinLabel {
            // The control is named; its label would only repeat the name.
            Accessible.ignored: true
            text: RString.keyBackupMenu
            color: RColor.primaryColor
            font.pixelSize: RStyle.keyManagerWindowDeleteSize
        }

        Menu {
            id: backupMenu

            objectName: "keyBackupMenu"
            x: menuButton.width - width
            y: menuButton.height
            font.family: ScreenTools.normalFontFamily
            onAboutToShow: {
                keyBackupMenu._keysUsed = menuButton.visualFocus
                keyBackupMenu._entryChosen = false
                keyBackupMenu._pressedOutside = false
            }
            onClosed: keyBackupMenu.menuClosed()
            // The entries that open the pair lists are named by their titles.
            delegate: MenuItem {
                Accessible.name: text
            }

            // The menu is named as its button.
            Binding {
                target: backupMenu.contentItem && backupMenu.contentItem.parent ? backupMenu.contentItem.parent.Accessible : null
                property: "name"
                value: RString.keyBackupMenu
            }

            Entry {
                objectName: "importKeyPairItem"
                text: RString.importKeyPair
                onTriggered: keyBackupMenu.chooseImport()
            }

            Menu {
                id: backupPairMenu

                objectName: "backUpKeyPairMenu"
                title: RString.backUpKeyPair
                enabled: keyManager.keyNameList.length > 0
                font.family: ScreenTools.normalFontFamily

                Instantiator {
                    model: keyManager.keyNameList

                    delegate: Entry {
                        required property string modelData

                        objectName: "backUpKeyPair_" + modelData
                        text: modelData
                        onTriggered: keyBackupMenu.backUp(modelData)
                    }

                    onObjectAdded: (index, object) => backupPairMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => backupPairMenu.removeItem(object)
                }
            }

            Menu {
                id: passwordPairMenu

                objectName: "changePasswordMenu"
                title: RString.changePassword
                enabled: keyManager.keyNameList.length > 0
                font.family: ScreenTools.normalFontFamily

                Instantiator {
                    model: keyManager.keyNameList

                    delegate: Entry {
                        required property string modelData

                        objectName: "changePassword_" + modelData
                        text: modelData
                        onTriggered: keyBackupMenu.choosePasswordChange(modelData)
                    }

                    onObjectAdded: (index, object) => passwordPairMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => passwordPairMenu.removeItem(object)
                }
            }
        }
    }
}
