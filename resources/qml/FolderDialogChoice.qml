import QtQuick
import QtQuick.Controls

// Shows a folder as the choice of an open folder dialog. Qt Quick's own dialog, used where the
// platform has no native one, takes its highlighted row as the choice, so the folder's row is
// highlighted: its list is private to Qt and found by its object name in the window's overlay.
// A native dialog takes selectedFolder. tst_folderdialogchoice fails when a Qt release changes
// the dialog so that this no longer works.
Item {
    id: choice

    // The list of Qt Quick's dialog while that dialog is open; null for a native one.
    property ListView qtList: null
    // The folder still to be highlighted once the list has read its folder.
    property url pendingFolder
    property bool pending: false

    // Shows folder chosen in dialog, which is open; true when it is Qt Quick's own dialog.
    function choose(dialog, folder) {
        qtList = findQtList(Overlay.overlay)
        if (!qtList) {
            dialog.selectedFolder = folder
            return false
        }
        pendingFolder = folder
        pending = true
        highlight()
        return true
    }

    // For when the dialog has closed.
    function stop() {
        pending = false
        qtList = null
    }

    function findQtList(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.objectName === "folderDialogListView")
                return child
            const found = findQtList(child)
            if (found)
                return found
        }
        return null
    }

    function highlight() {
        if (!pending || !qtList || qtList.count === 0)
            return
        const index = qtList.model.indexOf(pendingFolder)
        if (index < 0 && !qtList.model.showHidden) {
            // The folder may be one the list hides; it is the user's own choice.
            qtList.model.showHidden = true
            return
        }
        if (index >= 0) {
            qtList.currentIndex = index
            qtList.positionViewAtIndex(index, ListView.Contain)
        }
        pending = false
    }

    visible: false

    Connections {
        function onCountChanged() {
            choice.highlight()
        }

        target: choice.qtList
        ignoreUnknownSignals: true
    }
}
