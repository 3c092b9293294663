import QtQuick
import QmlResources

// The empty left cell beside a message in a dialog's two-column grid.
Item {
    width: RStyle.mainConfirmLabelWidth
    height: 1
}
