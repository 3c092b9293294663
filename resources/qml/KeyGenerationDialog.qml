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
        passwordCheckErrorMessage.opacity = same && !passwordCheckTextField.refused ? 0 : 1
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
        passwordTextField.refused = false
        passwordCheckTextField.refused = false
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

    // The rule drops other characters without a sign, and a masked field hides what was
    // dropped: a user who typed "pass word!" would later try a password that was never stored.
    // So a refused character is said under the field until the field changes.
    component PasswordField: DialogInputTextField {
        id: passwordField

        // A typed or pasted character was refused since the last change.
        property bool refused: false
        property ZephyrinLabel errorLabel
        property string _textBeforePaste: ""

        function _checkPaste() {
            if (text === _textBeforePaste)
                refused = true
        }

        clip: true
        echoMode: TextInput.Password
        passwordMaskDelay: 500
        validator: RegularExpressionValidator {
            regularExpression: /[a-zA-Z0-9]{8,32}/
        }
        onTextChanged: refused = false
        onRefusedChanged: {
            if (refused)
                errorLabel.opacity = 1
        }
        Keys.onPressed: event => {
            if (event.matches(StandardKey.Paste)) {
                _textBeforePaste = text
                Qt.callLater(passwordField._checkPaste)
            } else if (event.text.length > 0 && event.text >= " " && /[^a-zA-Z0-9]/.test(event.text)) {
                refused = true
            }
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
            label: RString.keyPairName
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
            errorLabel: passwordErrorMessage
            label: RString.password8to32Characters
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
            text: passwordTextField.refused ? RString.onlyLettersAndDigits : RString.alphanumeric8to32Characters
        }

        FieldLabel {
            text: RString.passwordForConfirmation
        }

        PasswordField {
            id: passwordCheckTextField

            property bool hasInput: false

            objectName: "passwordCheckTextField"
            errorLabel: passwordCheckErrorMessage
            label: RString.passwordForConfirmation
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
            text: passwordCheckTextField.refused ? RString.onlyLettersAndDigits : RString.confirmationPasswordNotMatch
        }
    }
}
