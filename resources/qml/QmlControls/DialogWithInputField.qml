import QtQuick
import QtQuick.Controls
import QmlResources

// Title, a loaded content item, and cancel and accept buttons; the content decides when it closes.
Popup {
    id: root

    property alias titleText: title.text
    property alias contentComponent: contentLoader.sourceComponent
    property string rejectButtonText: ""
    property string acceptButtonText: ""

    // The loaded content, reached by the member names of the content contract.
    readonly property var _content: contentLoader.item

    // The latest answer came from the keyboard (Enter, Escape, or Space on a button Tab moved
    // to): the control the focus goes back to once the dialog closes shows its ring.
    property bool answeredByKeyboard: false

    // Kept apart from the buttons' own visibility, which reads false while the dialog is closed.
    property bool _rejectShown: false
    property bool _acceptShown: false
    property bool _keyAnswer: false

    // Accept stays disabled until the content reports acceptable input.
    // What a click on a shown and enabled button would do, for Enter or Escape.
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
            acceptButton.enabled = false
        }
        rejectButton.resetState()
        acceptButton.resetState()
    }

    anchors.centerIn: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    topPadding: RStyle.mainConfirmDialogVerticalPadding
    bottomPadding: RStyle.mainConfirmDialogVerticalPadding
    leftPadding: 0
    rightPadding: 0
    width: RStyle.inputFieldDialogWidth
    height: buttonRow.y + buttonRow.height - title.y + topPadding + bottomPadding

    // Every opening starts in the content, wherever the focus was when it last closed.
    onOpened: contentLoader.forceActiveFocus()

    background: Rectangle {
        radius: RStyle.inputFieldDialogRadius
        color: RColor.backgroundColor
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
            anchors.leftMargin: RStyle.dialogWithInputFieldHorizontalPadding
            height: RStyle.inputFieldDialogTitleHeight
            topPadding: RStyle.inputFieldDialogTitleTopPadding
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignTop
            font.pixelSize: RStyle.inputFieldDialogTitleFontSize
            font.weight: Font.Medium
        }

        Loader {
            id: contentLoader

            objectName: "dialogContentLoader"
            anchors.top: title.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            focus: true
        }

        // Two buttons wide, so that a lone button is centred by its margin.
        Item {
            id: buttonRow

            readonly property real spacing: RStyle.inputFieldDialogButtonSpacing

            anchors.top: contentLoader.bottom
            anchors.topMargin: RStyle.mainConfirmDialogContentBottomMargin
            anchors.horizontalCenter: parent.horizontalCenter
            width: RStyle.inputFieldDialogButtonWidth * 2 + spacing
            height: Math.max(rejectButton.implicitHeight, acceptButton.implicitHeight)

            ZephyrinConfirmButton {
                id: rejectButton

                objectName: "dialogRejectButton"
                x: root._acceptShown ? 0 : (buttonRow.spacing + buttonWidth) / 2
                visible: root._rejectShown
                primary: true
                buttonWidth: RStyle.inputFieldDialogButtonWidth
                buttonHeight: RStyle.zephyrinButtonImplicitHeight
                buttonRadius: RStyle.zephyrinButtonImplicitHeight / 2
                needOutFocus: acceptButton.hovered || acceptButton.pressed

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
                x: root._rejectShown ? rejectButton.buttonWidth + buttonRow.spacing : (buttonRow.spacing + buttonWidth) / 2
                visible: root._acceptShown
                primary: !root._rejectShown
                buttonWidth: RStyle.inputFieldDialogButtonWidth
                buttonHeight: RStyle.zephyrinButtonImplicitHeight
                buttonRadius: RStyle.zephyrinButtonImplicitHeight / 2
                buttonTextColor: enabled ? RColor.inversionTextColor : RColor.buttonLabelDisable
                needOutFocus: rejectButton.hovered || rejectButton.pressed

                onClicked: {
                    root.answeredByKeyboard = root._keyAnswer || visualFocus
                    if (root._content)
                        root._content.accept()
                    resetState()
                }
                onCanceled: resetState()
            }
        }
    }

    // Enter answers with the button that has the focus, else accepts; Escape cancels.
    DialogKeys {
        id: keys

        onEnterReleased: root._press(rejectButton.activeFocus ? rejectButton : acceptButton)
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

        function onAcceptButtonEnableChange(isEnable) {
            acceptButton.enabled = isEnable
            acceptButton.resetState()
        }
    }
}
