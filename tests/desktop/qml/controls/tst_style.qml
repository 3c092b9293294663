import QtQuick
import QtTest
import QmlResources
import WindowSizeUnitConverter

// Sizes go through the converter at 96 dpi and ratio 1.0 (1.8 pixels per unit); colours are fixed.
TestCase {
    id: testCase

    name: "Style"

    function cleanup() {
        RStyle.currentLocale = ""
    }

    function test_sizes_data() {
        return [
            { tag: "divider", property: "dividerHeight", units: 1 },
            { tag: "field height", property: "planInputFieldHeight", units: 21 },
            { tag: "minimum window width", property: "requiredMinimumWindowWidth", units: 360 },
            { tag: "negative dialog content margin", property: "mainConfirmDialogContentMargin", units: -30 },
            { tag: "negative sort margin", property: "keyManagerSortLeftMargin", units: -6 },
            { tag: "fractional font size", property: "keyManagerKeyNameFontSize", units: 8.5 },
            { tag: "button font", property: "zephyrinButtonFontSize", units: 6 },
            // Not Windows: the other platforms' values.
            { tag: "input-field dialog width elsewhere", property: "inputFieldDialogWidth", units: 300 },
            { tag: "generate button margin elsewhere", property: "generateKeyPairButtonBottomMargin", units: 30 },
            { tag: "popup row height elsewhere", property: "planComboBoxPopupItemHeight", units: 25 },
            { tag: "confirm button height elsewhere", property: "mainConfirmButtonHeight", units: 18 },
            { tag: "key manager button height elsewhere", property: "keyManagerWindowButtonHeight", units: 18 },
            { tag: "generate button height elsewhere", property: "generateKeyPairButtonHeight", units: 18 },
            { tag: "select button height elsewhere", property: "decryptSelectButtonHeight", units: 18 }
        ]
    }

    function test_sizes(data) {
        compare(RStyle[data.property], WindowSizeUnitConverter.convertToPx(data.units))
        fuzzyCompare(RStyle[data.property], data.units * 1.8, 1e-9)
    }

    function test_platformChoice() {
        verify(Qt.platform.os !== "windows")
        compare(RStyle.getPixelValueForPlatform(240, 300), 300)
    }

    function test_keyManagerButtonWidthFollowsLocale_data() {
        return [
            { tag: "English", locale: "en_US", units: 70 },
            { tag: "Japanese", locale: "ja_JP", units: 65 },
            { tag: "Traditional Chinese", locale: "zh_TW", units: 65 },
            { tag: "a locale in neither list", locale: "fr_FR", units: 70 }
        ]
    }

    function test_keyManagerButtonWidthFollowsLocale(data) {
        // Before the main window sets the locale, the letter-language width applies.
        compare(RStyle.currentLocale, "")
        compare(RStyle.keyManagerWindowButtonWidth, WindowSizeUnitConverter.convertToPx(70))
        RStyle.currentLocale = data.locale
        compare(RStyle.keyManagerWindowButtonWidth, WindowSizeUnitConverter.convertToPx(data.units))
    }

    function test_colours_data() {
        return [
            { tag: "text is the palette black", property: "textColor", colour: "#656574" },
            { tag: "black", property: "black", colour: "#656574" },
            { tag: "disabled text at 60 %", property: "disabledTextColor", colour: "#99656574" },
            { tag: "placeholder at 40 %", property: "inputTextFieldPlaceHolderTextColor", colour: "#66656574" },
            { tag: "combo box pressed row at 10 %", property: "comboBoxActiveColor", colour: "#190054FC" },
            { tag: "primary button", property: "primaryButtonNormal", colour: "#4280FC" },
            { tag: "secondary text", property: "secondaryTextColor", colour: "#4280FC" }
        ]
    }

    function test_colours(data) {
        verify(Qt.colorEqual(RColor[data.property], data.colour), RColor[data.property] + " " + data.colour)
    }

    function test_disabledTextIsTextColourAt60Percent() {
        const text = RColor.textColor
        const disabled = RColor.disabledTextColor
        compare(disabled.r, text.r)
        compare(disabled.g, text.g)
        compare(disabled.b, text.b)
        fuzzyCompare(disabled.a, 0.6, 0.002)
        compare(text.a, 1)
    }
}
