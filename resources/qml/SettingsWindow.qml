import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FileDecryptor
import QmlControls
import QmlResources

Item {
    id: root

    property int _previousLanguageSettingsIndex: 0
    // Where the keyboard focus goes when nothing else has it.
    readonly property Item defaultFocusItem: languageComboBox.comboBox

    Column {
        id: settingId

        anchors.top: parent.top
        anchors.topMargin: RStyle.currentWindowTopMargin
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width * 0.9
        height: parent.height * 0.9

        Row {
            id: languageSettings

            width: parent.width
            spacing: 40

            ZephyrinLabel {
                id: selectLanguageLabel

                objectName: "selectLanguageLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: RStyle.selectLanguageLabelWidth
                horizontalAlignment: Text.AlignLeft
                text: RString.appSettingsLanguage
                font.pixelSize: RStyle.decryptLabelFontSize
            }

            ZephyrinComboBox {
                id: languageComboBox

                property int languageID
                // Set once the stored value is shown, so that showing it writes nothing.
                property bool _languageShown: false

                function updateLanguageView(id) {
                    var index = comboBox.indexOfValue(id)
                    currentIndex = index
                    root._previousLanguageSettingsIndex = index
                }

                objectName: "languageComboBox"
                accessibleName: RString.appSettingsLanguage
                width: languageSettings.width - selectLanguageLabel.width - languageSettings.spacing
                model: [
                    { "text": RString.appSettingLanguageSystem, "id": 0 },
                    { "text": "English", "id": 4 },
                    { "text": "日本語 (Japanese)", "id": 11 }
                ]
                comboBox.textRole: "text"
                comboBox.valueRole: "id"

                Component.onCompleted: {
                    var storedID = FileDecryptor.settingsManager.appSettings.getLanguageID()
                    updateLanguageView(storedID)
                    languageID = storedID
                    _languageShown = true
                }

                onActivated: function(index) {
                    if (index === root._previousLanguageSettingsIndex)
                        return
                    root._previousLanguageSettingsIndex = index
                    languageID = comboBox.valueAt(index)
                }

                onLanguageIDChanged: {
                    if (!_languageShown)
                        return
                    // Writing the fact stores the choice and retranslates the interface at once.
                    FileDecryptor.settingsManager.appSettings.language.value = languageID
                    updateLanguageView(languageID)
                }
            }
        }
    }

    ZephyrinLabel {
        objectName: "appVersionLabel"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: RStyle.appSettingsAppVersionRightMargin
        anchors.bottomMargin: RStyle.appSettingsAppVersionBottomMargin
        width: parent.width * 0.4
        horizontalAlignment: Text.AlignRight
        text: RString.appSettingsAppVersionText.arg(appVersion).arg(releaseYear)
        font.pixelSize: RStyle.appSettingsAppVersionFontSize
    }
}
