import QtQuick
import QmlControls.ScreenTools
import QmlResources

Text {
    font.family: ScreenTools.normalFontFamily
    color: enabled ? RColor.textColor : RColor.disabledTextColor
    antialiasing: true
    verticalAlignment: Text.AlignVCenter
}
