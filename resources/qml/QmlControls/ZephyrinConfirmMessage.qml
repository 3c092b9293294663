import QtQuick
import QmlResources

// Ready-made dialog content for a plain message; views redefine accept and reject.
Item {
    id: root

    property alias message: messageLabel.text

    signal hideDialog()

    function accept() {
        hideDialog()
    }

    function reject() {
        hideDialog()
    }

    height: messageLabel.paintedHeight

    ZephyrinLabel {
        id: messageLabel

        objectName: "confirmMessageLabel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        wrapMode: Text.WordWrap
        font.pixelSize: RStyle.mainConfirmMessageFontSize
    }
}
