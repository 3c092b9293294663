import QtQuick
import QtQuick.Dialogs
import QtQuick.Controls
import QtQuick.Layouts
import filedecryptor
import cardwatcher
import runannouncer
// The global object shares the name of the creatable decryptor, so it is reached through a qualifier.
import FileDecryptor as Global
import QmlControls
import QmlControls.ScreenTools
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
    // Which stored pair opens how many of the chosen files (FileDecryptor.keyChoiceFor); null
    // while there is nothing to tell or the answer is still being read.
    property var keyChoice: null
    // The decryptor's number of the reading whose answer is awaited; -1 when none is.
    property int keyChoiceRequest: -1
    // Whether that answer moves the key box: not once the user has chosen a pair meanwhile.
    property bool keyChoiceMoves: false
    // The save folder of the latest run, which its end message offers to open.
    property url runFolder
    // The path of a save folder no file manager opened, as the user copies it.
    property string unopenedFolderPath: ""
    // The decrypted file the preview shows, and the name of its row.
    property string previewPath: ""
    property string previewName: ""
    // Files and folders can be chosen or dropped while no run is under way.
    readonly property bool choosing: !fileDecryptor.isDecrypting && !progressBar.visible
    // The dialog of this view that is open: "password", "saveFolder", "files" (a file or folder
    // choice), or "" for none.
    property string openDialog: ""
    // The run was asked for from the keyboard (Decrypt pressed or the password given with it):
    // back from the save-folder dialog, a window of its own whose keys this view never sees,
    // Cancel then shows its ring.
    property bool runByKeyboard: false
    // Cancel, disabled once pressed, left the focus on the key box until the run ends.
    property bool focusLeftByCancel: false
    // A drop is taken only then: one under an open dialog would change the files or the key
    // the dialog was opened for, one under a message the results it tells of.
    readonly property bool idle: choosing && openDialog === "" && !window.messageOpen
    // Where the keyboard focus goes when nothing else has it: the next step there is.
    readonly property Item defaultFocusItem: cancelButton.visible && cancelButton.enabled ? cancelButton
                                           : decryptButton.enabled ? decryptButton
                                           : chooseFileButton.enabled && !progressBar.visible ? chooseFileButton
                                           : selectPrivateKey.comboBox

    // A new choice of files replaces the previous one and its results; the key box then moves
    // to the pair that opens most of them.
    function chooseFiles(paths) {
        root.fileList = Array.from(paths)
        resultDisplayArea.decryptionFileList = []
        resultDisplayArea.decryptionMessageList = []
        resultDisplayArea.decryptionReasonList = []
        resultDisplayArea.decryptionOutputList = []
        // The rows go with the old choice, the one under the mouse too.
        resultDisplayArea.hoveredIndex = -1
        updateKeyChoice(true)
    }

    // What was dropped or chosen as a folder: the media found in it, the same way the command
    // line searches. Finding nothing leaves the previous choice and says so.
    function chooseFound(pathsOrUrls) {
        const found = fileDecryptor.findMedia(pathsOrUrls)
        if (found.length === 0) {
            window.showSimpleDialog(RString.noMediaFound)
            return
        }
        chooseFiles(found)
    }

    // A card offered by the watcher, chosen as "Select folder" would choose its DCIM folder.
    function chooseCard(folder) {
        cardWatcher.take(folder)
        root.chooseFound([folder])
    }

    // Has the chosen files' key slots read off the interface thread, as a slow card takes its
    // time; with moveSelection the answer makes the box show the pair that opens most of them
    // (when one opens any), and the shown name changes as if the user chose it. The counts of
    // before are for other files or another key list, so none is shown until the answer.
    function updateKeyChoice(moveSelection) {
        // A file choice whose answer is still awaited still moves the box.
        root.keyChoiceMoves = moveSelection || (root.keyChoiceRequest >= 0 && root.keyChoiceMoves)
        keyChoice = null
        if (root.fileList.length === 0 || decryptMain.tooManyFiles || keyManager.keyNameList.length === 0) {
            root.keyChoiceRequest = -1
            root.keyChoiceMoves = false
            fileDecryptor.forgetKeyChoice()
            return
        }
        root.keyChoiceRequest = fileDecryptor.requestKeyChoice(root.fileList, keyManager.keyNameList)
    }

    function showEndMessage() {
        const counts = fileDecryptor.resultCounts()
        const text = counts.notStarted > 0 ? RString.decryptionCancelled
                   : fileDecryptor.hasDecryptionError ? RString.decryptionFailed
                   : RString.decryptionProcessCompleted
        let line = counts.notStarted > 0
            ? RString.decryptedFailedNotStarted.arg(counts.decrypted).arg(counts.failed).arg(counts.notStarted)
            : RString.decryptedFailed.arg(counts.decrypted).arg(counts.failed)
        if (counts.alreadySaved > 0)
            line = RString.countsAndAlreadySaved.arg(line).arg(counts.alreadySaved)
        if (fileDecryptor.runReportFailed)
            line += "\n" + RString.runReportNotWritten
        runAnnouncer.runEnded(text, line)
        const folder = root.runFolder
        window.showMessageWithAction(text, line, RString.openSaveFolder, () => root.openRunFolder(folder))
    }

    // Without a file manager to open it, the user is told where the folder is.
    function openRunFolder(folder) {
        if (fileDecryptor.openFolder(folder))
            return
        root.unopenedFolderPath = fileDecryptor.displayPath(folder)
        window.showConfirmDialog(folderPathComponent, RString.openSaveFolder, RString.textClose)
    }

    // A file dialog waits for the user inside the call ask makes; the result of ask.
    function askInFileDialog(ask) {
        root.openDialog = "files"
        try {
            return ask()
        } finally {
            root.openDialog = ""
        }
    }

    function runDecrypt() {
        // One dialog at a time: a second would ask for the same run again.
        if (root.openDialog !== "")
            return
        if (fileDecryptor.currentKeyName !== selectPrivateKey.currentText) {
            privateKeyName = selectPrivateKey.currentText
            root.openDialog = "password"
            window.setInputFieldDialogWidth(RStyle.passwordInputDialogWidth)
            window.showInputFieldDialog(passwordDialogComponent, RString.passwordInput,
                                        RString.textCancel, RString.textOK)
            return
        }
        openSaveFolderDialog()
    }

    // The dialog of "Select folder", opened in the remembered folder: whatever it shows as
    // chosen when the user accepts is where the run saves (its answer comes in
    // onSaveFolderChosen).
    function openSaveFolderDialog() {
        root.openDialog = "saveFolder"
        fileDecryptor.chooseSaveFolder(RString.selectSaveLocation, root.initialFolder)
    }

    function startRun(folder) {
        root.initialFolder = folder.toString()
        root.runFolder = folder
        cancelButton.cancelRequested = false
        progressBar.visible = true
        runAnnouncer.runStarted()
        fileDecryptor.decrypt(root.fileList, folder)
    }

    FileDecryptor {
        id: fileDecryptor

        objectName: "fileDecryptor"
        storedPairs: keyManager
    }

    // Cards mounted while the view is shown are offered; those there before are not.
    CardWatcher {
        id: cardWatcher

        objectName: "cardWatcher"
        active: root.visible
    }

    // The end of a long run, told through the desktop when the user has turned to another window.
    RunAnnouncer {
        id: runAnnouncer

        window: root.Window.window
    }

    // A deleted pair's key must not decrypt again, even under a new pair of the same name.
    Connections {
        target: keyManager

        function onKeyListChanged() {
            // The counts follow the list; the shown pair stays the user's.
            root.updateKeyChoice(false)
            if (root.loadedKeyName === "" || keyManager.existKeyPairName(root.loadedKeyName))
                return
            fileDecryptor.unloadKey()
            fileDecryptor.currentKeyName = ""
            root.loadedKeyName = ""
        }
    }

    Connections {
        target: fileDecryptor

        function onSavedFilesChecked(checked, bad, names) {
            checkSavedFilesButton.checking = false
            if (checked < 0)
                window.showSimpleDialog(RString.runReportUnreadable)
            else if (bad === 0)
                window.showSimpleDialog(RString.savedFilesGood.arg(checked))
            else
                window.showSimpleDialog(RString.savedFilesBad.arg(bad).arg(checked) + "\n" + names.join("\n"))
        }

        function onProgressChanged() {
            if (fileDecryptor.progress === 1) {
                // Cancel goes with the bar: the focus it has, or left on the key box, goes on
                // to Decrypt, where the message then gives it back.
                const onRun = cancelButton.activeFocus
                    || (root.focusLeftByCancel && selectPrivateKey.comboBox.activeFocus)
                const ring = cancelButton.visualFocus || selectPrivateKey.comboBox.visualFocus
                root.focusLeftByCancel = false
                progressBar.visible = false
                if (onRun)
                    window.restoreFocus(decryptButton, ring)
                root.showEndMessage()
                resultDisplayArea.showResults()
                fileDecryptor.resetProgress()
            }
        }

        function onKeyChoiceReady(request, choice) {
            if (request !== root.keyChoiceRequest)
                return
            root.keyChoiceRequest = -1
            root.keyChoice = choice
            // Under an open dialog the box keeps the pair the dialog was opened for.
            if (root.keyChoiceMoves && root.idle && choice.index >= 0)
                selectPrivateKey.currentIndex = choice.index
            root.keyChoiceMoves = false
        }

        function onSaveFolderChosen(folder) {
            if (root.openDialog !== "saveFolder")
                return
            root.openDialog = ""
            if (folder.toString() !== "")
                root.startRun(folder)
            // On Cancel while the run goes; back on Decrypt when no run started.
            window.restoreFocus(folder.toString() !== "" ? cancelButton : decryptButton, root.runByKeyboard)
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
                    // The dialog notes how it was answered before it calls this.
                    root.runByKeyboard = root.runByKeyboard || mainWindowSettingsDialog.answeredByKeyboard
                    fileDecryptor.currentKeyName = root.privateKeyName
                    // The password dialog gives way to the save-folder dialog.
                    root.openDialog = ""
                    root.runDecrypt()
                    hideDialog()
                } else {
                    // Back in the field once the message is closed, ready for the next attempt.
                    password.forceActiveFocus()
                    // No password opens a key whose stored text is damaged: saying it is wrong
                    // would send the user guessing.
                    window.showSimpleDialog(result == fileDecryptor.keyDamagedInStore
                                            ? RString.keyPairDamagedInStore.arg(root.privateKeyName)
                                            : RString.passwordIncorrect)
                }
            }

            function reject() {
                password.text = ""
                password.forceActiveFocus()
                hideDialog()
            }

            height: passwordColumn.height
            // After a right password the save-folder dialog is already the open one.
            onHideDialog: {
                if (root.openDialog === "password")
                    root.openDialog = ""
            }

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

    // The larger picture of a decrypted photo, closed with Close or Escape.
    Component {
        id: previewComponent

        Item {
            // Square, wider than the dialog's buttons (the dialog grows to it), and small enough
            // that the dialog stays inside a small window.
            readonly property real side: Math.min(RStyle.decryptPreviewSide, Math.round(root.height * 0.5))
            readonly property real dialogContentWidth: side

            signal hideDialog()

            function accept() {
                hideDialog()
            }

            function reject() {
                hideDialog()
            }

            height: side

            Rectangle {
                anchors.fill: parent
                color: previewImage.status === Image.Ready ? "transparent" : RColor.thumbnailPlaceholderColor
            }

            Image {
                id: previewImage

                objectName: "previewImage"
                anchors.fill: parent
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectFit
                sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                source: "image://thumbnails/" + encodeURIComponent(root.previewPath)
                Accessible.role: Accessible.Graphic
                Accessible.name: RString.previewOf.arg(root.previewName)
            }
        }
    }

    // Tells where the save folder is, in a text the user can select and copy.
    Component {
        id: folderPathComponent

        Item {
            signal hideDialog()

            function accept() {
                hideDialog()
            }

            function reject() {
                hideDialog()
            }

            height: folderPathColumn.implicitHeight

            ColumnLayout {
                id: folderPathColumn

                anchors.left: parent.left
                anchors.right: parent.right
                spacing: RStyle.mainConfirmMessageErrorBottomPadding

                ZephyrinLabel {
                    objectName: "folderNotOpenedText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: RString.saveFolderNotOpened
                    font.pixelSize: RStyle.mainConfirmMessageFontSize
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: folderPathText.implicitHeight + 2 * RStyle.decryptLabelLeftPadding
                    radius: RStyle.planInputFieldRadius
                    color: RColor.backgroundColor
                    border.width: RStyle.dividerHeight
                    border.color: RColor.noSignalColor

                    TextEdit {
                        id: folderPathText

                        objectName: "folderPathText"
                        anchors.fill: parent
                        anchors.margins: RStyle.decryptLabelLeftPadding
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        persistentSelection: true
                        activeFocusOnTab: true
                        wrapMode: TextEdit.WrapAnywhere
                        text: root.unopenedFolderPath
                        color: RColor.textColor
                        selectionColor: RColor.primaryColor
                        font.family: ScreenTools.normalFontFamily
                        font.pixelSize: RStyle.mainConfirmMessageErrorFontSize
                        Accessible.role: Accessible.EditableText
                        Accessible.name: RString.saveFolderPath
                        Accessible.readOnly: true
                    }
                }

                ZephyrinButton {
                    objectName: "copyPathButton"
                    Layout.alignment: Qt.AlignHCenter
                    positiveDesign: false
                    text: RString.copyPath
                    onClicked: {
                        folderPathText.selectAll()
                        folderPathText.copy()
                    }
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
                onActivated: root.keyChoiceMoves = false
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
                // A plain array of paths: the decryptor takes it back as a list of URLs. Back from
                // the file dialog, a window of its own, the button has the focus without its ring.
                onClicked: {
                    const byKeyboard = visualFocus
                    root.chooseFiles(root.askInFileDialog(() => fileDecryptor.selectFiles()))
                    window.restoreFocus(chooseFileButton, byKeyboard)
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

        // Under the file choice: choosing a folder.
        Item {
            id: chooseFolder

            Layout.fillWidth: true
            Layout.preferredHeight: chooseFolderButton.height

            ZephyrinButton {
                id: chooseFolderButton

                objectName: "chooseFolderButton"
                x: chooseFileButton.x
                width: Math.max(RStyle.decryptSelectButtonWidth, implicitContentWidth + leftPadding + rightPadding)
                height: RStyle.decryptSelectButtonHeight
                positiveDesign: false
                enabled: root.choosing
                text: RString.folderSelection
                onClicked: {
                    const byKeyboard = visualFocus
                    const folder = root.askInFileDialog(() => fileDecryptor.selectFolder())
                    if (folder !== "")
                        root.chooseFound([folder])
                    window.restoreFocus(chooseFolderButton, byKeyboard)
                }
            }
        }

        // Under the folder choice: each card mounted since the view opened, chosen when pressed.
        Repeater {
            model: cardWatcher.offers

            delegate: Item {
                id: cardOffer

                required property var modelData

                Layout.fillWidth: true
                Layout.preferredHeight: cardOfferButton.height

                ZephyrinButton {
                    id: cardOfferButton

                    objectName: "cardOfferButton"
                    x: chooseFileButton.x
                    width: Math.max(RStyle.decryptSelectButtonWidth, implicitContentWidth + leftPadding + rightPadding)
                    height: RStyle.decryptSelectButtonHeight
                    positiveDesign: false
                    enabled: root.choosing
                    text: RString.cardOffer.arg(cardOffer.modelData.name).arg(cardOffer.modelData.count)
                    onClicked: root.chooseCard(cardOffer.modelData.folder)
                }
            }
        }

        // Under the buttons, once files are chosen: how many of them the shown pair cannot open.
        Item {
            id: keyChoiceRow

            // -1 while there is nothing to count.
            readonly property int cannotOpen: root.keyChoice && selectPrivateKey.currentIndex >= 0
                && selectPrivateKey.currentIndex < root.keyChoice.opensPerKey.length
                ? root.fileList.length - root.keyChoice.opensPerKey[selectPrivateKey.currentIndex] : -1
            readonly property bool reading: root.keyChoiceRequest >= 0

            Layout.fillWidth: true
            Layout.preferredHeight: keyChoiceLine.height
            visible: (reading || cannotOpen >= 0) && !decryptMain.tooManyFiles

            ZephyrinLabel {
                id: keyChoiceLine

                objectName: "keyChoiceLine"
                x: chooseFileButton.x
                // Into the view's margin on the right, so that the line seldom wraps.
                width: parent.width - x + (root.width - decryptMain.width) / 2 - RStyle.decryptLabelLeftPadding
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                // While the slots are read, a mark of no language that names no pair.
                text: keyChoiceRow.reading ? "\u2026"
                      : keyChoiceRow.cannotOpen === 0 ? RString.keyOpensAllFiles
                      : RString.keyCannotOpenFiles.arg(keyChoiceRow.cannotOpen).arg(root.fileList.length)
                color: !keyChoiceRow.reading && keyChoiceRow.cannotOpen > 0 ? RColor.alertColor : RColor.textColor
                font.pixelSize: RStyle.decryptLabelErrorFontSize
            }
        }

        ProgressBar {
            id: progressBar

            objectName: "progressBar"
            Accessible.name: RString.decryptionProgress
            // Qt Quick gives a screen reader no value for the bar: how far the run is is said with its name.
            Accessible.description: Math.round(progressBar.position * 100) + "%"
            Layout.preferredWidth: decryptMain.width * 0.98
            Layout.topMargin: RStyle.decryptTopMargin
            from: 0
            to: 1
            // The outcomes come in list order, after the flush to the storage device; the files
            // already written show first.
            value: Math.max(fileDecryptor.progress, fileDecryptor.writtenProgress)
            visible: false

            contentItem: Item {
                Rectangle {
                    width: progressBar.visualPosition * parent.width
                    height: parent.height
                    color: RColor.primaryColor
                }
            }
        }

        // Cancel waits for the files under way; until the end message says what came of them,
        // this says why nothing else happens.
        ZephyrinLabel {
            id: cancellingText

            objectName: "cancellingText"
            Layout.fillWidth: true
            Layout.topMargin: RStyle.decryptTopMargin
            visible: cancelButton.cancelRequested && progressBar.visible
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            text: RString.cancellingRun
            font.pixelSize: RStyle.decryptLabelErrorFontSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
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
                    property var decryptionReasonList: []
                    property var decryptionOutputList: []
                    // The row under the mouse, -1 for none: its reason shows instead of the
                    // keyboard row's, never beside it.
                    property int hoveredIndex: -1
                    // Rows end at the separator's end, short of the window's edge.
                    readonly property real rowWidth: Math.min(width, separator.x + separator.width - resultDisplay.x)
                    // A drag over chosen files shows the hint under the rows, never over them.
                    readonly property bool hintBelow: dropHint.visible && count > 0

                    // Takes the finished run's results; the keyboard then starts on the first
                    // file that was not decrypted.
                    function showResults() {
                        decryptionFileList = fileDecryptor.decryptionFiles
                        decryptionMessageList = fileDecryptor.decryptionMessages
                        decryptionReasonList = fileDecryptor.decryptionReasons
                        decryptionOutputList = fileDecryptor.decryptionOutputs
                        const firstFailure = decryptionMessageList.findIndex(
                            code => code != FileDecryptor.ResultCode.success
                                    && code != FileDecryptor.ResultCode.alreadySaved)
                        currentIndex = Math.max(firstFailure, 0)
                    }

                    // Why the file of row index was not decrypted; empty for a success and
                    // before a run.
                    function reasonAt(index) {
                        if (decryptionFileList.length === 0)
                            return ""
                        const code = decryptionMessageList[index]
                        if (code == FileDecryptor.ResultCode.fileFormatError)
                            return RString.fileFormatError
                        if (code == FileDecryptor.ResultCode.KeyError)
                            return RString.keyFormatError
                        if (code == FileDecryptor.ResultCode.FileSaveError)
                            return RString.fileSaveError
                        if (code == FileDecryptor.ResultCode.notStarted)
                            return RString.notStarted
                        if (code == FileDecryptor.ResultCode.alreadySaved)
                            return RString.alreadySaved
                        return ""
                    }

                    function showReasonAt(index) {
                        const reason = reasonAt(index)
                        if (reason !== "")
                            window.showSimpleDialog(reason)
                    }

                    // The decrypted copy of row index, empty when the file was not decrypted.
                    function outputAt(index) {
                        return decryptionFileList.length === 0 ? "" : decryptionOutputList[index] ?? ""
                    }

                    // A decrypted file's row opens its preview, any other row tells why.
                    function activate(index) {
                        const output = outputAt(index)
                        if (output === "") {
                            showReasonAt(index)
                            return
                        }
                        root.previewPath = output
                        root.previewName = decryptionFileList[index]
                        window.showConfirmDialog(previewComponent, root.previewName, RString.textClose)
                    }

                    objectName: "resultDisplayArea"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: decryptButton.height / 2
                    width: parent.width
                    height: parent.height - decryptButton.height
                            - (hintBelow ? dropHint.height + RStyle.decryptTopMargin : 0)
                    spacing: 10
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.fileList.length
                    // With results, Tab reaches the list; the arrow keys go from row to row and
                    // Enter on the current row opens its decrypted file's preview, or tells why
                    // its file was not decrypted.
                    activeFocusOnTab: decryptionFileList.length > 0
                    keyNavigationEnabled: true
                    Keys.onReturnPressed: activate(currentIndex)
                    Keys.onEnterPressed: activate(currentIndex)
                    Keys.onSpacePressed: activate(currentIndex)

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
                        readonly property bool notStarted: hasResult
                            && resultDisplayArea.decryptionMessageList[index] == FileDecryptor.ResultCode.notStarted
                        // Saved by an earlier run: nothing was written, nothing went wrong.
                        readonly property bool alreadySaved: hasResult
                            && resultDisplayArea.decryptionMessageList[index] == FileDecryptor.ResultCode.alreadySaved
                        // A row whose file left the list reads nothing while it goes.
                        readonly property string fileName: decryptMain.tooManyFiles ? ""
                            : hasResult ? resultDisplayArea.decryptionFileList[index] ?? ""
                            : index < root.fileList.length ? fileDecryptor.getFileName(root.fileList[index]) : ""
                        // Why the file was not decrypted; empty for a success and before a run.
                        readonly property string reason: resultDisplayArea.reasonAt(index)
                        // What went wrong with this very file, as the decryption worded it.
                        readonly property string detail: reason === "" || notStarted ? ""
                            : resultDisplayArea.decryptionReasonList[index] ?? ""
                        readonly property bool keyboardCurrent: ListView.isCurrentItem && resultDisplayArea.activeFocus
                        // The decrypted copy, pictured in the row; empty for every other outcome.
                        readonly property string outputPath: hasResult ? resultDisplayArea.outputAt(index) : ""

                        objectName: "resultRow_" + index
                        width: resultDisplayArea.rowWidth
                        height: outputPath !== "" ? RStyle.decryptThumbnailRowHeight : RStyle.planInputFieldHeight
                        Accessible.role: Accessible.ListItem
                        Accessible.name: !hasResult ? fileName
                                         : succeeded ? RString.resultDecrypted.arg(fileName)
                                         : alreadySaved ? RString.resultAlreadySaved.arg(fileName)
                                         : RString.resultNotDecrypted.arg(fileName).arg(reason)
                        Accessible.description: outputPath !== "" ? RString.enterShowsPreview : detail
                        Accessible.onPressAction: resultDisplayArea.activate(index)

                        TapHandler {
                            enabled: resultRow.outputPath !== ""
                            onTapped: {
                                resultDisplayArea.currentIndex = resultRow.index
                                resultDisplayArea.activate(resultRow.index)
                            }
                        }

                        HoverHandler {
                            id: rowHover

                            onHoveredChanged: {
                                if (hovered)
                                    resultDisplayArea.hoveredIndex = resultRow.index
                                else if (resultDisplayArea.hoveredIndex === resultRow.index)
                                    resultDisplayArea.hoveredIndex = -1
                            }
                        }

                        // The reason's width on one line per line, never shown.
                        ZephyrinLabel {
                            id: reasonNaturalWidth

                            visible: false
                            text: reasonTip.text
                            font.pixelSize: RStyle.decryptLabelErrorFontSize
                        }

                        ToolTip {
                            id: reasonTip

                            objectName: "resultReasonTip"
                            // Beside the file's name, wrapped to the room there, so that it covers no
                            // other row; over a long name's end rather than too narrow. (A popup's x
                            // reads where it was put, which may differ, so the wish is kept apart.)
                            readonly property real besideName: Math.min(resultRowContent.x + resultName.x
                                                                        + resultName.width + RStyle.decryptLabelLeftPadding,
                                                                        resultRow.width * 0.5)

                            x: besideName
                            y: (resultRow.height - height) / 2
                            visible: resultRow.reason !== ""
                                     && (rowHover.hovered
                                         || (resultRow.keyboardCurrent
                                             && (resultDisplayArea.hoveredIndex < 0
                                                 || resultDisplayArea.reasonAt(resultDisplayArea.hoveredIndex) === "")))
                            // The row reaches the window's edge, where a popup would be moved aside.
                            // Measured unwrapped apart: the wrapped text's own width follows the
                            // popup's, and would feed back into it.
                            implicitWidth: Math.min(reasonNaturalWidth.implicitWidth + leftPadding + rightPadding,
                                                    resultRow.width - besideName - 2 * RStyle.decryptLabelLeftPadding)
                            text: resultRow.detail === "" ? resultRow.reason : resultRow.reason + "\n" + resultRow.detail

                            contentItem: ZephyrinLabel {
                                text: reasonTip.text
                                wrapMode: Text.Wrap
                                font.pixelSize: RStyle.decryptLabelErrorFontSize
                            }

                            background: Rectangle {
                                radius: RStyle.planInputFieldRadius
                                color: RColor.backgroundColor
                                border.width: RStyle.dividerHeight
                                border.color: RColor.noSignalColor
                            }
                        }

                        // Inside the row: the list clips what lies beyond it.
                        FocusFrame {
                            control: null
                            anchors.margins: 0
                            visible: resultRow.keyboardCurrent
                        }

                        Row {
                            id: resultRowContent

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
                                // Not decrypted, but nothing went wrong with the file itself.
                                opacity: resultRow.notStarted ? 0.4 : 1
                                source: resultRow.succeeded || resultRow.alreadySaved ? "qrc:/images/success.png"
                                                                                      : "qrc:/images/failed.png"

                                // Tells why, as it always did; on a decrypted file's row the
                                // picture and the name open the preview.
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: resultDisplayArea.showReasonAt(resultRow.index)
                                }
                            }

                            // Read from the decrypted copy on a worker thread; the placeholder
                            // stands until the picture is there.
                            Rectangle {
                                id: thumbnailFrame

                                objectName: "fileThumbnailFrame"
                                anchors.verticalCenter: parent.verticalCenter
                                height: parent.height
                                width: height * 4 / 3
                                visible: resultRow.outputPath !== ""
                                color: fileThumbnail.status === Image.Ready ? "transparent" : RColor.thumbnailPlaceholderColor

                                Image {
                                    id: fileThumbnail

                                    objectName: "fileThumbnail"
                                    anchors.fill: parent
                                    asynchronous: true
                                    // The provider keeps its own bounded cache.
                                    cache: false
                                    fillMode: Image.PreserveAspectFit
                                    // Square: a photo turned upright fits it as well.
                                    sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                                    sourceSize.height: Math.ceil(width * Screen.devicePixelRatio)
                                    source: resultRow.outputPath !== ""
                                            ? "image://thumbnails/" + encodeURIComponent(resultRow.outputPath) : ""
                                }
                            }

                            ZephyrinLabel {
                                id: resultName

                                objectName: "fileResultName"
                                // The row says the name with its outcome.
                                Accessible.ignored: true
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, resultDisplayArea.width * 0.9)
                                elide: Text.ElideRight
                                font.pixelSize: RStyle.decryptLabelFontSize
                                color: resultRow.notStarted ? RColor.disabledTextColor : RColor.textColor
                                text: resultRow.fileName
                            }
                        }
                    }
                }

                // Where files and folders can be dropped: said while nothing is chosen, shown
                // over the list while a drop is coming.
                Rectangle {
                    id: dropHint

                    objectName: "dropHint"
                    x: RStyle.decryptTopMargin
                    y: resultDisplayArea.hintBelow ? parent.height - decryptButton.height / 2 - height
                                                   : RStyle.decryptTopMargin
                    width: parent.width - 2 * RStyle.decryptTopMargin
                    height: resultDisplayArea.count > 0 ? dropHintLabel.implicitHeight + 4 * RStyle.decryptTopMargin
                                                        : parent.height - 2 * RStyle.decryptTopMargin
                    visible: dropArea.containsDrag || (root.fileList.length === 0 && root.choosing)
                    color: dropArea.containsDrag ? RColor.dropTargetColor : "transparent"
                    border.width: dropArea.containsDrag ? RStyle.dropTargetBorderWidth : 0
                    border.color: RColor.primaryColor

                    ZephyrinLabel {
                        id: dropHintLabel

                        objectName: "dropHintText"
                        anchors.centerIn: parent
                        width: parent.width * 0.9
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: RString.dropHint
                        color: dropArea.containsDrag ? RColor.primaryColor : RColor.disabledTextColor
                        font.pixelSize: RStyle.decryptLabelFontSize
                    }
                }
            }
        }
    }

    // Files and folders dropped anywhere on the view are chosen as if with Select or the
    // folder button.
    DropArea {
        id: dropArea

        objectName: "decryptDropArea"
        anchors.fill: parent
        enabled: root.idle
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (!drop.hasUrls || !root.idle)
                return
            drop.accept(Qt.CopyAction)
            root.chooseFound(drop.urls.map(url => url.toString()))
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
        onClicked: {
            root.runByKeyboard = visualFocus
            root.runDecrypt()
        }
    }

    // After a run: every output its report names read again and compared with the report.
    ZephyrinButton {
        id: checkSavedFilesButton

        property bool checking: false

        objectName: "checkSavedFilesButton"
        anchors.right: decryptButton.left
        anchors.rightMargin: RStyle.decryptCancelButtonSpacing
        anchors.verticalCenter: decryptButton.verticalCenter
        width: Math.max(RStyle.decryptRunButtonWidth, implicitWidth)
        height: RStyle.decryptRunButtonHeight
        backRadius: height / 2
        positiveDesign: false
        visible: fileDecryptor.runReport !== "" && !progressBar.visible
        enabled: !checking
        text: RString.checkSavedFiles
        onClicked: {
            checking = true
            fileDecryptor.checkSavedFiles()
        }
    }

    // Stops the run after the files in progress; the files not started are listed as such.
    ZephyrinButton {
        id: cancelButton

        property bool cancelRequested: false

        objectName: "cancelButton"
        anchors.left: decryptButton.right
        anchors.leftMargin: RStyle.decryptCancelButtonSpacing
        anchors.verticalCenter: decryptButton.verticalCenter
        width: RStyle.decryptRunButtonWidth
        height: RStyle.decryptRunButtonHeight
        backRadius: height / 2
        positiveDesign: false
        visible: progressBar.visible
        enabled: !cancelRequested
        text: RString.textCancel
        onClicked: {
            const byKeyboard = visualFocus
            cancelRequested = true
            fileDecryptor.cancel()
            // Disabled now, the button lets the focus go: it goes where keys still act.
            if (activeFocus || !window.activeFocusItem || window.activeFocusItem === window.contentItem) {
                window.restoreFocus(null, byKeyboard)
                root.focusLeftByCancel = true
            }
        }
    }
}
