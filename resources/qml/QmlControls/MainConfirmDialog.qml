import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QmlResources

// Title, a loaded content item and up to three buttons; the content decides when it closes.
Popup {
    id: root

    property alias titleText: title.text
    property alias titleColor: title.color
    property alias contentComponent: contentLoader.sourceComponent
    property alias dialogContent: contentLoader
    // Kept apart from the button's own visibility, which reads false while the dialog is closed.
    property bool skipButtonVisible: false
    property string rejectButtonText: ""
    property string acceptButtonText: ""

    // The loaded content, reached by the member names of the content contract.
    readonly property var _content: contentLoader.item
    readonly property real _contentWidth: _content && _content.dialogContentWidth ? _content.dialogContentWidth : 0
    property int numOfButtons: (_rejectShown ? 1 : 0) + (_acceptShown ? 1 : 0) + (skipButtonVisible ? 1 : 0)

    // The latest answer came from the keyboard (Enter, Escape, or Space on a button Tab moved
    // to): the control the focus goes back to once the dialog closes shows its ring.
    property bool answeredByKeyboard: false

    property bool _rejectShown: false
    property bool _acceptShown: false
    property bool _keyAnswer: false

    function _press(button) {
        if (!button.visible || !button.enabled)
            return
        _keyAnswer = true
        button.clicked()
        _keyAnswer = false
    }

    function setupDialogButtons() {
        answeredByKeyboard = false
        _rejectShown = false
        _acceptShown = false
        if (rejectButtonText !== "") {
            rejectButton.buttonText = rejectButtonText
            _rejectShown = true
        }
        if (acceptButtonText !== "") {
            acceptButton.buttonText = acceptButtonText
            _acceptShown = true
        }
        rejectButton.resetState()
        acceptButton.resetState()
        skipButton.resetState()
    }

    anchors.centerIn: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    topPadding: RStyle.mainConfirmDialogVerticalPadding
    bottomPadding: RStyle.mainConfirmDialogVerticalPadding
    leftPadding: RStyle.mainConfirmDialogHorizontalPadding
    rightPadding: RStyle.mainConfirmDialogHorizontalPadding
    // Never narrower than two buttons, so a lone button still sits in a dialog-sized frame.
    // A content with a dialogContentWidth (a picture) widens the dialog to it.
    width: Math.max((RStyle.inputFieldDialogButtonWidth + RStyle.mainConfirmDialogHorizontalPadding) * Math.max(numOfButtons, 2)
                    + RStyle.mainConfirmDialogButtonsSpacing,
                    title.implicitWidth + 2 * RStyle.mainConfirmDialogHorizontalPadding,
                    _contentWidth > 0 ? _contentWidth + 2 * (RStyle.mainConfirmDialogHorizontalPadding + RStyle.mainConfirmDialogContentMargin) : 0)
    height: buttonRow.y + buttonRow.height - title.y + topPadding + bottomPadding

    onOpened: contentLoader.forceActiveFocus()

    background: Rectangle {
        radius: RStyle.mainConfirmDialogRadius
        color: RColor.mainConfirmDialogBackgroundColor
    }

    contentItem: Item {
        Keys.onPressed: event => keys.pressed(event)
        Keys.onReleased: event => keys.released(event)

        ZephyrinLabel {
            id: title

            objectName: "dialogTitle"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: RStyle.mainConfirmDialogTitleHeight
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: RStyle.mainConfirmDialogTitleFontSize
            font.bold: true
        }

        // Reaches into the horizontal padding on both sides (the margin is negative).
        Loader {
            id: contentLoader

            objectName: "dialogContentLoader"
            anchors.top: title.bottom
            anchors.topMargin: RStyle.mainConfirmDialogContentTopMargin
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: RStyle.mainConfirmDialogContentMargin
            anchors.rightMargin: RStyle.mainConfirmDialogContentMargin
            focus: true
        }

        // As wide as the visible buttons and centred, whichever of them are shown.
        RowLayout {
            id: buttonRow

            anchors.top: contentLoader.bottom
            anchors.topMargin: RStyle.mainConfirmDialogContentBottomMargin
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: RStyle.mainConfirmDialogButtonsSpacing

            ZephyrinConfirmButton {
                id: rejectButton

                objectName: "dialogRejectButton"
                visible: root._rejectShown
                primary: true
                buttonWidth: RStyle.inputFieldDialogButtonWidth
                buttonHeight: RStyle.mainConfirmButtonHeight
                buttonRadius: RStyle.mainConfirmButtonHeight / 2
                needOutFocus: acceptButton.hovered || acceptButton.pressed || skipButton.hovered || skipButton.pressed

                onClicked: {
                    root.answeredByKeyboard = root._keyAnswer || visualFocus
                    if (root._content)
                        root._content.reject()
                    resetState()
                }
                onCanceled: resetState()
            }

            ZephyrinConfirmButton {
                id: acceptButton

                objectName: "dialogAcceptButton"
                visible: root._acceptShown
                primary: !root._rejectShown
                buttonWidth: RStyle.inputFieldDialogButtonWidth
                buttonHeight: RStyle.mainConfirmButtonHeight
                buttonRadius: RStyle.mainConfirmButtonHeight / 2
                needOutFocus: rejectButton.hovered || rejectButton.pressed || skipButton.hovered || skipButton.pressed

                onClicked: {
                    root.answeredByKeyboard = root._keyAnswer || visualFocus
                    if (root._content)
                        root._content.accept()
                    resetState()
                }
                onCanceled: resetState()
            }

            ZephyrinConfirmButton {
                id: skipButton

                objectName: "dialogSkipButton"
                visible: root.skipButtonVisible
                primary: false
                buttonText: RString.textSkip
                buttonWidth: RStyle.inputFieldDialogButtonWidth
                buttonHeight: RStyle.mainConfirmButtonHeight
                buttonRadius: RStyle.mainConfirmButtonHeight / 2
                needOutFocus: rejectButton.hovered || rejectButton.pressed || acceptButton.hovered || acceptButton.pressed

                onClicked: {
                    root.answeredByKeyboard = root._keyAnswer || visualFocus
                    if (root._content)
                        root._content.skip()
                    resetState()
                }
                onCanceled: resetState()
            }
        }
    }

    // A confirmation may be for something that cannot be undone: Enter answers only with a button
    // the user moved to; Escape cancels.
    DialogKeys {
        id: keys

        onEnterReleased: {
            for (const button of [rejectButton, acceptButton, skipButton]) {
                if (button.activeFocus)
                    root._press(button)
            }
        }
        onEscapeReleased: root._press(rejectButton)
    }

    // A screen reader names the dialog (the frame Qt Quick gives it) by its title.
    Binding {
        target: root.contentItem && root.contentItem.parent ? root.contentItem.parent.Accessible : null
        property: "name"
        value: root.titleText
    }

    Connections {
        target: root._content
        ignoreUnknownSignals: true

        function onHideDialog() {
            root.close()
            rejectButton.resetState()
            acceptButton.resetState()
        }
    }
}
