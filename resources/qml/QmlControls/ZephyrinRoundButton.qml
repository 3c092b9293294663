import QtQuick
import QtQuick.Controls
import QmlResources

Button {
    id: control

    hoverEnabled: false
    Accessible.name: text
    // Enter presses the button as Space does.
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            control.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            control.clicked()
    }

    contentItem: ZephyrinLabel {
        // The control is named; its label would only repeat the name.
        Accessible.ignored: true
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: RStyle.generateKeyPairFontSize
        color: control.enabled ? RColor.inversionTextColor : RColor.disabledTextColor
    }

    FocusFrame {
        controlRadius: Math.min(RStyle.zephyrinButtonImplicitHeight, control.height / 2)
    }

    background: Rectangle {
        // A pill for any height up to twice the library button height.
        radius: RStyle.zephyrinButtonImplicitHeight
        color: !control.enabled ? RColor.buttonDisable : (control.pressed ? RColor.activeColor : RColor.primaryColor)
        border.width: RStyle.zephyrinButtonBorderWidth
        border.color: color
    }
}
