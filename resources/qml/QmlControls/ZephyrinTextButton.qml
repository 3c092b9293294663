import QtQuick
import QtQuick.Controls

// A button drawn as its text alone, such as a key row's "Delete": no fill, the focus ring while
// Tab has put the focus on it, and Enter presses it as Space does.
Button {
    id: control

    flat: true
    hoverEnabled: false
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            control.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            control.clicked()
    }

    background: Rectangle {
        color: "transparent"
    }

    FocusFrame {
    }
}
