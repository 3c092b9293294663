import QtQuick
import QtQuick.Controls
import QmlControls.ScreenTools
import QmlResources

TextField {
    id: control

    property alias bottomLineColor: bottomLine.color
    // The text of the field's label, as the label shows it ("Password: "); screen readers get it
    // without the colon. A password field is never given a name by Qt Quick, only a description
    // from its placeholder, so there the label is also the placeholder.
    property string label: ""
    readonly property string _bareLabel: label.replace(/[\s:：]+$/, "")

    width: RStyle.planTextFieldWidth
    height: RStyle.planInputFieldHeight
    color: RColor.textColor
    font.family: ScreenTools.normalFontFamily
    font.pixelSize: RStyle.missionCommonFontSize
    leftPadding: RStyle.planTextFieldAreaLeftPadding
    rightPadding: RStyle.planTextFieldAreaLeftPadding
    verticalAlignment: TextInput.AlignVCenter
    placeholderTextColor: RColor.inputTextFieldPlaceHolderTextColor
    selectionColor: "blue"
    selectedTextColor: "white"
    placeholderText: echoMode === TextInput.Password ? _bareLabel : ""
    Accessible.name: _bareLabel

    background: Item {
        Item {
            anchors.fill: parent
            layer.enabled: true
            opacity: 0.05

            Rectangle {
                anchors.fill: parent
                radius: RStyle.planInputFieldRadius
                color: RColor.black
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: RStyle.planInputFieldRadius
                color: RColor.black
            }
        }

        Rectangle {
            id: bottomLine

            objectName: "inputFieldBottomLine"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: RStyle.dividerHeight
            color: RColor.inputTextFieldFocusBottomLineColor
            visible: control.activeFocus
        }
    }
}
