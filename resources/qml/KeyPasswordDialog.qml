import QtQuick
import QtQuick.Controls
import keymanager
import QmlControls
import QmlResources

// The content of the dialog that changes a pair's password: the current one, then the new one and
// its confirmation with the generation dialog's rules.
ZephyrinConfirmMessage {
    id: keyPasswordDialog

    // The pair whose password changes.
    property string keyName: ""
    property bool acceptButtonEnabled: currentPasswordTextField.text.length > 0
                                       && newPasswordTextField.acceptableInput
                                       && passwordCheckTextField.text === newPasswordTextField.text

    signal acceptButtonEnableChange(bool isEnable)
    // The change ended (successfully or not) and the dialog closed; result is a
    // KeyManager.PasswordChangeResult.
    signal finished(int result)

    function resetTextInputs() {
        currentPasswordTextField.text = ""
        newPasswordTextField.text = ""
        passwordCheckTextField.text = ""
        passwordCheckTextField.hasInput = false
        currentPasswordErrorMessage.opacity = 0
        newPasswordErrorMessage.opacity = 0
        passwordCheckErrorMessage.opacity = 0
        currentPasswordTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        newPasswordTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        passwordCheckTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        currentPasswordTextField.forceActiveFocus()
    }

    function checkConfirmation() {
        var same = passwordCheckTextField.text === newPasswordTextField.text
        passwordCheckTextField.bottomLineColor = same ? RColor.inputTextFieldFocusBottomLineColor : RColor.alertColor
        passwordCheckErrorMessage.opacity = same ? 0 : 1
    }

    function accept() {
        var result = keyManager.changeKeyPassword(keyName, currentPasswordTextField.text, newPasswordTextField.text)
        // A mistyped current password is the user's to correct here.
        if (result === KeyManager.PasswordWrong) {
            currentPasswordTextField.bottomLineColor = RColor.alertColor
            currentPasswordErrorMessage.opacity = 1
            return
        }
        resetTextInputs()
        hideDialog()
        finished(result)
    }

    function reject() {
        resetTextInputs()
        hideDialog()
    }

    height: passwordSettings.height
    onAcceptButtonEnabledChanged: acceptButtonEnableChange(acceptButtonEnabled)
    onKeyNameChanged: resetTextInputs()
    Component.onCompleted: resetTextInputs()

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
        id: passwordSettings

        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        verticalItemAlignment: Grid.AlignVCenter

        FieldLabel {
            text: RString.currentPassword
        }

        // Whatever the pair was stored under: an imported key's password may break today's rule.
        DialogInputTextField {
            id: currentPasswordTextField

            objectName: "currentPasswordTextField"
            clip: true
            focus: true
            echoMode: TextInput.Password
            passwordMaskDelay: 500
            KeyNavigation.tab: newPasswordTextField
            onTextChanged: {
                bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
                currentPasswordErrorMessage.opacity = 0
            }
        }

        ErrorSpacer {
        }

        ErrorLabel {
            id: currentPasswordErrorMessage

            objectName: "currentPasswordErrorMessage"
            text: RString.passwordIncorrect
        }

        FieldLabel {
            text: RString.newPassword
        }

        PasswordField {
            id: newPasswordTextField

            objectName: "newPasswordTextField"
            KeyNavigation.tab: passwordCheckTextField
            onTextChanged: {
                bottomLineColor = acceptableInput ? RColor.inputTextFieldFocusBottomLineColor : RColor.alertColor
                newPasswordErrorMessage.opacity = acceptableInput ? 0 : 1
                if (passwordCheckTextField.hasInput)
                    keyPasswordDialog.checkConfirmation()
            }
        }

        ErrorSpacer {
        }

        ErrorLabel {
            id: newPasswordErrorMessage

            text: RString.alphanumeric8to32Characters
        }

        FieldLabel {
            text: RString.passwordForConfirmation
        }

        PasswordField {
            id: passwordCheckTextField

            property bool hasInput: false

            objectName: "newPasswordCheckTextField"
            onTextChanged: {
                hasInput = true
                keyPasswordDialog.checkConfirmation()
            }
        }

        ErrorSpacer {
        }

        ErrorLabel {
            id: passwordCheckErrorMessage

            text: RString.confirmationPasswordNotMatch
        }
    }
}
