pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QmlResources

ColumnLayout {
    id: root

    enum PopupPosition {
        Top,
        Bottom
    }

    property alias model: comboBox.model
    property alias displayText: comboBox.displayText
    property alias currentIndex: comboBox.currentIndex
    property alias currentText: comboBox.currentText
    property alias background: comboBox.background
    property alias leftPadding: comboBox.leftPadding
    property alias comboBox: comboBox
    property alias errorText: errorLabel.text
    property bool error: false
    property bool focusOrPress: comboBox.activeFocus || comboBox.pressed
    // The error look needs an enabled box.
    property bool _error: comboBox.enabled && error
    property int popupPosition: ZephyrinComboBox.Bottom
    property bool hideText: false
    property int charLimit: 0
    property bool autoAdjustPopupHeight: false
    // What a screen reader calls the box: the label beside it. The entry shown is its value.
    property string accessibleName: ""

    signal activated(var index)

    // The inner box's own functions, as functions so that callers and tools see methods.
    function find(text, flags) {
        return flags === undefined ? comboBox.find(text) : comboBox.find(text, flags)
    }

    function textAt(index) {
        return comboBox.textAt(index)
    }

    // What the box and its rows show for a text: "--" when hidden, else cut to charLimit.
    function _shownText(text) {
        if (hideText)
            return RString.doubleHyphen
        const value = text === undefined || text === null ? "" : String(text)
        if (charLimit > 0 && value.length > charLimit)
            return value.substring(0, charLimit) + "..."
        return value
    }

    spacing: 0

    ComboBox {
        id: comboBox

        objectName: "zephyrinComboBoxBox"
        Layout.preferredHeight: RStyle.planInputFieldHeight
        Layout.preferredWidth: root.width
        // Also fills the wrapper when a parent layout sizes it; the preferred width alone would cap it at 0.
        Layout.fillWidth: true
        leftPadding: RStyle.planComboBoxTextLeftMargin

        onActivated: index => root.activated(index)
        Accessible.name: root.accessibleName
        // Qt Quick gives a screen reader no value for the box: the entry shown is said with its name.
        Accessible.description: root._shownText(comboBox.displayText)

        FocusFrame {
            controlRadius: RStyle.planInputFieldRadius
        }

        contentItem: ZephyrinLabel {
            // The control is named; its label would only repeat the name.
            Accessible.ignored: true
            objectName: "zephyrinComboBoxText"
            // A long name ends, "..." included, a margin's width short of the arrow.
            rightPadding: comboBox.indicator ? Math.max(0, comboBox.width - comboBox.rightPadding - comboBox.indicator.x
                                                           + RStyle.planComboBoxIndicatorRightMargin) : 0
            text: root._shownText(comboBox.displayText)
            font.pixelSize: RStyle.missionCommonFontSize
            elide: Text.ElideRight
            enabled: comboBox.enabled
        }

        background: EditingFieldBackground {
            error: root._error
            selecting: comboBox.hovered || root.focusOrPress
            selected: root.focusOrPress
            focused: comboBox.popup.visible
        }

        indicator: Image {
            objectName: "zephyrinComboBoxIndicator"
            x: comboBox.width - width - RStyle.planComboBoxIndicatorRightMargin
            y: (comboBox.height - height) / 2
            width: RStyle.planComboBoxIndicatorWidth
            height: RStyle.planComboBoxIndicatorHeight
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
            source: {
                if (comboBox.popup.visible && root._error)
                    return "qrc:/images/pulldown-error-open.svg"
                if (comboBox.popup.visible)
                    return "qrc:/images/pulldown-open.svg"
                if (!comboBox.enabled)
                    return "qrc:/images/pulldown-disabled.svg"
                if (root._error)
                    return "qrc:/images/pulldown-error.svg"
                if (root.focusOrPress)
                    return "qrc:/images/pulldown-focus-pressed.svg"
                return "qrc:/images/pulldown-normal.svg"
            }
        }

        delegate: ItemDelegate {
            id: row

            required property var model
            required property int index

            width: root.comboBox.width
            height: RStyle.planComboBoxPopupItemHeight
            highlighted: root.comboBox.highlightedIndex === index
            hoverEnabled: root.comboBox.hoverEnabled
            Accessible.name: rowLabel.text
            Accessible.selected: root.comboBox.currentIndex === index

            contentItem: ZephyrinLabel {
                id: rowLabel

                // The control is named; its label would only repeat the name.
                Accessible.ignored: true
                leftPadding: RStyle.planComboBoxTextLeftMargin
                font.pixelSize: RStyle.missionCommonFontSize
                text: {
                    const role = root.comboBox.textRole
                    const data = row.model.modelData
                    let entry = role ? row.model[role] : undefined
                    if (entry === undefined && role && data !== null && typeof data === "object")
                        entry = data[role]
                    return root._shownText(entry !== undefined ? entry : data)
                }
            }

            background: Rectangle {
                color: row.pressed ? RColor.comboBoxActiveColor
                                   : (row.highlighted ? RColor.comboBoxHoverColor : RColor.comboBoxColor)
            }
        }

        popup: Popup {
            y: root.popupPosition === ZephyrinComboBox.Top ? -height : comboBox.height
            width: comboBox.width
            height: root.autoAdjustPopupHeight
                    ? Math.min(popupList.contentHeight + 2 * RStyle.planComboBoxPopupVPadding, root.Window.height)
                    : RStyle.planComboBoxPopupHeight
            padding: 0
            topPadding: RStyle.planComboBoxPopupVPadding
            bottomPadding: RStyle.planComboBoxPopupVPadding

            contentItem: ListView {
                id: popupList

                clip: true
                implicitHeight: contentHeight
                // Attached only while open, so a closed list builds no rows.
                model: comboBox.popup.visible ? comboBox.delegateModel : null
                currentIndex: comboBox.highlightedIndex
                contentWidth: widthProbe.width * 1.1

                ZephyrinLabel {
                    id: widthProbe

                    visible: false
                    font.pixelSize: RStyle.missionCommonFontSize
                    text: "qwertyuiopqwertyuiopqwertyuiopqwertyuiop"
                }

                ScrollBar.vertical: ScrollBar {
                    contentItem: Rectangle {
                        implicitWidth: RStyle.planComboBoxPopupScrollWidth
                        radius: RStyle.planComboBoxPopupScrollRadius
                        color: RColor.black
                        opacity: 0.3
                    }
                }
            }

            // The list is named as its box.
            Binding {
                target: comboBox.popup.contentItem && comboBox.popup.contentItem.parent ? comboBox.popup.contentItem.parent.Accessible : null
                property: "name"
                value: root.accessibleName
            }

            background: Rectangle {
                radius: RStyle.planComboBoxPopupRadius
                color: RColor.comboBoxColor
            }
        }
    }

    ZephyrinLabel {
        id: errorLabel

        objectName: "zephyrinComboBoxError"
        Layout.fillWidth: true
        font.pixelSize: RStyle.planInputErrorTextFontSize
        color: RColor.alertColor
        wrapMode: Text.WordWrap
        visible: root._error
    }
}
