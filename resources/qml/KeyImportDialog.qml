import QtQuick
import QtQuick.Controls
import keymanager
import QmlControls
import QmlResources

// The content of the import dialog: the name to store the pair under and its password, or for
// a key without one a new password and its confirmation, with the generation dialog's rules. A
// key whose password opened it but breaks those rules asks for a new one the same way.
ZephyrinConfirmMessage {
    id: keyImportDialog

    // What the chosen file holds (KeyManager.chooseImportFile): path, kind, name.
    property var choice: ({})
    readonly property bool plainKey: choice.kind === "plain"
    // The key's own password opened it but breaks the rule: a new one is asked for.
    property bool newPasswordStep: false
    readonly property bool asksNewPassword: plainKey || newPasswordStep
    property bool keyPairNameExists: false
    property bool acceptButtonEnabled: keyPairNameTextField.acceptableInput
                                       && !keyManager.existKeyPairName(keyPairNameTextField.text)
                                       && (asksNewPassword ? newPasswordTextField.acceptableInput
                                                      && passwordCheckTextField.text === newPasswordTextField.text
                                                    : passwordTextField.text.length > 0)

    signal acceptButtonEnableChange(bool isEnable)
    // The import ended (successfully or not) and the dialog closed; result is a KeyManager.ImportResult.
    signal finished(int result, string holder)

    function resetTextInputs() {
        newPasswordStep = false
        keyPairNameTextField.text = choice.name !== undefined ? choice.name : ""
        passwordTextField.text = ""
        newPasswordTextField.text = ""
        passwordCheckTextField.text = ""
        passwordCheckTextField.hasInput = false
        passwordErrorMessage.opacity = 0
        newPasswordErrorMessage.opacity = 0
        passwordCheckErrorMessage.opacity = 0
        passwordTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        newPasswordTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        passwordCheckTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        keyPairNameTextField.forceActiveFocus()
    }

    function checkConfirmation() {
        var same = passwordCheckTextField.text === newPasswordTextField.text
        passwordCheckTextField.bottomLineColor = same ? RColor.inputTextFieldFocusBottomLineColor : RColor.alertColor
        passwordCheckErrorMessage.opacity = same ? 0 : 1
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
        // A wrong password or a name taken meanwhile is the user's to correct here.
        if (result.result === KeyManager.ImportWrongPassword) {
            passwordTextField.bottomLineColor = RColor.alertColor
            passwordErrorMessage.opacity = 1
            return
        }
        if (result.result === KeyManager.ImportNameTaken) {
            keyPairNameTextField.bottomLineColor = RColor.alertColor
            keyImportDialog.keyPairNameExists = true
            keyPairNameErrorMessage.opacity = 1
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

    // The cells of the generation dialog, looked the same.
    component FieldLabel: ZephyrinLabel {
        width: RStyle.mainConfirmLabelWidth
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: RStyle.mainConfirmMessageFontSize
    }

    component ErrorSpacer: Item {
        width: RStyle.mainConfirmLabelWidth
        height: 1
    }

    // Hidden by opacity, so it keeps its room while hidden.
    component ErrorLabel: ZephyrinLabel {
        width: RStyle.planTextFieldWidth
        clip: true
        opacity: 0
        horizontalAlignment: Text.AlignLeft
        color: RColor.alertColor
        bottomPadding: RStyle.mainConfirmMessageErrorBottomPadding
        font.pixelSize: RStyle.mainConfirmMessageErrorFontSize
    }

    component PasswordField: DialogInputTextField {
        clip: true
        echoMode: TextInput.Password
        passwordMaskDelay: 500
        validator: RegularExpressionValidator {
            regularExpression: /[a-zA-Z0-9]{8,32}/
        }
    }

    Grid {
        id: importSettings

        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        verticalItemAlignment: Grid.AlignVCenter

        FieldLabel {
            text: RString.keyPairName
        }

        DialogInputTextField {
            id: keyPairNameTextField

            objectName: "importNameTextField"
            clip: true
            focus: true
            validator: RegularExpressionValidator {
                regularExpression: /[a-zA-Z0-9_]{1,40}/
            }
            KeyNavigation.tab: keyImportDialog.asksNewPassword ? newPasswordTextField : passwordTextField
            onTextChanged: {
                var isExist = keyManager.existKeyPairName(text)
                var valid = !isExist && acceptableInput
                bottomLineColor = valid ? RColor.inputTextFieldFocusBottomLineColor : RColor.alertColor
                keyImportDialog.keyPairNameExists = isExist
                keyPairNameErrorMessage.opacity = valid ? 0 : 1
            }
        }

        ErrorSpacer {
        }

        ErrorLabel {
            id: keyPairNameErrorMessage

            objectName: "importNameErrorMessage"
            text: keyImportDialog.keyPairNameExists ? RString.keyPairSameName : RString.enter1to40Characters
        }

        // An encrypted key: its own password.
        FieldLabel {
            visible: !keyImportDialog.asksNewPassword
            text: RString.password8to32Characters
        }

        DialogInputTextField {
            id: passwordTextField

            objectName: "importPasswordTextField"
            visible: !keyImportDialog.asksNewPassword
            clip: true
            echoMode: TextInput.Password
            passwordMaskDelay: 500
            onTextChanged: {
                bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
                passwordErrorMessage.opacity = 0
            }
        }

        ErrorSpacer {
            visible: !keyImportDialog.asksNewPassword
        }

        ErrorLabel {
            id: passwordErrorMessage

            objectName: "importPasswordErrorMessage"
            visible: !keyImportDialog.asksNewPassword
            text: RString.passwordIncorrect
        }

        // A key without a password, or whose password breaks the rule: a new one, asked twice.
        ErrorSpacer {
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

        FieldLabel {
            visible: keyImportDialog.asksNewPassword
            text: RString.password8to32Characters
        }

        PasswordField {
            id: newPasswordTextField

            objectName: "importNewPasswordTextField"
            visible: keyImportDialog.asksNewPassword
            KeyNavigation.tab: passwordCheckTextField
            onTextChanged: {
                bottomLineColor = acceptableInput ? RColor.inputTextFieldFocusBottomLineColor : RColor.alertColor
                newPasswordErrorMessage.opacity = acceptableInput ? 0 : 1
                if (passwordCheckTextField.hasInput)
                    keyImportDialog.checkConfirmation()
            }
        }

        ErrorSpacer {
            visible: keyImportDialog.asksNewPassword
        }

        ErrorLabel {
            id: newPasswordErrorMessage

            visible: keyImportDialog.asksNewPassword
            text: RString.alphanumeric8to32Characters
        }

        FieldLabel {
            visible: keyImportDialog.asksNewPassword
            text: RString.passwordForConfirmation
        }

        PasswordField {
            id: passwordCheckTextField

            property bool hasInput: false

            objectName: "importPasswordCheckTextField"
            visible: keyImportDialog.asksNewPassword
            onTextChanged: {
                hasInput = true
                keyImportDialog.checkConfirmation()
            }
        }

        ErrorSpacer {
            visible: keyImportDialog.asksNewPassword
        }

        ErrorLabel {
            id: passwordCheckErrorMessage

            visible: keyImportDialog.asksNewPassword
            text: RString.confirmationPasswordNotMatch
        }
    }
}
