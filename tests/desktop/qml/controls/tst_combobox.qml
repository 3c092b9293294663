import QtQuick
import QtQuick.Layouts
import QtTest
import QmlControls
import QmlResources

TestCase {
    id: testCase

    name: "ComboBox"
    // Shown, so the controls under test take part in layout, focus and input.
    visible: true
    when: windowShown
    width: 400
    height: 400

    Component {
        id: boxComponent

        ZephyrinComboBox {
            width: 200
        }
    }

    Component {
        id: boxInLayoutComponent

        ColumnLayout {
            width: 300

            ZephyrinComboBox {
                objectName: "boxInLayout"
                Layout.fillWidth: true
                model: ["abc"]
            }
        }
    }

    function createBox(properties) {
        const box = createTemporaryObject(boxComponent, testCase, properties)
        verify(box)
        return box
    }

    function shownText(box) {
        const label = findChild(box, "zephyrinComboBoxText")
        verify(label)
        return label.text
    }

    function indicatorName(box) {
        const indicator = findChild(box, "zephyrinComboBoxIndicator")
        verify(indicator)
        const source = String(indicator.source)
        return source.substring(source.lastIndexOf("/") + 1)
    }

    function test_shownText_data() {
        return [
            { tag: "seven letters cut to five", model: ["abcdefg"], charLimit: 5, hideText: false, shown: "abcde..." },
            { tag: "three letters unchanged", model: ["abc"], charLimit: 5, hideText: false, shown: "abc" },
            { tag: "exactly the limit unchanged", model: ["abcde"], charLimit: 5, hideText: false, shown: "abcde" },
            { tag: "no limit", model: ["abcdefghijkl"], charLimit: 0, hideText: false, shown: "abcdefghijkl" },
            { tag: "hidden long entry", model: ["abcdefg"], charLimit: 5, hideText: true, shown: "--" },
            { tag: "hidden short entry", model: ["abc"], charLimit: 0, hideText: true, shown: "--" }
        ]
    }

    function test_shownText(data) {
        const box = createBox({ model: data.model, charLimit: data.charLimit, hideText: data.hideText })
        compare(shownText(box), data.shown)
        // The box's own text stays whole; only what it shows is cut.
        compare(box.currentText, data.model[0])
    }

    function test_listRowsFollowTheSameRule_data() {
        return [
            { tag: "limit 5", charLimit: 5, hideText: false, rows: ["abcde...", "abc"] },
            { tag: "hidden", charLimit: 5, hideText: true, rows: ["--", "--"] }
        ]
    }

    function test_listRowsFollowTheSameRule(data) {
        const box = createBox({ model: ["abcdefg", "abc"], charLimit: data.charLimit, hideText: data.hideText })
        box.comboBox.popup.open()
        tryCompare(box.comboBox.popup, "opened", true)
        const list = box.comboBox.popup.contentItem
        tryCompare(list, "count", 2)
        for (let i = 0; i < data.rows.length; ++i) {
            const row = list.itemAtIndex(i)
            verify(row)
            compare(row.contentItem.text, data.rows[i])
        }
        box.comboBox.popup.close()
    }

    function test_textRoleEntries() {
        const box = createBox({ charLimit: 4 })
        box.comboBox.textRole = "name"
        box.model = [{ name: "Japanese", value: 11 }, { name: "Eng", value: 4 }]
        compare(shownText(box), "Japa...")
        box.comboBox.popup.open()
        tryCompare(box.comboBox.popup.contentItem, "count", 2)
        compare(box.comboBox.popup.contentItem.itemAtIndex(1).contentItem.text, "Eng")
        box.comboBox.popup.close()
    }

    function test_innerFunctionsAreReachable() {
        const box = createBox({ model: ["alpha", "beta", "gamma"], charLimit: 2 })
        compare(box.find("beta"), 1)
        compare(box.find("delta"), -1)
        compare(box.find("BETA"), -1)
        compare(box.find("BETA", Qt.MatchFixedString), 1)
        // The rule only changes what is shown, not the entries.
        compare(box.textAt(2), "gamma")
        box.currentIndex = 2
        compare(box.currentText, "gamma")
        compare(box.displayText, "gamma")
        compare(shownText(box), "ga...")
    }

    function test_boxSizedByAParentLayoutIsNotZeroWide() {
        const layout = createTemporaryObject(boxInLayoutComponent, testCase)
        verify(layout)
        const box = findChild(layout, "boxInLayout")
        verify(box)
        tryCompare(box, "width", 300)
        tryCompare(box.comboBox, "width", 300)
        compare(box.comboBox.height, RStyle.planInputFieldHeight)
    }

    function test_indicator_data() {
        return [
            { tag: "normal", enabled: true, error: false, open: false, focus: false, image: "pulldown-normal.svg" },
            { tag: "focused", enabled: true, error: false, open: false, focus: true, image: "pulldown-focus-pressed.svg" },
            { tag: "error", enabled: true, error: true, open: false, focus: true, image: "pulldown-error.svg" },
            { tag: "open", enabled: true, error: false, open: true, focus: false, image: "pulldown-open.svg" },
            { tag: "open with error", enabled: true, error: true, open: true, focus: false, image: "pulldown-error-open.svg" },
            { tag: "disabled", enabled: false, error: false, open: false, focus: false, image: "pulldown-disabled.svg" },
            { tag: "disabled with error set", enabled: false, error: true, open: false, focus: false, image: "pulldown-disabled.svg" }
        ]
    }

    function test_indicator(data) {
        const box = createBox({ model: ["a", "b"], error: data.error, errorText: "wrong" })
        box.comboBox.enabled = data.enabled
        if (data.focus)
            box.comboBox.forceActiveFocus()
        if (data.open) {
            box.comboBox.popup.open()
            tryCompare(box.comboBox.popup, "visible", true)
        }
        compare(indicatorName(box), data.image)
        box.comboBox.popup.close()
    }

    function test_errorLineNeedsAnEnabledBox_data() {
        return [
            { tag: "enabled with error", enabled: true, error: true, shown: true },
            { tag: "disabled with error", enabled: false, error: true, shown: false },
            { tag: "enabled without error", enabled: true, error: false, shown: false }
        ]
    }

    function test_errorLineNeedsAnEnabledBox(data) {
        const box = createBox({ model: ["a"], error: data.error, errorText: "wrong" })
        box.comboBox.enabled = data.enabled
        const errorLabel = findChild(box, "zephyrinComboBoxError")
        verify(errorLabel)
        compare(box._error, data.shown)
        compare(errorLabel.visible, data.shown)
        compare(box.comboBox.background.error, data.shown)
        compare(findChild(box.comboBox.background, "editingFieldBottomLine").visible, data.shown)
    }

    function test_activatedIsForwarded() {
        const box = createBox({ model: ["a", "b", "c"] })
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: box, signalName: "activated" })
        box.comboBox.popup.open()
        tryCompare(box.comboBox.popup, "opened", true)
        const row = box.comboBox.popup.contentItem.itemAtIndex(1)
        verify(row)
        mouseClick(row)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 1)
        compare(box.currentIndex, 1)
    }

    function test_popupPosition_data() {
        return [
            { tag: "below", position: ZephyrinComboBox.Bottom, below: true },
            { tag: "above", position: ZephyrinComboBox.Top, below: false }
        ]
    }

    function test_popupPosition(data) {
        const box = createBox({ model: ["a", "b"], popupPosition: data.position, y: 150 })
        const popup = box.comboBox.popup
        popup.open()
        tryCompare(popup, "opened", true)
        if (data.below)
            compare(popup.y, box.comboBox.height)
        else
            compare(popup.y + popup.height, 0)
        compare(popup.height, RStyle.planComboBoxPopupHeight)
        popup.close()
    }

    function test_autoAdjustedPopupFitsItsRows() {
        const box = createBox({ model: ["a", "b"], autoAdjustPopupHeight: true })
        const popup = box.comboBox.popup
        popup.open()
        tryCompare(popup, "opened", true)
        compare(popup.height, 2 * RStyle.planComboBoxPopupItemHeight + 2 * RStyle.planComboBoxPopupVPadding)
        popup.close()
    }

    Component {
        id: signalSpyComponent

        SignalSpy {}
    }
}
