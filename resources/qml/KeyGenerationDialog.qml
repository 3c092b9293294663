import QtQuick
import QtQuick.Controls
import QmlControls
import QmlResources

ZephyrinConfirmMessage {
    id: generateKeyPairDialog

    // Which message the name's error label carries; kept as a kind so the text follows the language.
    property bool keyPairNameExists: false
    property bool acceptButtonEnabled: keyPairNameTextField.acceptableInput
                                       && !keyManager.existKeyPairName(keyPairNameTextField.text)
                                       && passwordTextField.acceptableInput
                                       && passwordCheckTextField.text === passwordTextField.text

    signal acceptButtonEnableChange(bool isEnable)

    function checkConfirmation() {
        var same = passwordCheckTextField.text === passwordTextField.text
        passwordCheckTextField.bottomLineColor = same ? RColor.inputTextFieldFocusBottomLineColor
                                                      : RColor.alertColor
        passwordCheckErrorMessage.opacity = same ? 0 : 1
    }

    function resetTextInputs() {
        keyPairNameTextField.text = ""
        passwordTextField.text = ""
        passwordCheckTextField.text = ""
        keyPairNameErrorMessage.opacity = 0
        passwordErrorMessage.opacity = 0
        passwordCheckErrorMessage.opacity = 0
        keyPairNameTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        passwordTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        passwordCheckTextField.bottomLineColor = RColor.inputTextFieldFocusBottomLineColor
        passwordCheckTextField.hasInput = false
        // Taken back from the clicked button, so the next opening starts at the name again.
        keyPairNameTextField.forceActiveFocus()
    }

    function accept() {
        var name = keyPairNameTextField.text
        if (keyManager.existKeyPairName(name)) {
            keyPairNameTextField.bottomLineColor = RColor.alertColor
            return
        }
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

    component FieldLabel: ZephyrinLabel {
        width: RStyle.mainConfirmLabelWidth
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: RStyle.mainConfirmMessageFontSize
    }

    // The empty left cell beside an error label.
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
        id: keyPairSettings

        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        verticalItemAlignment: Grid.AlignVCenter

        FieldLabel {
            text: RString.keyPairName
        }

        DialogInputTextField {
            id: keyPairNameTextField

            objectName: "keyPairNameTextField"
            clip: true
            focus: true
            validator: RegularExpressionValidator {
                regularExpression: /[a-zA-Z0-9_]{1,40}/
            }
            KeyNavigation.tab: passwordTextField
            onTextChanged: {
                var isExist = keyManager.existKeyPairName(text)
                var valid = !isExist && acceptableInput
                bottomLineColor = valid ? RColor.inputTextFieldFocusBottomLineColor : RColor.alertColor
                if (isExist)
                    generateKeyPairDialog.keyPairNameExists = true
                else if (!acceptableInput)
                    generateKeyPairDialog.keyPairNameExists = false
                keyPairNameErrorMessage.opacity = valid ? 0 : 1
            }
        }

        ErrorSpacer {
        }

        ErrorLabel {
            id: keyPairNameErrorMessage

            objectName: "keyPairNameErrorMessage"
            text: generateKeyPairDialog.keyPairNameExists ? RString.keyPairSameName
                                                          : RString.enter1to40Characters
        }

        FieldLabel {
            text: RString.password8to32Characters
        }

        PasswordField {
            id: passwordTextField

            objectName: "passwordTextField"
            KeyNavigation.tab: passwordCheckTextField
            onTextChanged: {
                bottomLineColor = acceptableInput ? RColor.inputTextFieldFocusBottomLineColor
                                                  : RColor.alertColor
                passwordErrorMessage.opacity = acceptableInput ? 0 : 1
                if (passwordCheckTextField.hasInput)
                    generateKeyPairDialog.checkConfirmation()
            }
        }

        ErrorSpacer {
        }

        ErrorLabel {
            id: passwordErrorMessage

            objectName: "passwordErrorMessage"
            text: RString.alphanumeric8to32Characters
        }

        FieldLabel {
            text: RString.passwordForConfirmation
        }

        PasswordField {
            id: passwordCheckTextField

            property bool hasInput: false

            objectName: "passwordCheckTextField"
            onTextChanged: {
                hasInput = true
                generateKeyPairDialog.checkConfirmation()
            }
        }

        ErrorSpacer {
        }

        ErrorLabel {
            id: passwordCheckErrorMessage

            objectName: "passwordCheckErrorMessage"
            text: RString.confirmationPasswordNotMatch
        }
    }
}
