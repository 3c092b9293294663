import QtQuick
import QmlResources

Item {
    id: root

    property bool error: false
    property bool selecting: false
    property bool selected: false
    property bool focused: false

    readonly property color _fieldColor: error ? RColor.alertColor : (selecting ? RColor.primaryColor : RColor.textFieldColor)

    // One layer, so the overlapping rectangles fade as a whole.
    Item {
        anchors.fill: parent
        layer.enabled: true
        opacity: root.error ? 0.1 : ((root.selecting || root.selected) ? 0.1 : 0.05)

        Rectangle {
            anchors.fill: parent
            radius: RStyle.planInputFieldRadius
            color: root._fieldColor
        }

        // Squares the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: RStyle.planInputFieldRadius
            color: root._fieldColor
        }
    }

    Rectangle {
        objectName: "editingFieldBottomLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: RStyle.dividerHeight
        color: root.error ? RColor.alertColor : RColor.primaryColor
        visible: root.error || root.focused
    }
}
