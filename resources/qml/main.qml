import QtQuick
import QtQuick.Window

Window {
    visible: true
    width: 648
    height: 432
    title: applicationName
}
