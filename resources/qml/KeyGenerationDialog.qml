import QtQuick
import QtQuick.Controls
import QmlControls
import QmlResources

ZephyrinConfirmMessage {
    id: generateKeyPairDialog

    property bool acceptButtonEnabled: keyPairNameTextField.acceptable
                                       && passwordTextField.acceptable
                                       && passwordCheckTextField.acceptable

    signal acceptButtonEnableChange(bool isEnable)

    function resetTextInputs() {
        keyPairNameTextField.reset("")
        passwordTextField.reset()
        passwordCheckTextField.reset()
        // Taken back from the clicked button, so the next opening starts at the name again.
        keyPairNameTextField.forceActiveFocus()
    }

    function accept() {
        var name = keyPairNameTextField.text
        // Stored meanwhile: the name field says so, as it follows the list.
        if (keyManager.existKeyPairName(name))
            return
        if (keyManager.generateKeyPair(name, passwordTextField.text) == 1)
            window.showMessageDialog(RString.success, RString.successKeyPairGeneration)
        root.updateKeyList()
        resetTextInputs()
        hideDialog()
    }

    function reject() {
        resetTextInputs()
        hideDialog()
    }

    height: keyPairSettings.height
    onAcceptButtonEnabledChanged: acceptButtonEnableChange(acceptButtonEnabled)

    Grid {
        id: keyPairSettings

        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        verticalItemAlignment: Grid.AlignVCenter

        DialogFieldLabel {
            text: RString.keyPairName
        }

        KeyPairNameField {
            id: keyPairNameTextField

            objectName: "keyPairNameTextField"
            label: RString.keyPairName
            focus: true
            // Read again whenever the list changes, so a pair stored meanwhile shows at once.
            taken: keyManager.keyNameList.indexOf(text) >= 0
            KeyNavigation.tab: passwordTextField
        }

        DialogFieldSpacer {
        }

        DialogFieldMessage {
            id: keyPairNameErrorMessage

            objectName: "keyPairNameErrorMessage"
            text: keyPairNameTextField.message
        }

        DialogFieldLabel {
            text: RString.password8to32Characters
        }

        NewPasswordField {
            id: passwordTextField

            objectName: "passwordTextField"
            label: RString.password8to32Characters
            KeyNavigation.tab: passwordCheckTextField
        }

        DialogFieldSpacer {
        }

        DialogFieldMessage {
            id: passwordErrorMessage

            objectName: "passwordErrorMessage"
            text: passwordTextField.message
        }

        DialogFieldLabel {
            text: RString.passwordForConfirmation
        }

        NewPasswordField {
            id: passwordCheckTextField

            objectName: "passwordCheckTextField"
            label: RString.passwordForConfirmation
            confirms: passwordTextField
        }

        DialogFieldSpacer {
        }

        DialogFieldMessage {
            id: passwordCheckErrorMessage

            objectName: "passwordCheckErrorMessage"
            text: passwordCheckTextField.message
        }
    }
}
