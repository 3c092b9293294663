import QtQuick
import QtQuick.Controls
import keymanager
import QmlControls
import QmlResources

// The content of the import dialog: the name to store the pair under and its password, or for
// a key without one a new password and its confirmation, in the generation dialog's own fields
// and with its rules. A key whose password opened it but breaks those rules asks for a new one
// the same way.
ZephyrinConfirmMessage {
    id: keyImportDialog

    // What the chosen file holds (KeyManager.chooseImportFile): path, kind, name.
    property var choice: ({})
    readonly property bool plainKey: choice.kind === "plain"
    // The key's own password opened it but breaks the rule: a new one is asked for.
    property bool newPasswordStep: false
    readonly property bool asksNewPassword: plainKey || newPasswordStep
    // The key's own password did not open it; said until that password changes.
    property bool passwordWrong: false
    property bool acceptButtonEnabled: keyPairNameTextField.acceptable
                                       && (asksNewPassword ? newPasswordTextField.acceptable
                                                             && passwordCheckTextField.acceptable
                                                           : passwordTextField.text.length > 0)

    signal acceptButtonEnableChange(bool isEnable)
    // The import ended (successfully or not) and the dialog closed; result is a KeyManager.ImportResult.
    signal finished(int result, string holder)

    function resetTextInputs() {
        newPasswordStep = false
        passwordWrong = false
        keyPairNameTextField.reset(choice.name !== undefined ? choice.name : "")
        passwordTextField.text = ""
        newPasswordTextField.reset()
        passwordCheckTextField.reset()
        keyPairNameTextField.forceActiveFocus()
    }

    function accept() {
        var result = newPasswordStep
                ? keyManager.importKeyPairWithNewPassword(choice.path, keyPairNameTextField.text, passwordTextField.text,
                                                          newPasswordTextField.text)
                : keyManager.importKeyPair(choice.path, keyPairNameTextField.text,
                                           plainKey ? newPasswordTextField.text : passwordTextField.text)
        if (result.result === KeyManager.ImportNewPasswordNeeded) {
            newPasswordStep = true
            newPasswordTextField.forceActiveFocus()
            return
        }
        // A wrong password or a name taken meanwhile is the user's to correct here; the name
        // field says why, as it follows the list and checks the store's own rule.
        if (result.result === KeyManager.ImportWrongPassword) {
            passwordWrong = true
            passwordTextField.forceActiveFocus()
            return
        }
        if (result.result === KeyManager.ImportNameTaken || result.result === KeyManager.ImportNameNotAllowed) {
            keyPairNameTextField.forceActiveFocus()
            return
        }
        hideDialog()
        finished(result.result, result.holder)
    }

    function reject() {
        hideDialog()
    }

    height: importSettings.height
    onAcceptButtonEnabledChanged: acceptButtonEnableChange(acceptButtonEnabled)
    onChoiceChanged: resetTextInputs()

    Grid {
        id: importSettings

        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        verticalItemAlignment: Grid.AlignVCenter

        DialogFieldLabel {
            text: RString.keyPairName
        }

        KeyPairNameField {
            id: keyPairNameTextField

            objectName: "importNameTextField"
            label: RString.keyPairName
            focus: true
            // Read again whenever the list changes, so a pair stored meanwhile shows at once.
            taken: keyManager.keyNameList.indexOf(text) >= 0
            KeyNavigation.tab: keyImportDialog.asksNewPassword ? newPasswordTextField : passwordTextField
        }

        DialogFieldSpacer {
        }

        DialogFieldMessage {
            objectName: "importNameErrorMessage"
            text: keyPairNameTextField.message
        }

        // An encrypted key: its own password, whatever it holds, as the key was made elsewhere.
        DialogFieldLabel {
            visible: !keyImportDialog.asksNewPassword
            text: RString.password8to32Characters
        }

        DialogInputTextField {
            id: passwordTextField

            objectName: "importPasswordTextField"
            visible: !keyImportDialog.asksNewPassword
            label: RString.password8to32Characters
            clip: true
            echoMode: TextInput.Password
            passwordMaskDelay: 500
            bottomLineColor: keyImportDialog.passwordWrong ? RColor.alertColor : RColor.inputTextFieldFocusBottomLineColor
            onTextChanged: keyImportDialog.passwordWrong = false
        }

        DialogFieldSpacer {
            visible: !keyImportDialog.asksNewPassword
        }

        DialogFieldMessage {
            objectName: "importPasswordErrorMessage"
            visible: !keyImportDialog.asksNewPassword
            text: keyImportDialog.passwordWrong ? RString.passwordIncorrect : ""
        }

        // A key without a password, or whose password breaks the rule: a new one, asked twice.
        DialogFieldSpacer {
            visible: keyImportDialog.asksNewPassword
        }

        ZephyrinLabel {
            objectName: "importUnencryptedKeyNote"
            visible: keyImportDialog.asksNewPassword
            width: RStyle.planTextFieldWidth
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            bottomPadding: RStyle.mainConfirmMessageErrorBottomPadding
            font.pixelSize: RStyle.mainConfirmMessageErrorFontSize
            text: keyImportDialog.plainKey ? RString.importUnencryptedKeyNote : RString.importNewPasswordNote
        }

        DialogFieldLabel {
            visible: keyImportDialog.asksNewPassword
            text: RString.password8to32Characters
        }

        NewPasswordField {
            id: newPasswordTextField

            objectName: "importNewPasswordTextField"
            visible: keyImportDialog.asksNewPassword
            label: RString.password8to32Characters
            KeyNavigation.tab: passwordCheckTextField
        }

        DialogFieldSpacer {
            visible: keyImportDialog.asksNewPassword
        }

        DialogFieldMessage {
            objectName: "importNewPasswordErrorMessage"
            visible: keyImportDialog.asksNewPassword
            text: newPasswordTextField.message
        }

        DialogFieldLabel {
            visible: keyImportDialog.asksNewPassword
            text: RString.passwordForConfirmation
        }

        NewPasswordField {
            id: passwordCheckTextField

            objectName: "importPasswordCheckTextField"
            visible: keyImportDialog.asksNewPassword
            label: RString.passwordForConfirmation
            confirms: newPasswordTextField
        }

        DialogFieldSpacer {
            visible: keyImportDialog.asksNewPassword
        }

        DialogFieldMessage {
            objectName: "importPasswordCheckErrorMessage"
            visible: keyImportDialog.asksNewPassword
            text: passwordCheckTextField.message
        }
    }
}
