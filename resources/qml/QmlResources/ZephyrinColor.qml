pragma Singleton
import QtQuick

// One fixed light palette; eight-digit values carry the alpha first.
QtObject {
    // General
    readonly property color primaryColor: "#4280FC"
    readonly property color alertColor: "#FC6A5A"
    readonly property color black: "#656574"
    readonly property color noSignalColor: "#B3B7C4"
    readonly property color textColor: "#656574"
    readonly property color disabledTextColor: "#99656574"
    readonly property color inversionTextColor: "#FFFFFF"
    readonly property color secondaryTextColor: "#4280FC"
    readonly property color activeColor: "#0054FC"
    readonly property color textFieldColor: "#656574"
    readonly property color comboBoxColor: "#FFFFFF"
    readonly property color comboBoxActiveColor: "#190054FC"
    readonly property color comboBoxHoverColor: "#0D656574"
    readonly property color backgroundColor: "#FFFFFF"
    readonly property color decryptLineColor: "#DFE5EC"
    readonly property color decryptionFileListBackgroundColor: "#FFFFFF"
    readonly property color dropTargetColor: "#190054FC"
    // Where a decrypted photo's thumbnail comes while it is read.
    readonly property color thumbnailPlaceholderColor: "#DFE5EC"

    // Button
    readonly property color primaryButtonNormal: "#4280FC"
    readonly property color primaryButtonPressed: "#3566C9"
    readonly property color secondaryButtonDefault: "#FFFFFF"
    readonly property color alertButtonPressed: "#E35740"
    readonly property color buttonDisable: "#B3B7C4"
    readonly property color buttonLabelDisable: "#FFFFFF"

    // Main confirm dialog
    readonly property color mainConfirmDialogBackgroundColor: "#FFFFFF"

    // Keyboard focus
    readonly property color focusFrameColor: "#0054FC"

    // Dialog input text field
    readonly property color inputTextFieldPlaceHolderTextColor: "#66656574"
    readonly property color inputTextFieldFocusBottomLineColor: "#99656574"
}
