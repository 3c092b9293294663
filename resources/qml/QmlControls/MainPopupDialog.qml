import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QmlControls.ScreenTools
import QmlResources

// A simple message with standard buttons; the caller's last declared child becomes the message.
Popup {
    id: root

    property string title: ""
    property var buttons: Dialog.Ok
    property alias content: contentLoader.sourceComponent
    property bool acceptAllowed: _acceptShown
    property bool rejectAllowed: _rejectShown
    property alias acceptButtonEnabled: acceptButton.enabled
    property alias rejectButtonEnabled: rejectButton.enabled
    property var dialogProperties
    property bool destroyOnClose: true
    property bool preventClose: false
    // The latest answer came from the keyboard (Enter, Escape, or Space on a button Tab moved
    // to): the control the focus goes back to once the message closes shows its ring.
    property bool answeredByKeyboard: false

    readonly property real _contentMargin: ScreenTools.defaultFontPixelHeight / 2
    readonly property real _popupDoubleInset: ScreenTools.defaultFontPixelHeight * 2
    readonly property real _maxContentWidth: (parent ? parent.width : 0) - _popupDoubleInset
    readonly property real _maxContentHeight: (parent ? parent.height : 0) - titleLabel.height - buttonRow.height - _popupDoubleInset
    // Kept apart from the buttons' own visibility, which reads false while the dialog is closed.
    property bool _acceptShown: false
    property bool _rejectShown: false

    signal accepted()
    signal rejected()

    function setupDialogButtons(buttons) {
        answeredByKeyboard = false
        _acceptShown = false
        _rejectShown = false
        if (buttons & Dialog.Ok) {
            acceptButton.buttonText = RString.textOK
            _acceptShown = true
        } else if (buttons & Dialog.Open) {
            acceptButton.buttonText = RString.textOpen
            _acceptShown = true
        } else if (buttons & Dialog.Save) {
            acceptButton.buttonText = RString.textSave
            _acceptShown = true
        }
        if (buttons & Dialog.Cancel) {
            rejectButton.buttonText = RString.textCancel
            _rejectShown = true
        } else if (buttons & Dialog.Close) {
            rejectButton.buttonText = RString.textClose
            _rejectShown = true
        }
        closePolicy = _rejectShown ? (Popup.NoAutoClose | Popup.CloseOnEscape) : Popup.NoAutoClose
    }

    function _accept(byKeyboard = false) {
        if (!acceptAllowed)
            return
        answeredByKeyboard = byKeyboard
        accepted()
        if (preventClose)
            preventClose = false
        else
            close()
    }

    function _reject(byKeyboard = false) {
        if (!rejectAllowed)
            return
        answeredByKeyboard = byKeyboard
        rejected()
        if (preventClose)
            preventClose = false
        else
            close()
    }

    function disableAcceptButton() {
        acceptButton.enabled = false
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    topPadding: RStyle.mainConfirmDialogVerticalPadding
    bottomPadding: RStyle.mainConfirmDialogVerticalPadding
    leftPadding: RStyle.dialogWithInputFieldHorizontalPadding
    rightPadding: RStyle.dialogWithInputFieldHorizontalPadding
    width: mainColumn.width + leftPadding + rightPadding
    height: mainColumn.y + mainColumn.height + topPadding + bottomPadding

    Component.onCompleted: {
        // The message the caller declared inside the dialog goes into the scrolling holder.
        const children = root.contentChildren
        for (let i = children.length - 1; i >= 0; --i) {
            if (children[i] !== mainColumn) {
                children[i].parent = contentHolder
                break
            }
        }
    }
    onAboutToShow: setupDialogButtons(buttons)
    onClosed: {
        const inputMethod = Qt.inputMethod
        inputMethod.hide()
        if (destroyOnClose)
            root.destroy()
    }

    // A screen reader names the message (the frame Qt Quick gives it) by its title, else by its
    // first line.
    function _accessibleFirstLine(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child instanceof Text && child.text !== "")
                return child.text
            const found = _accessibleFirstLine(child)
            if (found !== "")
                return found
        }
        return ""
    }

    // The message's name as it reads at its top.
    Binding {
        target: root.contentItem && root.contentItem.parent ? root.contentItem.parent.Accessible : null
        property: "name"
        value: root.title !== "" ? root.title : root._accessibleFirstLine(contentHolder)
    }

    background: Rectangle {
        radius: RStyle.mainConfirmDialogRadius
        color: RColor.mainConfirmDialogBackgroundColor
    }

    // Enter answers with the button that has the focus, else accepts. Escape cancels; a message
    // that only has OK is closed by it, as by OK, without an answer.
    DialogKeys {
        id: keys

        onEnterReleased: {
            if (rejectButton.activeFocus)
                root._reject(true)
            else
                root._accept(true)
        }
        onEscapeReleased: {
            if (root._rejectShown) {
                root._reject(true)
            } else {
                root.answeredByKeyboard = true
                root.close()
            }
        }
    }

    contentItem: Item {
        implicitWidth: mainColumn.implicitWidth
        implicitHeight: mainColumn.implicitHeight

        Keys.onPressed: event => keys.pressed(event)
        Keys.onReleased: event => keys.released(event)

        ColumnLayout {
            id: mainColumn

            width: implicitWidth
            height: implicitHeight
            spacing: root._contentMargin

            ZephyrinLabel {
                id: titleLabel

                objectName: "popupDialogTitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: RStyle.mainConfirmDialogTitleHeight
                visible: root.title !== ""
                text: root.title
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: RStyle.mainConfirmDialogTitleFontSize
                font.bold: true
            }

            Flickable {
                id: flickable

                Layout.preferredWidth: Math.min(Math.max(contentWidth, titleLabel.implicitWidth, buttonRow.implicitWidth),
                                                root._maxContentWidth)
                Layout.preferredHeight: Math.min(contentHeight, root._maxContentHeight)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: contentHolder.width + 2 * root._contentMargin
                contentHeight: contentHolder.height

                Item {
                    id: contentHolder

                    objectName: "popupDialogContentHolder"
                    x: root._contentMargin
                    width: childrenRect.width
                    height: childrenRect.height
                    focus: true
                }
            }

            Loader {
                id: contentLoader

                Layout.leftMargin: RStyle.dialogWithInputFieldHorizontalPadding
            }

            Row {
                id: buttonRow

                Layout.alignment: Qt.AlignHCenter
                spacing: RStyle.mainConfirmDialogButtonsSpacing

                ZephyrinConfirmButton {
                    id: rejectButton

                    objectName: "popupDialogRejectButton"
                    visible: root._rejectShown
                    primary: true
                    buttonWidth: RStyle.mainConfirmButtonWidth
                    buttonHeight: RStyle.mainConfirmButtonHeight
                    buttonRadius: RStyle.mainConfirmButtonHeight / 2
                    needOutFocus: acceptButton.hovered || acceptButton.pressed

                    onClicked: {
                        root._reject(visualFocus)
                        resetState()
                    }
                    onCanceled: resetState()
                }

                ZephyrinConfirmButton {
                    id: acceptButton

                    objectName: "popupDialogAcceptButton"
                    visible: root._acceptShown
                    primary: !root._rejectShown
                    buttonWidth: RStyle.mainConfirmButtonWidth
                    buttonHeight: RStyle.mainConfirmButtonHeight
                    buttonRadius: RStyle.mainConfirmButtonHeight / 2
                    needOutFocus: rejectButton.hovered || rejectButton.pressed

                    onClicked: {
                        root._accept(visualFocus)
                        resetState()
                    }
                    onCanceled: resetState()
                }
            }
        }
    }
}
