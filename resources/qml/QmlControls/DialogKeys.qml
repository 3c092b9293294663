import QtQuick

// Enter and Escape for the dialog frames. A key counts on its release, and only when its press
// reached the same dialog: the Enter that answered one dialog may open the next one, which must
// not take that key's release as its own answer. The frame routes its content item's key events
// here and decides what the two answers mean.
QtObject {
    property int _pressedKey: 0

    signal enterReleased()
    signal escapeReleased()

    function _isAnswerKey(key) {
        return key === Qt.Key_Escape || key === Qt.Key_Return || key === Qt.Key_Enter
    }

    function pressed(event) {
        if (!_isAnswerKey(event.key))
            return
        if (!event.isAutoRepeat)
            _pressedKey = event.key
        event.accepted = true
    }

    function released(event) {
        if (!_isAnswerKey(event.key))
            return
        event.accepted = true
        if (event.key !== _pressedKey)
            return
        _pressedKey = 0
        if (event.key === Qt.Key_Escape)
            escapeReleased()
        else
            enterReleased()
    }
}
