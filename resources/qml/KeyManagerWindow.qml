import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import keymanager
import QmlControls
import QmlResources

Item {
    id: root

    property string sort: "normal"
    property var sortedModel: []
    // The pair the delete dialog is asking about.
    property string keyToDelete: ""
    // Where the keyboard focus goes when nothing else has it.
    readonly property Item defaultFocusItem: keyGenerateButton

    function sortModel() {
        if (sort === "asc")
            sortedModel = keyManager.getSortKeyNameList()
        else if (sort === "desc")
            sortedModel = Array.from(keyManager.getSortKeyNameList()).reverse()
        else
            sortedModel = keyManager.keyNameList
        keyList.model = []
        keyList.model = sortedModel.length > 0 ? sortedModel : keyManager.keyNameList
    }

    function updateKeyList() {
        sortModel()
    }

    function shownKeyName(name) {
        return name.length > 28 ? name.substring(0, 28) + "..." : name
    }

    // Where the focus goes once a row is deleted: the Delete button of the row now in its
    // place, or of the last row when it was the last; the generate button when none is left.
    function deleteButtonNear(index) {
        if (keyList.count === 0)
            return keyGenerateButton
        const row = Math.min(index, keyList.count - 1)
        keyList.positionViewAtIndex(row, ListView.Contain)
        const item = keyList.itemAtIndex(row)
        return item ? item.deleteButton : keyGenerateButton
    }

    Connections {
        target: keyManager

        function onSaveFinished(success) {
            window.showSimpleDialog(success ? RString.publickKeyHasBeenGenerated
                                            : RString.couldNotGeneratePublicKey)
        }

        // A generation, deletion or import that the store did not take: nothing changed.
        function onChangeNotStored(failure) {
            window.showSimpleDialog(failure === KeyManager.StoreBusy ? RString.keyStoreBusy
                                                                     : RString.keyStoreNotWritten)
        }

        // Stored and listed, only its file in Documents is missing.
        function onPublicKeyFileNotWritten(name) {
            window.showSimpleDialog(RString.generatedPublicKeyFileNotWritten)
        }
    }

    Component {
        id: deleteDialogComponent

        // Cancel is the message's own reject, which only hides the dialog.
        ZephyrinConfirmMessage {
            function accept() {
                const index = Array.from(keyList.model).indexOf(root.keyToDelete)
                keyManager.delKey(root.keyToDelete)
                root.updateKeyList()
                // The row whose Delete opened the dialog is gone.
                window.returnFocusTo(root.deleteButtonNear(index))
                hideDialog()
            }

            message: RString.confirmationOfKeyDeletion
        }
    }

    Component {
        id: keyGenerateDialogComponent

        KeyGenerationDialog {
        }
    }

    Column {
        id: keysColumn

        objectName: "keysColumn"
        anchors.top: parent.top
        anchors.topMargin: RStyle.currentWindowTopMargin
        width: parent.width
        height: parent.height
        visible: keyManager.keyNameList.length > 0

        Row {
            id: sortName

            x: keyList.x + RStyle.keyManagerSortLeftMargin
            spacing: 10

            ZephyrinTextButton {
                id: sortNameButton

                objectName: "sortNameButton"
                Accessible.name: RString.sortByKeyName
                Accessible.description: root.sort === "asc" ? RString.sortedAscending
                                      : root.sort === "desc" ? RString.sortedDescending : RString.storedOrder
                onClicked: {
                    root.sort = root.sort === "asc" ? "desc" : "asc"
                    root.sortModel()
                }

                contentItem: ZephyrinLabel {
                    // The control is named; its label would only repeat the name.
                    Accessible.ignored: true
                    text: RString.fileName
                    color: RColor.textColor
                    font.pixelSize: RStyle.keyManagerKeyNameFontSize
                }
            }

            Image {
                objectName: "sortIcon"
                anchors.verticalCenter: sortNameButton.verticalCenter
                width: RStyle.keyNameIconSize
                height: RStyle.keyNameIconSize
                sourceSize.width: width
                sourceSize.height: height
                source: root.sort === "asc" ? "qrc:/images/sort-ascend.svg"
                      : root.sort === "desc" ? "qrc:/images/sort-descend.svg"
                      : "qrc:/images/sort-normal.svg"
            }
        }

        ListView {
            id: keyList

            objectName: "keyList"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.9
            height: keysColumn.height - keyGenerateButton.height - sortName.height
                    - RStyle.generateKeyPairButtonBottomMargin - RStyle.keyManagerWindowLabelBottomMargin
            spacing: RStyle.keyManagerWindowKeyPairSpacing
            clip: true
            model: root.sortedModel.length > 0 ? root.sortedModel : keyManager.keyNameList

            ScrollBar.vertical: ScrollBar {
                objectName: "keyListScrollBar"
                width: RStyle.planComboBoxPopupScrollRadius
                policy: ScrollBar.AlwaysOn
            }

            delegate: ItemDelegate {
                id: keyPair

                required property string modelData
                readonly property Item deleteButton: delKeyButton

                objectName: "keyPair_" + modelData
                width: keyList.width - RStyle.planComboBoxPopupScrollRadius
                height: RStyle.keyManagerWindowButtonHeight + RStyle.keyManagerWindowKeyPairSpacing
                padding: 0
                hoverEnabled: false
                // The row itself does nothing; Tab goes to its buttons.
                focusPolicy: Qt.NoFocus
                Accessible.name: modelData

                background: Item {
                }

                contentItem: Item {
                    Row {
                        id: keyPairRow

                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 10

                        ZephyrinLabel {
                            objectName: "keyNameLabel"
                            // The row is named by the pair.
                            Accessible.ignored: true
                            anchors.verticalCenter: parent.verticalCenter
                            // 60 % of the row, less where the two buttons would otherwise be
                            // pushed under the scroll bar.
                            width: Math.min(keyPair.width * 0.6, keyPair.width - genPublicKeyButton.width
                                            - delKeyButton.width - 2 * keyPairRow.spacing)
                            height: RStyle.keyManagerWindowButtonHeight
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.WrapAnywhere
                            font.pixelSize: RStyle.missionCommonFontSize
                            text: root.shownKeyName(keyPair.modelData)
                        }

                        ZephyrinButton {
                            id: genPublicKeyButton

                            objectName: "genPublicKeyButton"
                            anchors.verticalCenter: parent.verticalCenter
                            width: RStyle.keyManagerWindowButtonWidth
                            height: RStyle.keyManagerWindowButtonHeight
                            text: RString.savePublicKey
                            Accessible.name: RString.saveEncryptionKeyOf.arg(keyPair.modelData)
                            onClicked: {
                                const byKeyboard = visualFocus
                                keyManager.regenKey(keyPair.modelData)
                                // The save dialog is a window of its own: back from it, the
                                // button has the focus without its ring.
                                window.restoreFocus(genPublicKeyButton, byKeyboard)
                            }
                        }

                        ZephyrinTextButton {
                            id: delKeyButton

                            objectName: "delKeyButton"
                            anchors.verticalCenter: parent.verticalCenter
                            width: keyPair.width * 0.1
                            height: RStyle.keyManagerWindowButtonHeight
                            // The style's padding would leave the word less room than the button has.
                            leftPadding: 0
                            rightPadding: 0
                            Accessible.name: RString.deleteKeyPairOf.arg(keyPair.modelData)
                            onClicked: {
                                root.keyToDelete = keyPair.modelData
                                window.showConfirmDialog(deleteDialogComponent, RString.deleteKey,
                                                         RString.textCancel, RString.textOK)
                            }

                            contentItem: ZephyrinLabel {
                                // The control is named; its label would only repeat the name.
                                Accessible.ignored: true
                                objectName: "delKeyLabel"
                                text: RString.textDelete
                                color: RColor.primaryColor
                                // Left-aligned so the scroll bar never covers its end.
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: RStyle.keyManagerWindowDeleteSize
                            }
                        }
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: "#DFE5EC"
                    }
                }
            }
        }
    }

    ZephyrinLabel {
        objectName: "noKeysLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height * 0.9
        visible: !keysColumn.visible
        text: RString.noKeysAvailable
        font.pixelSize: RStyle.keyManagerNoKeysAvailableFontSize
    }

    ZephyrinRoundButton {
        id: keyGenerateButton

        objectName: "keyGenerateButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: RStyle.generateKeyPairButtonBottomMargin
        width: RStyle.generateKeyPairButtonWidth
        height: RStyle.generateKeyPairButtonHeight
        text: RString.generateKeyPair
        onClicked: {
            window.setInputFieldDialogWidth(RStyle.keyGenerationDialogWidth)
            window.showInputFieldDialog(keyGenerateDialogComponent, RString.keyPairGeneration,
                                        RString.textCancel, RString.generation)
        }
    }

    ZephyrinLabel {
        objectName: "uninstallNotes"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: RStyle.uninstallNotesRightMargin
        anchors.bottomMargin: RStyle.uninstallNotesBottomMargin
        // 40 % of the page, narrowed where it would run under the centred generate button.
        width: Math.min(parent.width * 0.4, parent.width - anchors.rightMargin
                        - (keyGenerateButton.x + keyGenerateButton.width) - 10)
        visible: Qt.platform.os !== "windows"
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.WordWrap
        text: RString.uninstallNotes
        font.pixelSize: RStyle.uninstallNotesFontSize
    }

    KeyBackupMenu {
        onKeyListUpdated: root.updateKeyList()
    }
}
