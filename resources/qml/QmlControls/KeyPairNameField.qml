import QtQuick
import QtQuick.Controls
import QmlResources

// A key pair's name under the key name rule: 1 to 40 ASCII letters, digits or underscores, as it
// becomes part of a file name. Other characters cannot be typed; a name given from outside (an
// import's proposal) that breaks the rule is told by the part it breaks.
DialogInputTextField {
    id: nameField

    // A pair of this name is stored; the dialog asks its key manager.
    property bool taken: false
    // The name was typed into or given; until then nothing is said.
    property bool hasInput: false
    readonly property bool acceptable: acceptableInput && !taken
    // What to say under the field; empty when nothing is wrong.
    readonly property string message: taken ? RString.keyPairSameName
                                            : !hasInput || acceptableInput ? ""
                                            : /[^a-zA-Z0-9_]/.test(text) ? RString.keyPairNameCharacters
                                            : RString.enter1to40Characters

    // Starts again from name: a name given is checked at once, an empty one once typed into.
    function reset(name) {
        text = name
        hasInput = name !== ""
    }

    clip: true
    bottomLineColor: message === "" ? RColor.inputTextFieldFocusBottomLineColor : RColor.alertColor
    validator: RegularExpressionValidator {
        regularExpression: /[a-zA-Z0-9_]{1,40}/
    }
    onTextChanged: hasInput = true
}
