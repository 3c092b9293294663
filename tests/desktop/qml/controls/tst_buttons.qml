import QtQuick
import QtTest
import QmlControls
import QmlResources

TestCase {
    id: testCase

    name: "LibraryButtons"
    // Shown, so the controls under test take part in layout, focus and input.
    visible: true
    when: windowShown
    width: 400
    height: 400

    Component {
        id: buttonComponent

        ZephyrinButton {
            text: "Select"
        }
    }

    Component {
        id: roundButtonComponent

        ZephyrinRoundButton {
            text: "Generate key pair"
        }
    }

    Component {
        id: backgroundComponent

        EditingFieldBackground {
            width: 100
            height: 20
        }
    }

    Component {
        id: textFieldComponent

        DialogInputTextField {}
    }

    function test_buttonDesigns_data() {
        return [
            { tag: "positive", positive: true, alert: false, enabled: true, pressed: false,
              state: "positiveDesign", fill: RColor.primaryButtonNormal, border: RColor.primaryButtonNormal, label: RColor.inversionTextColor },
            { tag: "positive pressed", positive: true, alert: false, enabled: true, pressed: true,
              state: "positiveDesign", fill: RColor.primaryButtonPressed, border: RColor.primaryButtonPressed, label: RColor.inversionTextColor },
            { tag: "positive disabled", positive: true, alert: false, enabled: false, pressed: false,
              state: "positiveDesign", fill: RColor.noSignalColor, border: RColor.noSignalColor, label: RColor.inversionTextColor },
            { tag: "positive wins over alert", positive: true, alert: true, enabled: true, pressed: false,
              state: "positiveDesign", fill: RColor.primaryButtonNormal, border: RColor.primaryButtonNormal, label: RColor.inversionTextColor },
            { tag: "alert", positive: false, alert: true, enabled: true, pressed: false,
              state: "alertDesign", fill: RColor.alertColor, border: RColor.alertColor, label: RColor.inversionTextColor },
            { tag: "alert pressed", positive: false, alert: true, enabled: true, pressed: true,
              state: "alertDesign", fill: RColor.alertButtonPressed, border: RColor.alertButtonPressed, label: RColor.inversionTextColor },
            { tag: "negative", positive: false, alert: false, enabled: true, pressed: false,
              state: "negativeDesign", fill: RColor.secondaryButtonDefault, border: RColor.primaryButtonNormal, label: RColor.secondaryTextColor },
            { tag: "negative pressed", positive: false, alert: false, enabled: true, pressed: true,
              state: "negativeDesign", fill: RColor.primaryButtonPressed, border: RColor.primaryButtonPressed, label: RColor.inversionTextColor },
            { tag: "negative disabled", positive: false, alert: false, enabled: false, pressed: false,
              state: "negativeDesign", fill: RColor.secondaryButtonDefault, border: RColor.noSignalColor, label: RColor.noSignalColor }
        ]
    }

    function test_buttonDesigns(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { positiveDesign: data.positive, alertDesign: data.alert, enabled: data.enabled })
        verify(button)
        verify(!button.hoverEnabled)
        if (data.pressed)
            mousePress(button)
        compare(button.state, data.state)
        verify(Qt.colorEqual(button.background.color, data.fill), String(button.background.color))
        verify(Qt.colorEqual(button.background.border.color, data.border), String(button.background.border.color))
        verify(Qt.colorEqual(button._labelColor, data.label), String(button._labelColor))
        if (data.pressed)
            mouseRelease(button)
    }

    function test_buttonSizes() {
        const button = createTemporaryObject(buttonComponent, testCase, { text: "" })
        verify(button)
        compare(button.background.implicitWidth, RStyle.zephyrinButtonImplicitWidth)
        compare(button.background.implicitHeight, RStyle.zephyrinButtonImplicitHeight)
        compare(button.background.radius, RStyle.zephyrinButtonBackRadius)
    }

    function test_roundButton_data() {
        return [
            { tag: "enabled", enabled: true, pressed: false, fill: RColor.primaryColor, label: RColor.inversionTextColor },
            { tag: "pressed", enabled: true, pressed: true, fill: RColor.activeColor, label: RColor.inversionTextColor },
            { tag: "disabled", enabled: false, pressed: false, fill: RColor.buttonDisable, label: RColor.disabledTextColor }
        ]
    }

    function test_roundButton(data) {
        const button = createTemporaryObject(roundButtonComponent, testCase, { enabled: data.enabled })
        verify(button)
        verify(!button.hoverEnabled)
        if (data.pressed)
            mousePress(button)
        verify(Qt.colorEqual(button.background.color, data.fill), String(button.background.color))
        verify(Qt.colorEqual(button.background.border.color, data.fill))
        verify(Qt.colorEqual(button.contentItem.color, data.label), String(button.contentItem.color))
        compare(button.background.radius, RStyle.zephyrinButtonImplicitHeight)
        if (data.pressed)
            mouseRelease(button)
    }

    function test_fieldBackground_data() {
        return [
            { tag: "plain", error: false, selecting: false, selected: false, focused: false, opacity: 0.05, colour: RColor.textFieldColor, line: false },
            { tag: "selecting", error: false, selecting: true, selected: false, focused: false, opacity: 0.1, colour: RColor.primaryColor, line: false },
            { tag: "selected only", error: false, selecting: false, selected: true, focused: false, opacity: 0.1, colour: RColor.textFieldColor, line: false },
            { tag: "focused", error: false, selecting: false, selected: false, focused: true, opacity: 0.05, colour: RColor.textFieldColor, line: true },
            { tag: "error wins", error: true, selecting: true, selected: true, focused: false, opacity: 0.1, colour: RColor.alertColor, line: true }
        ]
    }

    function test_fieldBackground(data) {
        const background = createTemporaryObject(backgroundComponent, testCase,
                                                 { error: data.error, selecting: data.selecting, selected: data.selected, focused: data.focused })
        verify(background)
        const layer = background.children[0]
        fuzzyCompare(layer.opacity, data.opacity, 1e-9)
        verify(layer.layer.enabled)
        verify(Qt.colorEqual(background._fieldColor, data.colour))
        const line = findChild(background, "editingFieldBottomLine")
        compare(line.visible, data.line)
        compare(line.height, RStyle.dividerHeight)
        verify(Qt.colorEqual(line.color, data.error ? RColor.alertColor : RColor.primaryColor))
    }

    function test_textFieldBottomLineWhileFocused() {
        const field = createTemporaryObject(textFieldComponent, testCase)
        verify(field)
        compare(field.width, RStyle.planTextFieldWidth)
        compare(field.height, RStyle.planInputFieldHeight)
        const line = findChild(field.background, "inputFieldBottomLine")
        verify(line)
        verify(!line.visible)
        field.forceActiveFocus()
        verify(field.activeFocus)
        verify(line.visible)
        verify(Qt.colorEqual(field.bottomLineColor, RColor.inputTextFieldFocusBottomLineColor))
        field.bottomLineColor = RColor.alertColor
        verify(Qt.colorEqual(line.color, RColor.alertColor))
    }
}
