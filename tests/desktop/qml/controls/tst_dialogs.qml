import QtQuick
import QtQuick.Controls
import QtTest
import QmlControls
import QmlResources

TestCase {
    id: testCase

    property int destroyedDialogs: 0

    name: "DialogFrames"
    // Shown, so the dialogs under test take part in layout, focus and input.
    visible: true
    when: windowShown
    width: 800
    height: 600

    // Content that records what the frame called and reports back only when told to.
    Component {
        id: recordingContent

        Item {
            property int accepts: 0
            property int rejects: 0
            property int skips: 0

            signal hideDialog()
            signal acceptButtonEnableChange(bool isEnable)

            function accept() {
                ++accepts
            }

            function reject() {
                ++rejects
            }

            function skip() {
                ++skips
            }

            width: 100
            height: 40
        }
    }

    Component {
        id: inputDialogComponent

        DialogWithInputField {
            titleText: "Password Input"
            contentComponent: recordingContent
        }
    }

    Component {
        id: confirmDialogComponent

        MainConfirmDialog {
            titleText: "Delete Key"
            contentComponent: recordingContent
        }
    }

    Component {
        id: popupDialogComponent

        MainPopupDialog {
            destroyOnClose: false

            ZephyrinLabel {
                objectName: "popupMessage"
                text: "Decryption process completed."
            }
        }
    }

    Component {
        id: selfDestroyingPopupComponent

        MainPopupDialog {
            Component.onDestruction: ++testCase.destroyedDialogs

            ZephyrinLabel {
                text: "Success"
            }
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function openDialog(component, properties) {
        const dialog = createTemporaryObject(component, testCase, properties)
        verify(dialog)
        dialog.open()
        tryCompare(dialog, "opened", true)
        if (dialog.setupDialogButtons.length === 0)
            dialog.setupDialogButtons()
        // Layouts place the buttons at the next polish.
        waitForRendering(dialog.contentItem)
        return dialog
    }

    function content(dialog) {
        const loader = findChild(dialog.contentItem, "dialogContentLoader")
        verify(loader)
        verify(loader.item)
        return loader.item
    }

    function button(dialog, name) {
        const found = findChild(dialog.contentItem, name)
        verify(found, name)
        return found
    }

    function centreX(item) {
        return item.mapToItem(null, item.width / 2, 0).x
    }

    function test_inputDialogAcceptWaitsForContent() {
        const dialog = openDialog(inputDialogComponent, { rejectButtonText: "Cancel", acceptButtonText: "OK" })
        const accept = button(dialog, "dialogAcceptButton")
        const reject = button(dialog, "dialogRejectButton")
        verify(accept.visible)
        verify(reject.visible)
        verify(!accept.enabled)
        compare(accept.state, "beDisabled")
        compare(accept.buttonText, "OK")

        mouseClick(accept)
        compare(content(dialog).accepts, 0)

        content(dialog).acceptButtonEnableChange(true)
        verify(accept.enabled)
        mouseClick(accept)
        compare(content(dialog).accepts, 1)
        // The content decides when the dialog closes.
        verify(dialog.opened)

        content(dialog).acceptButtonEnableChange(false)
        verify(!accept.enabled)
        content(dialog).hideDialog()
        tryCompare(dialog, "visible", false)
    }

    function test_inputDialogButtons_data() {
        return [
            { tag: "both", reject: "Cancel", accept: "OK", rejectShown: true, acceptShown: true },
            { tag: "reject only", reject: "Cancel", accept: "", rejectShown: true, acceptShown: false },
            { tag: "accept only", reject: "", accept: "OK", rejectShown: false, acceptShown: true }
        ]
    }

    function test_inputDialogButtons(data) {
        const dialog = openDialog(inputDialogComponent, { rejectButtonText: data.reject, acceptButtonText: data.accept })
        const reject = button(dialog, "dialogRejectButton")
        const accept = button(dialog, "dialogAcceptButton")
        compare(reject.visible, data.rejectShown)
        compare(accept.visible, data.acceptShown)
        compare(accept.primary, !data.rejectShown)
        if (data.rejectShown && !data.acceptShown)
            fuzzyCompare(centreX(reject), centreX(dialog.contentItem), 0.5)
        if (data.rejectShown) {
            mouseClick(reject)
            compare(content(dialog).rejects, 1)
        }
    }

    function test_inputDialogEscapeCancelsAClickOutsideDoesNot() {
        const dialog = openDialog(inputDialogComponent, { rejectButtonText: "Cancel", acceptButtonText: "OK" })
        compare(dialog.closePolicy, Popup.NoAutoClose)
        mouseClick(testCase, 5, 5)
        verify(dialog.opened)
        compare(content(dialog).rejects, 0)
        keyClick(Qt.Key_Escape)
        compare(content(dialog).rejects, 1)
        compare(content(dialog).accepts, 0)
        // The content decides when the dialog closes.
        verify(dialog.opened)
    }

    function test_inputDialogEnter_data() {
        return [
            { tag: "Return with accept disabled", key: Qt.Key_Return, enabled: false, tabs: 0, accepts: 0, rejects: 0 },
            { tag: "Return accepts", key: Qt.Key_Return, enabled: true, tabs: 0, accepts: 1, rejects: 0 },
            { tag: "Enter accepts", key: Qt.Key_Enter, enabled: true, tabs: 0, accepts: 1, rejects: 0 },
            { tag: "Return on the focused Cancel", key: Qt.Key_Return, enabled: true, tabs: 1, accepts: 0, rejects: 1 },
            { tag: "Return on the focused OK", key: Qt.Key_Return, enabled: true, tabs: 2, accepts: 1, rejects: 0 }
        ]
    }

    function test_inputDialogEnter(data) {
        const dialog = openDialog(inputDialogComponent, { rejectButtonText: "Cancel", acceptButtonText: "OK" })
        content(dialog).acceptButtonEnableChange(data.enabled)
        for (let i = 0; i < data.tabs; ++i)
            keyClick(Qt.Key_Tab)
        keyClick(data.key)
        compare(content(dialog).accepts, data.accepts)
        compare(content(dialog).rejects, data.rejects)
    }

    // The Enter that answered one dialog opens the next: the next one must not take the key's
    // release as its answer.
    function test_releaseWithoutItsPressAnswersNothing_data() {
        return [
            { tag: "input dialog, Return", component: inputDialogComponent, key: Qt.Key_Return, message: false },
            { tag: "input dialog, Escape", component: inputDialogComponent, key: Qt.Key_Escape, message: false },
            { tag: "confirmation, Escape", component: confirmDialogComponent, key: Qt.Key_Escape, message: false },
            { tag: "message, Return", component: popupDialogComponent, key: Qt.Key_Return, message: true },
            { tag: "message, Escape", component: popupDialogComponent, key: Qt.Key_Escape, message: true }
        ]
    }

    function test_releaseWithoutItsPressAnswersNothing(data) {
        const dialog = openDialog(data.component, data.message ? { buttons: Dialog.Ok }
                                                              : { rejectButtonText: "Cancel", acceptButtonText: "OK" })
        if (!data.message)
            content(dialog).acceptButtonEnableChange(true)
        keyRelease(data.key)
        verify(dialog.opened)
        if (!data.message) {
            compare(content(dialog).accepts, 0)
            compare(content(dialog).rejects, 0)
        }
    }

    function test_confirmDialogWidth_data() {
        const buttonWidth = RStyle.inputFieldDialogButtonWidth
        const padding = RStyle.mainConfirmDialogHorizontalPadding
        const spacing = RStyle.mainConfirmDialogButtonsSpacing
        return [
            { tag: "one button keeps the two-button width", reject: "Close", accept: "", skip: false, buttons: 1,
              width: (buttonWidth + padding) * 2 + spacing },
            { tag: "two buttons", reject: "Cancel", accept: "Delete", skip: false, buttons: 2,
              width: (buttonWidth + padding) * 2 + spacing },
            { tag: "three buttons", reject: "Cancel", accept: "OK", skip: true, buttons: 3,
              width: (buttonWidth + padding) * 3 + spacing }
        ]
    }

    function test_confirmDialogWidth(data) {
        const dialog = openDialog(confirmDialogComponent,
                                  { rejectButtonText: data.reject, acceptButtonText: data.accept, skipButtonVisible: data.skip })
        compare(dialog.numOfButtons, data.buttons)
        compare(dialog.width, data.width)
    }

    function test_confirmDialogLongTitleWidens() {
        const dialog = openDialog(confirmDialogComponent, { rejectButtonText: "Cancel", acceptButtonText: "OK" })
        dialog.titleText = "A title much wider than the two buttons of this dialog together, so it sets the width"
        const title = findChild(dialog.contentItem, "dialogTitle")
        verify(title.implicitWidth + 2 * RStyle.mainConfirmDialogHorizontalPadding > dialog.numOfButtons * RStyle.inputFieldDialogButtonWidth)
        compare(dialog.width, title.implicitWidth + 2 * RStyle.mainConfirmDialogHorizontalPadding)
    }

    function test_confirmDialogCentresItsButtons_data() {
        return [
            { tag: "reject alone", reject: "Close", accept: "", skip: false, first: "dialogRejectButton", last: "dialogRejectButton" },
            { tag: "accept alone", reject: "", accept: "OK", skip: false, first: "dialogAcceptButton", last: "dialogAcceptButton" },
            { tag: "three buttons", reject: "Cancel", accept: "OK", skip: true, first: "dialogRejectButton", last: "dialogSkipButton" }
        ]
    }

    function test_confirmDialogCentresItsButtons(data) {
        const dialog = openDialog(confirmDialogComponent,
                                  { rejectButtonText: data.reject, acceptButtonText: data.accept, skipButtonVisible: data.skip })
        const first = button(dialog, data.first)
        const last = button(dialog, data.last)
        verify(first.visible && last.visible)
        const left = first.mapToItem(null, 0, 0).x
        const right = last.mapToItem(null, last.width, 0).x
        // Within the layout's rounding to whole pixels.
        fuzzyCompare((left + right) / 2, centreX(dialog.contentItem), 1)
        // The content reaches 30 units into the padding on both sides.
        const loader = findChild(dialog.contentItem, "dialogContentLoader")
        compare(loader.width, dialog.availableWidth - 2 * RStyle.mainConfirmDialogContentMargin)
    }

    function test_confirmDialogKeys_data() {
        return [
            { tag: "Escape cancels", key: Qt.Key_Escape, tabs: 0, accepts: 0, rejects: 1 },
            // Nothing the user moved to: a confirmation takes no answer from Enter alone.
            { tag: "Return alone answers nothing", key: Qt.Key_Return, tabs: 0, accepts: 0, rejects: 0 },
            { tag: "Return on the focused OK", key: Qt.Key_Return, tabs: 2, accepts: 1, rejects: 0 }
        ]
    }

    function test_confirmDialogKeys(data) {
        const dialog = openDialog(confirmDialogComponent, { rejectButtonText: "Cancel", acceptButtonText: "OK" })
        for (let i = 0; i < data.tabs; ++i)
            keyClick(Qt.Key_Tab)
        keyClick(data.key)
        compare(content(dialog).accepts, data.accepts)
        compare(content(dialog).rejects, data.rejects)
    }

    function test_confirmDialogButtonsCallTheContent_data() {
        return [
            { tag: "reject", name: "dialogRejectButton", counter: "rejects", reset: "beFocused" },
            { tag: "accept", name: "dialogAcceptButton", counter: "accepts", reset: "beFocused" },
            { tag: "skip", name: "dialogSkipButton", counter: "skips", reset: "outFocused" }
        ]
    }

    function test_confirmDialogButtonsCallTheContent(data) {
        const dialog = openDialog(confirmDialogComponent,
                                  { rejectButtonText: "Cancel", acceptButtonText: "OK", skipButtonVisible: true })
        const target = button(dialog, data.name)
        mouseClick(target)
        compare(content(dialog)[data.counter], 1)
        compare(target.state, data.reset === "beFocused" && data.name === "dialogAcceptButton" ? "outFocused" : data.reset)
        verify(dialog.opened)
        content(dialog).hideDialog()
        tryCompare(dialog, "visible", false)
    }

    function test_cancelledPressIsReset_data() {
        return [
            { tag: "primary reject", name: "dialogRejectButton", state: "beFocused" },
            { tag: "skip", name: "dialogSkipButton", state: "outFocused" }
        ]
    }

    function test_cancelledPressIsReset(data) {
        const dialog = openDialog(confirmDialogComponent,
                                  { rejectButtonText: "Cancel", acceptButtonText: "", skipButtonVisible: true })
        const target = button(dialog, data.name)
        mousePress(target)
        compare(target.state, "bePressed")
        const outside = target.mapToItem(dialog.contentItem, target.width / 2, target.height / 2)
        mouseMove(dialog.contentItem, outside.x, outside.y - 100)
        mouseRelease(dialog.contentItem, outside.x, outside.y - 100)
        compare(target.state, data.state)
        compare(content(dialog).rejects + content(dialog).skips, 0)
    }

    function test_popupButtonTexts_data() {
        return [
            { tag: "Ok", buttons: Dialog.Ok, accept: "OK", reject: "" },
            { tag: "Open", buttons: Dialog.Open, accept: "Open", reject: "" },
            { tag: "Save and Cancel", buttons: Dialog.Save | Dialog.Cancel, accept: "Save", reject: "Cancel" },
            { tag: "Ok wins over Save", buttons: Dialog.Ok | Dialog.Save, accept: "OK", reject: "" },
            { tag: "Ok and Close", buttons: Dialog.Ok | Dialog.Close, accept: "OK", reject: "Close" },
            { tag: "Cancel only", buttons: Dialog.Cancel, accept: "", reject: "Cancel" }
        ]
    }

    function test_popupButtonTexts(data) {
        const dialog = openDialog(popupDialogComponent, { buttons: data.buttons })
        const accept = button(dialog, "popupDialogAcceptButton")
        const reject = button(dialog, "popupDialogRejectButton")
        compare(accept.visible, data.accept !== "")
        compare(reject.visible, data.reject !== "")
        if (data.accept !== "")
            compare(accept.buttonText, data.accept)
        if (data.reject !== "")
            compare(reject.buttonText, data.reject)
        compare(dialog.closePolicy, data.reject !== "" ? (Popup.NoAutoClose | Popup.CloseOnEscape) : Popup.NoAutoClose)
    }

    function test_popupMessageMovesIntoTheScrollingHolder() {
        const dialog = openDialog(popupDialogComponent, {})
        const holder = findChild(dialog.contentItem, "popupDialogContentHolder")
        verify(holder)
        const message = findChild(holder, "popupMessage")
        verify(message)
        compare(message.parent, holder)
        verify(dialog.width >= message.width)
    }

    function test_popupEscape_data() {
        return [
            { tag: "Ok only", buttons: Dialog.Ok },
            { tag: "Ok and Cancel", buttons: Dialog.Ok | Dialog.Cancel },
            { tag: "Ok and Close", buttons: Dialog.Ok | Dialog.Close }
        ]
    }

    function test_popupEscape(data) {
        const dialog = openDialog(popupDialogComponent, { buttons: data.buttons })
        const accepted = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "accepted" })
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(accepted.count, 0)
    }

    function test_popupReturnAccepts_data() {
        return [
            { tag: "Return", key: Qt.Key_Return },
            { tag: "Enter", key: Qt.Key_Enter }
        ]
    }

    function test_popupReturnAccepts(data) {
        const dialog = openDialog(popupDialogComponent, { buttons: Dialog.Ok })
        const accepted = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "accepted" })
        keyClick(data.key)
        compare(accepted.count, 1)
        tryCompare(dialog, "visible", false)
    }

    function test_preventCloseHoldsForOneAnswer_data() {
        return [
            { tag: "accept", buttons: Dialog.Ok | Dialog.Cancel, answer: "_accept", signal: "accepted" },
            { tag: "reject", buttons: Dialog.Ok | Dialog.Cancel, answer: "_reject", signal: "rejected" }
        ]
    }

    function test_preventCloseHoldsForOneAnswer(data) {
        const dialog = openDialog(popupDialogComponent, { buttons: data.buttons })
        const spy = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: data.signal })
        dialog.preventClose = true
        dialog[data.answer]()
        compare(spy.count, 1)
        verify(dialog.opened)
        verify(!dialog.preventClose)
        dialog[data.answer]()
        compare(spy.count, 2)
        tryCompare(dialog, "visible", false)
    }

    function test_popupAnswerNeedsItsButton_data() {
        return [
            { tag: "no reject without a reject button", buttons: Dialog.Ok, answer: "_reject", signal: "rejected" },
            { tag: "no accept without an accept button", buttons: Dialog.Cancel, answer: "_accept", signal: "accepted" }
        ]
    }

    function test_popupAnswerNeedsItsButton(data) {
        const dialog = openDialog(popupDialogComponent, { buttons: data.buttons })
        const spy = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: data.signal })
        dialog[data.answer]()
        compare(spy.count, 0)
        verify(dialog.opened)
    }

    function test_popupDestroysItselfOnClose() {
        const dialog = createTemporaryObject(selfDestroyingPopupComponent, testCase)
        verify(dialog)
        destroyedDialogs = 0
        dialog.open()
        tryCompare(dialog, "opened", true)
        waitForRendering(dialog.contentItem)
        mouseClick(button(dialog, "popupDialogAcceptButton"))
        tryCompare(testCase, "destroyedDialogs", 1)
    }
}
