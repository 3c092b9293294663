import QtQuick
import QtQuick.Controls
import keymanager
import QmlControls
import QmlResources

// The content of the dialog that changes a pair's password: the current one, then the new one and
// its confirmation in the generation dialog's own fields and with its rules.
ZephyrinConfirmMessage {
    id: keyPasswordDialog

    // The pair whose password changes.
    property string keyName: ""
    // The current password did not open the pair; said until that password changes.
    property bool passwordWrong: false
    property bool acceptButtonEnabled: currentPasswordTextField.text.length > 0
                                       && newPasswordTextField.acceptable
                                       && passwordCheckTextField.acceptable

    signal acceptButtonEnableChange(bool isEnable)
    // The change ended (successfully or not) and the dialog closed; result is a
    // KeyManager.PasswordChangeResult.
    signal finished(int result)

    function resetTextInputs() {
        passwordWrong = false
        currentPasswordTextField.text = ""
        newPasswordTextField.reset()
        passwordCheckTextField.reset()
        currentPasswordTextField.forceActiveFocus()
    }

    function accept() {
        var result = keyManager.changeKeyPassword(keyName, currentPasswordTextField.text, newPasswordTextField.text)
        // A mistyped current password is the user's to correct here.
        if (result === KeyManager.PasswordWrong) {
            passwordWrong = true
            currentPasswordTextField.forceActiveFocus()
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

    Grid {
        id: passwordSettings

        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        verticalItemAlignment: Grid.AlignVCenter

        DialogFieldLabel {
            text: RString.currentPassword
        }

        // Whatever the pair was stored under: an imported key's password may break today's rule.
        DialogInputTextField {
            id: currentPasswordTextField

            objectName: "currentPasswordTextField"
            label: RString.currentPassword
            clip: true
            focus: true
            echoMode: TextInput.Password
            passwordMaskDelay: 500
            bottomLineColor: keyPasswordDialog.passwordWrong ? RColor.alertColor : RColor.inputTextFieldFocusBottomLineColor
            KeyNavigation.tab: newPasswordTextField
            onTextChanged: keyPasswordDialog.passwordWrong = false
        }

        DialogFieldSpacer {
        }

        DialogFieldMessage {
            objectName: "currentPasswordErrorMessage"
            text: keyPasswordDialog.passwordWrong ? RString.passwordIncorrect : ""
        }

        DialogFieldLabel {
            text: RString.newPassword
        }

        NewPasswordField {
            id: newPasswordTextField

            objectName: "newPasswordTextField"
            label: RString.newPassword
            KeyNavigation.tab: passwordCheckTextField
        }

        DialogFieldSpacer {
        }

        DialogFieldMessage {
            objectName: "newPasswordErrorMessage"
            text: newPasswordTextField.message
        }

        DialogFieldLabel {
            text: RString.passwordForConfirmation
        }

        NewPasswordField {
            id: passwordCheckTextField

            objectName: "newPasswordCheckTextField"
            label: RString.passwordForConfirmation
            confirms: newPasswordTextField
        }

        DialogFieldSpacer {
        }

        DialogFieldMessage {
            objectName: "newPasswordCheckErrorMessage"
            text: passwordCheckTextField.message
        }
    }
}
