import QtQuick
import QtTest
import QmlControls
import QmlControls.ScreenTools
import QmlResources

TestCase {
    name: "Smoke"
    when: windowShown
    width: 400; height: 400

    Component { id: c; Item { ZephyrinButton { text: "x" } ZephyrinComboBox { model: ["a"] } ZephyrinRoundButton {} ZephyrinConfirmButton {} DialogInputTextField {} ZephyrinLabel {} } }
    Component { id: d1; DialogWithInputField {} }
    Component { id: d2; MainConfirmDialog {} }
    Component { id: d3; MainPopupDialog { ZephyrinLabel { text: "m" } } }

    function test_all() {
        verify(createTemporaryObject(c, this))
        verify(createTemporaryObject(d1, this))
        verify(createTemporaryObject(d2, this))
        verify(createTemporaryObject(d3, this))
        compare(RStyle.planInputFieldHeight, 21 * 1.8)
        compare(RString.textOK, "OK")
        verify(ScreenTools.defaultFontPixelHeight > 0)
    }
}
