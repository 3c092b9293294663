import QtQuick
import QtQuick.Controls
import QmlResources

// A new password under the password rule (8 to 32 ASCII letters or digits), typed masked; with
// confirms set, the confirmation of that password. The rule drops other characters without a
// sign, and the mask hides what was dropped: a user who typed "pass word!" would later try a
// password that was never stored. So a refused character is said until the field changes, and
// the field is not acceptable meanwhile.
DialogInputTextField {
    id: passwordField

    // The password this field confirms; null for the password itself.
    property TextField confirms: null
    // The text changed since the last reset; until then nothing is said.
    property bool hasInput: false
    // A typed or pasted character was refused since the last change.
    property bool refused: false
    readonly property bool ruleMet: confirms ? text === confirms.text : acceptableInput
    readonly property bool acceptable: acceptableInput && ruleMet && !refused
    // What to say under the field; empty when nothing is wrong.
    readonly property string message: refused ? RString.onlyLettersAndDigits
                                              : !hasInput || ruleMet ? ""
                                              : confirms ? RString.confirmationPasswordNotMatch
                                              : RString.alphanumeric8to32Characters
    property string _textBeforePaste: ""

    function reset() {
        text = ""
        hasInput = false
        refused = false
    }

    function _checkPaste() {
        if (text === _textBeforePaste)
            refused = true
    }

    clip: true
    echoMode: TextInput.Password
    passwordMaskDelay: 500
    bottomLineColor: hasInput && !ruleMet ? RColor.alertColor : RColor.inputTextFieldFocusBottomLineColor
    validator: RegularExpressionValidator {
        regularExpression: /[a-zA-Z0-9]{8,32}/
    }
    onTextChanged: {
        hasInput = true
        refused = false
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
