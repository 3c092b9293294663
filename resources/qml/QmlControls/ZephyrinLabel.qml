import QtQuick
import QmlControls.ScreenTools
import QmlResources

Text {
    font.family: ScreenTools.normalFontFamily
    color: enabled ? RColor.textColor : RColor.disabledTextColor
    antialiasing: true
    verticalAlignment: Text.AlignVCenter
    // What a user reads is what a screen reader reads. Labels that only show a control's own
    // name (a button's text) are left out where the control is declared.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // An empty label shows nothing to read.
    Accessible.ignored: text === ""
}
