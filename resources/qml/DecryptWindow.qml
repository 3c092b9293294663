import QtQuick
import QtQuick.Dialogs
import QtQuick.Controls
import QtQuick.Layouts
import filedecryptor
// The global object shares the name of the creatable decryptor, so it is reached through a qualifier.
import FileDecryptor as Global
import QmlControls
import QmlResources

Item {
    id: root

    property string privateKeyName: ""
    property string initialFolder: Qt.platform.os === "windows"
                                   ? "file:///" + Global.FileDecryptor.settingsManager.appSettings.getDocumentPath()
                                   : ""
    property var fileList: []
    // The pair whose private key the decryptor holds; empty when none is loaded.
    property string loadedKeyName: ""
    // Where the keyboard focus goes when nothing else has it: the next step there is.
    readonly property Item defaultFocusItem: decryptButton.enabled ? decryptButton
                                           : chooseFileButton.enabled && !progressBar.visible ? chooseFileButton
                                           : selectPrivateKey.comboBox

    function runDecrypt() {
        if (fileDecryptor.currentKeyName !== selectPrivateKey.currentText) {
            privateKeyName = selectPrivateKey.currentText
            window.setInputFieldDialogWidth(RStyle.passwordInputDialogWidth)
            window.showInputFieldDialog(passwordDialogComponent, RString.passwordInput,
                                        RString.textCancel, RString.textOK)
            return
        }
        openSaveFolderDialog()
    }

    // The folder above a folder URL; empty for a root ("file:///", "file:///C:").
    function parentFolder(folder) {
        const text = String(folder).replace(/\/+$/, "")
        const cut = text.lastIndexOf("/")
        const name = text.substring(cut + 1)
        let above = text.substring(0, cut)
        if (cut < 0 || name === "" || /^[A-Za-z]:$/.test(name) || !above.startsWith("file://"))
            return ""
        if (above === "file://" || above.endsWith(":"))
            above += "/"
        return above
    }

    // Opened inside the remembered folder, a folder dialog offers its first sub-folder (or
    // nothing) as the choice; opened on the folder above with the remembered one chosen, Open
    // takes the folder the user sees chosen.
    function openSaveFolderDialog() {
        const remembered = root.initialFolder
        const above = parentFolder(remembered)
        const dialog = saveFolderDialogComponent.createObject(root, {
            "currentFolder": above !== "" ? above : remembered
        }) as FolderDialog
        dialog.open()
        if (above === "")
            return
        const list = qtFolderList(Overlay.overlay)
        if (list)
            folderListWatch.choose(list, remembered)
        else
            dialog.selectedFolder = remembered
    }

    // The list of Qt Quick's own folder dialog, used where the platform has no native one: its
    // choice is the highlighted row, so the remembered folder is chosen by highlighting it.
    function qtFolderList(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.objectName === "folderDialogListView")
                return child
            const found = qtFolderList(child)
            if (found)
                return found
        }
        return null
    }

    FileDecryptor {
        id: fileDecryptor

        objectName: "fileDecryptor"
    }

    // A deleted pair's key must not decrypt again, even under a new pair of the same name.
    Connections {
        target: keyManager

        function onKeyListChanged() {
            if (root.loadedKeyName === "" || keyManager.existKeyPairName(root.loadedKeyName))
                return
            fileDecryptor.unloadKey()
            fileDecryptor.currentKeyName = ""
            root.loadedKeyName = ""
        }
    }

    Connections {
        target: fileDecryptor

        function onProgressChanged() {
            progressBar.value = fileDecryptor.progress
            if (fileDecryptor.progress === 1) {
                window.showSimpleDialog(fileDecryptor.hasDecryptionError ? RString.decryptionFailed
                                                                         : RString.decryptionProcessCompleted)
                resultDisplayArea.decryptionFileList = fileDecryptor.decryptionFiles
                resultDisplayArea.decryptionMessageList = fileDecryptor.decryptionMessages
                fileDecryptor.resetProgress()
                progressBar.visible = false
            }
        }
    }

    // Highlights a folder in Qt Quick's folder list once the list has read its folder.
    Connections {
        id: folderListWatch

        property ListView list: null
        property url folder

        function choose(list, folder) {
            folderListWatch.folder = folder
            folderListWatch.list = list
            highlight()
        }

        function highlight() {
            if (!list || list.count === 0)
                return
            const index = list.model.indexOf(folder)
            if (index < 0 && !list.model.showHidden) {
                // The folder may be one the list hides; it is the user's own choice.
                list.model.showHidden = true
                return
            }
            if (index >= 0) {
                list.currentIndex = index
                list.positionViewAtIndex(index, ListView.Contain)
            }
            list = null
        }

        function onCountChanged() {
            highlight()
        }

        target: list
        ignoreUnknownSignals: true
    }

    // One dialog per opening: Qt Quick's own folder dialog keeps the folder it first showed,
    // so only a new one starts in initialFolder.
    Component {
        id: saveFolderDialogComponent

        FolderDialog {
            id: saveFolderDialog

            objectName: "saveFolderDialog"
            title: RString.selectSaveLocation
            currentFolder: root.initialFolder
            onAccepted: {
                root.initialFolder = selectedFolder
                progressBar.visible = true
                fileDecryptor.decrypt(root.fileList, selectedFolder)
            }
            onVisibleChanged: {
                if (visible)
                    return
                folderListWatch.list = null
                window.restoreFocus(null)
                destroy()
            }
        }
    }

    Component {
        id: passwordDialogComponent

        ZephyrinConfirmMessage {
            id: passwordContent

            signal acceptButtonEnableChange(bool isEnable)

            function accept() {
                var result = fileDecryptor.decryptPrivateKey(keyManager.getPrivateKey(root.privateKeyName),
                                                             password.text)
                password.text = ""
                // A failed attempt leaves no key loaded.
                root.loadedKeyName = result == 1 ? root.privateKeyName : ""
                if (result == 1) {
                    fileDecryptor.currentKeyName = root.privateKeyName
                    root.runDecrypt()
                    hideDialog()
                } else {
                    // Back in the field once the message is closed, ready for the next attempt.
                    password.forceActiveFocus()
                    window.showSimpleDialog(RString.passwordIncorrect)
                }
            }

            function reject() {
                password.text = ""
                password.forceActiveFocus()
                hideDialog()
            }

            height: passwordColumn.height

            Column {
                id: passwordColumn

                anchors.horizontalCenter: parent.horizontalCenter
                spacing: RStyle.mainConfirmMessageErrorBottomPadding

                ZephyrinLabel {
                    id: dialogText

                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: RString.enterPassword
                    font.pixelSize: RStyle.mainConfirmMessageFontSize
                }

                DialogInputTextField {
                    id: password

                    objectName: "passwordField"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: RString.password8to32Characters
                    clip: true
                    focus: true
                    echoMode: TextInput.Password
                    passwordMaskDelay: 500
                    onTextChanged: passwordContent.acceptButtonEnableChange(text.length > 0)
                }
            }
        }
    }

    ColumnLayout {
        id: decryptMain

        property int maxCountFiles: Qt.platform.os === "windows" ? 9999 : 1000
        property int charWidth: 12
        property int decryptCharLimit: 22
        // The status label, the result rows and the Decrypt button all read these two.
        readonly property bool tooManyFiles: root.fileList.length > maxCountFiles
        readonly property bool filesChosen: root.fileList.length > 0 && selectPrivateKey.currentIndex >= 0

        anchors.top: parent.top
        anchors.topMargin: RStyle.currentWindowTopMargin
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width * 0.9
        height: parent.height
        spacing: 4

        Row {
            id: selectPrivateKeySystem

            Layout.fillWidth: true
            spacing: 3

            ZephyrinLabel {
                id: selectTheKeyToUseLabel

                anchors.verticalCenter: parent.verticalCenter
                width: selectPrivateKeySystem.width * 0.45
                horizontalAlignment: Text.AlignLeft
                text: RString.selectTheKeyToUse
                font.pixelSize: RStyle.decryptLabelFontSize
            }

            ZephyrinComboBox {
                id: selectPrivateKey

                // The name shown until the latest change of the shown name.
                property string shownKeyName: ""

                // Recording the name shown before the change makes the next run ask for the
                // password of the newly shown pair. The shown name also changes when the key list
                // changes under the same index, and it may stay when the index moves with the list;
                // only a change of the name itself counts.
                // The name comes from the model: the combo box updates currentText only after
                // announcing the new index.
                function noteShownName() {
                    var now = currentIndex >= 0 ? textAt(currentIndex) : ""
                    if (now === shownKeyName)
                        return
                    fileDecryptor.currentKeyName = shownKeyName
                    shownKeyName = now
                }

                objectName: "selectPrivateKey"
                accessibleName: RString.selectTheKeyToUse
                width: selectPrivateKeySystem.width * 0.55 - selectPrivateKeySystem.spacing
                model: keyManager.keyNameList
                charLimit: width <= RStyle.decryptDefaultComboBoxWidth
                           ? decryptMain.decryptCharLimit
                           : decryptMain.decryptCharLimit
                             + Math.floor((width - RStyle.decryptDefaultComboBoxWidth) / decryptMain.charWidth)
                onCurrentIndexChanged: noteShownName()
                onModelChanged: noteShownName()
            }
        }

        Row {
            id: chooseFile

            Layout.fillWidth: true
            Layout.topMargin: RStyle.decryptTopMargin
            spacing: 6

            ZephyrinLabel {
                id: decryptFileName

                anchors.verticalCenter: parent.verticalCenter
                width: chooseFile.width * 0.45
                horizontalAlignment: Text.AlignLeft
                text: RString.selectedFileToDecrypt
                font.pixelSize: RStyle.decryptLabelFontSize
            }

            ZephyrinButton {
                id: chooseFileButton

                objectName: "chooseFileButton"
                anchors.verticalCenter: parent.verticalCenter
                width: RStyle.decryptSelectButtonWidth
                height: RStyle.decryptSelectButtonHeight
                enabled: !fileDecryptor.isDecrypting
                text: RString.select
                onClicked: {
                    // A plain array of paths: the decryptor takes it back as a list of URLs.
                    root.fileList = Array.from(fileDecryptor.selectFiles())
                    resultDisplayArea.decryptionFileList = []
                    resultDisplayArea.decryptionMessageList = []
                }
            }

            ZephyrinLabel {
                id: decryptErrorMessage

                objectName: "decryptErrorMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: chooseFile.width * 0.45
                leftPadding: RStyle.decryptLabelLeftPadding
                horizontalAlignment: Text.AlignLeft
                text: decryptMain.tooManyFiles ? RString.errorTooManyFiles.arg(decryptMain.maxCountFiles)
                      : decryptMain.filesChosen ? root.fileList.length + " " + RString.fileSelected
                      : keyManager.keyNameList.length === 0 ? RString.createNewKeyPair
                      : RString.selectFiles
                color: !decryptMain.tooManyFiles && decryptMain.filesChosen ? RColor.textColor : RColor.alertColor
                font.pixelSize: !decryptMain.tooManyFiles && decryptMain.filesChosen ? RStyle.decryptLabelFontSize
                                                                                     : RStyle.decryptLabelErrorFontSize
            }
        }

        ProgressBar {
            id: progressBar

            objectName: "progressBar"
            Accessible.name: RString.decryptionProgress
            Layout.preferredWidth: decryptMain.width * 0.98
            Layout.topMargin: RStyle.decryptTopMargin
            from: 0
            to: 1
            visible: false

            contentItem: Item {
                Rectangle {
                    width: progressBar.visualPosition * parent.width
                    height: parent.height
                    color: RColor.primaryColor
                }
            }
        }

        Rectangle {
            id: separator

            objectName: "decryptSeparator"
            Layout.preferredWidth: decryptMain.width * 0.98
            Layout.preferredHeight: RStyle.decryptLineHeight
            Layout.topMargin: RStyle.decryptTopMargin
            color: RColor.decryptLineColor
        }

        // Holds the result area's place in the column; the area itself keeps the column's full
        // width and is moved right, where a layout margin would narrow it.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: RStyle.decryptConsoleTopMargin
            // Ends where the Decrypt button begins.
            Layout.bottomMargin: decryptMain.anchors.topMargin + decryptButton.anchors.bottomMargin
                                 + decryptButton.height

            Rectangle {
                id: resultDisplay

                objectName: "resultDisplay"
                x: RStyle.decryptResultDisplay
                width: parent.width
                height: parent.height
                color: RColor.decryptionFileListBackgroundColor

                ListView {
                    id: resultDisplayArea

                    property var decryptionFileList: []
                    property var decryptionMessageList: []

                    objectName: "resultDisplayArea"
                    anchors.centerIn: parent
                    width: parent.width
                    height: parent.height - decryptButton.height
                    spacing: 10
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.fileList.length

                    ScrollBar.vertical: ScrollBar {
                        policy: ScrollBar.AlwaysOn
                        visible: resultDisplayArea.contentHeight > resultDisplayArea.height
                    }

                    delegate: Item {
                        id: resultRow

                        required property int index

                        readonly property bool hasResult: resultDisplayArea.decryptionFileList.length > 0
                        readonly property bool succeeded: hasResult
                            && resultDisplayArea.decryptionMessageList[index] == FileDecryptor.ResultCode.success
                        // A row whose file left the list reads nothing while it goes.
                        readonly property string fileName: decryptMain.tooManyFiles ? ""
                            : hasResult ? resultDisplayArea.decryptionFileList[index] ?? ""
                            : index < root.fileList.length ? fileDecryptor.getFileName(root.fileList[index]) : ""
                        // Why the file was not decrypted; empty for a success and before a run.
                        readonly property string reason: {
                            if (!hasResult || succeeded)
                                return ""
                            const code = resultDisplayArea.decryptionMessageList[index]
                            if (code == FileDecryptor.ResultCode.fileFormatError)
                                return RString.fileFormatError
                            if (code == FileDecryptor.ResultCode.KeyError)
                                return RString.keyFormatError
                            if (code == FileDecryptor.ResultCode.FileSaveError)
                                return RString.fileSaveError
                            return ""
                        }

                        function showReason() {
                            if (reason !== "")
                                window.showSimpleDialog(reason)
                        }

                        objectName: "resultRow_" + index
                        width: resultDisplayArea.width
                        height: RStyle.planInputFieldHeight
                        Accessible.role: Accessible.ListItem
                        Accessible.name: !hasResult ? fileName
                                         : succeeded ? RString.resultDecrypted.arg(fileName)
                                         : RString.resultNotDecrypted.arg(fileName).arg(reason)
                        Accessible.onPressAction: showReason()

                        Row {
                            anchors.fill: parent
                            anchors.margins: 5
                            spacing: 10

                            Image {
                                id: fileResultIcon

                                objectName: "fileResultIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                width: resultRow.height * 0.8
                                height: width
                                visible: resultRow.hasResult
                                source: resultRow.succeeded ? "qrc:/images/success.png" : "qrc:/images/failed.png"

                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: resultRow.showReason()
                                }
                            }

                            ZephyrinLabel {
                                objectName: "fileResultName"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, resultDisplayArea.width * 0.9)
                                elide: Text.ElideRight
                                font.pixelSize: RStyle.decryptLabelFontSize
                                text: resultRow.fileName
                            }
                        }
                    }
                }
            }
        }
    }

    ZephyrinRoundButton {
        id: decryptButton

        objectName: "decryptButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: RStyle.decryptBottomMargin
        implicitWidth: RStyle.decryptRunButtonWidth
        implicitHeight: RStyle.decryptRunButtonHeight
        text: RString.decryption
        enabled: decryptMain.filesChosen && !decryptMain.tooManyFiles
                 && keyManager.keyNameList.length > 0 && !progressBar.visible
        onClicked: root.runDecrypt()
    }
}
