pragma Singleton
import QtQuick
import QtQuick.Window
import FileDecryptor
import FileDecryptor.ScreenToolsController

// Font metrics and screen classes, kept in step with the "appFontPointSize" setting.
Item {
    id: root

    property real defaultFontPointSize: 10
    property real platformFontPointSize: 10
    property real defaultFontPixelHeight: 10
    property real defaultFontPixelWidth: 10
    property real smallFontPointSize: 10
    property real mediumFontPointSize: 10
    property real largeFontPointSize: 10

    readonly property real smallFontPointRatio: 0.75
    readonly property real mediumFontPointRatio: 1.25
    readonly property real largeFontPointRatio: 1.5

    // Pixels per millimetre; the options override what the screen reports unless 0.
    property real realPixelDensity: {
        const options = FileDecryptor.corePlugin ? FileDecryptor.corePlugin.options : null
        const density = options ? options.devicePixelDensity : 0
        return density !== 0 ? density : Screen.pixelDensity
    }

    readonly property bool isAndroid: ScreenToolsController.isAndroid
    readonly property bool isiOS: ScreenToolsController.isiOS
    readonly property bool isMobile: ScreenToolsController.isMobile
    readonly property bool isWindows: ScreenToolsController.isWindows
    readonly property bool isDebug: ScreenToolsController.isDebug
    readonly property bool isSerialAvailable: ScreenToolsController.isSerialAvailable
    readonly property bool isMac: ScreenToolsController.isMacOS

    readonly property real minTouchMillimeters: 10
    property real minTouchPixels: 0

    readonly property string normalFontFamily: ScreenToolsController.normalFontFamily
    readonly property string demiboldFontFamily: ScreenToolsController.boldFontFamily
    readonly property string fixedFontFamily: ScreenToolsController.fixedFontFamily

    readonly property var _appFontPointSize: FileDecryptor.settingsManager && FileDecryptor.settingsManager.appSettings
                                             ? FileDecryptor.settingsManager.appSettings.appFontPointSize : null

    function mouseX() {
        return ScreenToolsController.mouseX()
    }

    function mouseY() {
        return ScreenToolsController.mouseY()
    }

    function _setBasePointSize(pointSize) {
        _textMeasure.font.pointSize = pointSize
        defaultFontPointSize = pointSize
        // Even pixel sizes keep halves of them on whole pixels.
        defaultFontPixelHeight = Math.round(_textMeasure.fontHeight / 2) * 2
        defaultFontPixelWidth = Math.round(_textMeasure.fontWidth / 2) * 2
        smallFontPointSize = defaultFontPointSize * smallFontPointRatio
        mediumFontPointSize = defaultFontPointSize * mediumFontPointRatio
        largeFontPointSize = defaultFontPointSize * largeFontPointRatio
        minTouchPixels = Math.round(minTouchMillimeters * realPixelDensity)
        if (minTouchPixels > Screen.height * 0.15)
            minTouchPixels = defaultFontPixelHeight * 3
    }

    // A stored size outside the setting's limits (0 on the first start) becomes the platform size.
    function _startPointSize() {
        const fact = _appFontPointSize
        if (!fact)
            return platformFontPointSize
        const stored = fact.value
        if (stored < fact.min || stored > fact.max) {
            fact.value = platformFontPointSize
            return platformFontPointSize
        }
        return stored
    }

    onRealPixelDensityChanged: _setBasePointSize(defaultFontPointSize)

    Connections {
        target: root._appFontPointSize
        ignoreUnknownSignals: true

        function onValueChanged() {
            root._setBasePointSize(root._appFontPointSize.value)
        }
    }

    Text {
        id: _defaultFontText

        text: "X"
        visible: false
    }

    Text {
        id: _textMeasure

        property real fontWidth: contentWidth
        property real fontHeight: contentHeight

        text: "X"
        visible: false
        font.family: root.normalFontFamily

        Component.onCompleted: {
            root.platformFontPointSize = _defaultFontText.font.pointSize
            root._setBasePointSize(root._startPointSize())
        }
    }
}
