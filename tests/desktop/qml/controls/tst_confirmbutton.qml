import QtQuick
import QtTest
import QmlControls
import QmlResources

TestCase {
    id: testCase

    name: "ConfirmButton"
    // Shown, so the controls under test take part in layout and input.
    visible: true
    when: windowShown
    width: 400
    height: 400

    Component {
        id: buttonComponent

        ZephyrinConfirmButton {
            buttonWidth: RStyle.inputFieldDialogButtonWidth
            buttonHeight: RStyle.mainConfirmButtonHeight
            buttonText: "OK"
        }
    }

    function test_implicitWidth_data() {
        return [
            { tag: "hidden takes no room", visible: false, width: 0 },
            { tag: "shown is its button width", visible: true, width: RStyle.inputFieldDialogButtonWidth }
        ]
    }

    function test_implicitWidth(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { visible: data.visible })
        verify(button)
        compare(button.implicitWidth, data.width)
        compare(button.implicitHeight, RStyle.mainConfirmButtonHeight)
    }

    function test_state_data() {
        return [
            { tag: "primary", enabled: true, primary: true, needOutFocus: false, state: "beFocused" },
            { tag: "not primary", enabled: true, primary: false, needOutFocus: false, state: "outFocused" },
            { tag: "primary while a sibling is pressed", enabled: true, primary: true, needOutFocus: true, state: "outFocused" },
            { tag: "disabled primary", enabled: false, primary: true, needOutFocus: false, state: "beDisabled" },
            { tag: "disabled", enabled: false, primary: false, needOutFocus: true, state: "beDisabled" }
        ]
    }

    function test_state(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { enabled: data.enabled, primary: data.primary, needOutFocus: data.needOutFocus })
        verify(button)
        compare(button.state, data.state)
        verify(!button.hoverEnabled)
    }

    function test_colours_data() {
        return [
            { tag: "focused", primary: true, enabled: true, fill: RColor.primaryColor, label: "white" },
            { tag: "outlined", primary: false, enabled: true, fill: "white", label: RColor.primaryColor },
            { tag: "disabled", primary: true, enabled: false, fill: RColor.buttonDisable, label: RColor.disabledTextColor }
        ]
    }

    function test_colours(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { primary: data.primary, enabled: data.enabled })
        verify(button)
        verify(Qt.colorEqual(button.buttonColor, data.fill), String(button.buttonColor))
        verify(Qt.colorEqual(button.buttonTextColor, data.label), String(button.buttonTextColor))
    }

    // Without a frame to call resetState, a cancelled press leaves "bePressed" behind.
    function test_pressedStateSticksUntilReset_data() {
        return [
            { tag: "primary", primary: true, reset: "beFocused" },
            { tag: "not primary", primary: false, reset: "outFocused" }
        ]
    }

    function test_pressedStateSticksUntilReset(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { primary: data.primary, x: 10, y: 10 })
        verify(button)
        mousePress(button)
        compare(button.state, "bePressed")
        mouseMove(testCase, 390, 390)
        mouseRelease(testCase, 390, 390)
        compare(button.state, "bePressed")
        button.resetState()
        compare(button.state, data.reset)
    }
}
