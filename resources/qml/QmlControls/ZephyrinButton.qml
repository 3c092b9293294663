import QtQuick
import QtQuick.Controls
import QmlResources

Button {
    id: control

    property bool positiveDesign: true
    property bool alertDesign: false
    property real backRadius: RStyle.zephyrinButtonBackRadius
    property real textPadding: RStyle.zephyrinButtonTextPadding
    property real fontPixelSize: RStyle.zephyrinButtonFontSize

    // The states write these, so a replaced content item or background does not break them.
    property color _fillColor: RColor.primaryButtonNormal
    property color _borderColor: RColor.primaryButtonNormal
    property color _labelColor: RColor.inversionTextColor

    hoverEnabled: false
    // Set here rather than left to the button: a button made before a screen reader starts
    // would otherwise stay without a name.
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

    contentItem: Item {
        implicitWidth: buttonLabel.implicitWidth + control.textPadding * 2
        implicitHeight: buttonLabel.implicitHeight

        ZephyrinLabel {
            id: buttonLabel

            Accessible.ignored: true
            anchors.centerIn: parent
            text: control.text
            color: control._labelColor
            font.pixelSize: control.fontPixelSize
            font.weight: control.positiveDesign || control.pressed || !control.enabled ? Font.Medium : Font.Normal
        }
    }

    // A child of the button itself, so it stays when a user replaces the background.
    FocusFrame {
        controlRadius: control.backRadius
    }

    background: Rectangle {
        implicitWidth: RStyle.zephyrinButtonImplicitWidth
        implicitHeight: RStyle.zephyrinButtonImplicitHeight
        radius: control.backRadius
        color: control._fillColor
        border.width: RStyle.zephyrinButtonBorderWidth
        border.color: control._borderColor
    }

    states: [
        State {
            name: "positiveDesign"
            when: control.positiveDesign

            PropertyChanges {
                target: control
                _fillColor: control.enabled ? (control.pressed ? RColor.primaryButtonPressed : RColor.primaryButtonNormal)
                                            : RColor.noSignalColor
                _borderColor: control._fillColor
                _labelColor: RColor.inversionTextColor
            }
        },
        State {
            name: "alertDesign"
            when: control.alertDesign && !control.positiveDesign

            PropertyChanges {
                target: control
                _fillColor: control.enabled ? (control.pressed ? RColor.alertButtonPressed : RColor.alertColor)
                                            : RColor.noSignalColor
                _borderColor: control._fillColor
                _labelColor: RColor.inversionTextColor
            }
        },
        State {
            name: "negativeDesign"
            when: !control.positiveDesign && !control.alertDesign

            PropertyChanges {
                target: control
                _fillColor: control.enabled ? (control.pressed ? RColor.primaryButtonPressed : RColor.secondaryButtonDefault)
                                            : RColor.secondaryButtonDefault
                _borderColor: control.enabled ? (control.pressed ? RColor.primaryButtonPressed : RColor.primaryButtonNormal)
                                              : RColor.noSignalColor
                _labelColor: control.enabled ? (control.pressed ? RColor.inversionTextColor : RColor.secondaryTextColor)
                                             : RColor.noSignalColor
            }
        }
    ]
}
