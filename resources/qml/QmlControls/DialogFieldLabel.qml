import QtQuick
import QmlResources

// The label left of an input in a dialog's two-column grid.
ZephyrinLabel {
    width: RStyle.mainConfirmLabelWidth
    horizontalAlignment: Text.AlignLeft
    font.pixelSize: RStyle.mainConfirmMessageFontSize
}
