import QtQuick
import QtQuick.Templates as T
import QmlResources

// A ring around a control while it has the keyboard focus that the keyboard gave it, so that a
// user who moves with Tab sees where the next key goes. A mouse click draws no ring.
Rectangle {
    property T.Control control: parent as T.Control
    property real controlRadius: 0

    objectName: "focusFrame"
    anchors.fill: parent
    anchors.margins: -2 * RStyle.focusFrameWidth
    visible: control !== null && control.visualFocus
    radius: controlRadius + 2 * RStyle.focusFrameWidth
    color: "transparent"
    border.width: RStyle.focusFrameWidth
    border.color: RColor.focusFrameColor
}
