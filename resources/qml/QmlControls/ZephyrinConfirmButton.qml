import QtQuick
import QtQuick.Controls
import QmlResources

Button {
    id: control

    property bool needOutFocus: false
    property real buttonWidth: 0
    property real buttonTextFontSize: RStyle.mainConfirmButtonTextFontSize
    property alias buttonHeight: buttonBackground.implicitHeight
    property alias buttonRadius: buttonBackground.radius
    property bool primary: false
    property alias buttonText: buttonLabel.text
    property alias buttonColor: buttonBackground.color
    property alias buttonBorderColor: buttonBackground.border.color
    property alias buttonTextColor: buttonLabel.color

    // "bePressed" is set explicitly and sticks until this runs.
    function resetState() {
        if (!enabled)
            state = "beDisabled"
        else if (primary)
            state = "beFocused"
        else
            state = "outFocused"
    }

    hoverEnabled: false
    // Reached with Tab; a click leaves the focus in the dialog's input field.
    focusPolicy: Qt.TabFocus
    padding: 0
    // Hidden buttons take no room in a row.
    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
    implicitHeight: implicitBackgroundHeight + topInset + bottomInset

    onPressed: state = "bePressed"
    Accessible.name: buttonText

    contentItem: ZephyrinLabel {
        id: buttonLabel

        Accessible.ignored: true
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.weight: Font.Medium
        font.pixelSize: control.buttonTextFontSize
    }

    FocusFrame {
        controlRadius: buttonBackground.radius
    }

    background: Rectangle {
        id: buttonBackground

        implicitWidth: control.visible ? control.buttonWidth : 0
        color: RColor.primaryColor
        border.color: RColor.primaryColor
        border.width: RStyle.mainConfirmButtonBorderWidth
    }

    states: [
        State {
            name: "beFocused"
            when: control.enabled && (control.hovered || (control.primary && !control.needOutFocus))

            PropertyChanges {
                target: buttonBackground
                color: RColor.primaryColor
            }
            PropertyChanges {
                target: buttonLabel
                color: "white"
            }
        },
        State {
            name: "outFocused"
            when: control.enabled && ((!control.hovered && !control.primary) || control.needOutFocus)

            PropertyChanges {
                target: buttonBackground
                color: "white"
            }
            PropertyChanges {
                target: buttonLabel
                color: RColor.primaryColor
            }
        },
        State {
            name: "bePressed"

            PropertyChanges {
                target: buttonBackground
                color: RColor.activeColor
                border.color: RColor.activeColor
            }
            PropertyChanges {
                target: buttonLabel
                color: "white"
            }
        },
        State {
            name: "beDisabled"
            when: !control.enabled

            PropertyChanges {
                target: buttonBackground
                color: RColor.buttonDisable
                border.color: RColor.buttonDisable
            }
            PropertyChanges {
                target: buttonLabel
                color: RColor.disabledTextColor
            }
        }
    ]
}
