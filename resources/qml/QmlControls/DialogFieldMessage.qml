import QtQuick
import QmlResources

// The message under an input in a dialog's grid, such as what a KeyPairNameField or a
// NewPasswordField says is wrong. Shown while it has a text; hidden by opacity, so it keeps its
// room while hidden.
ZephyrinLabel {
    width: RStyle.planTextFieldWidth
    clip: true
    opacity: text !== "" ? 1 : 0
    horizontalAlignment: Text.AlignLeft
    color: RColor.alertColor
    bottomPadding: RStyle.mainConfirmMessageErrorBottomPadding
    font.pixelSize: RStyle.mainConfirmMessageErrorFontSize
}
