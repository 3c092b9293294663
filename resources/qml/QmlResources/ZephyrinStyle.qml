pragma Singleton
import QtQuick
import WindowSizeUnitConverter

// Every size of the interface, in density-independent units turned into pixels.
QtObject {
    id: root

    // Written once by the main window when it completes ("en_US" or "ja_JP").
    property string currentLocale: ""
    readonly property var letterLanguages: ["en_US"]
    readonly property var kanjiLanguages: ["ja_JP", "zh_TW"]

    // Divider
    readonly property real dividerHeight: root.convertDpToPx(1)

    // Input fields
    readonly property real missionCommonFontSize: root.convertDpToPx(7)
    readonly property real planInputFieldHeight: root.convertDpToPx(21)
    readonly property real planInputErrorTextFontSize: root.convertDpToPx(8)
    readonly property real planInputFieldRadius: root.convertDpToPx(3)
    readonly property real planTextFieldWidth: root.convertDpToPx(130)
    readonly property real planTextFieldAreaLeftPadding: root.convertDpToPx(8)
    readonly property real editingTextFieldImplicitHeight: root.convertDpToPx(24)

    // Combo box
    readonly property real planComboBoxIndicatorWidth: root.convertDpToPx(8)
    readonly property real planComboBoxIndicatorHeight: root.convertDpToPx(6)
    readonly property real planComboBoxIndicatorRightMargin: root.convertDpToPx(8)
    readonly property real planComboBoxPopupHeight: root.convertDpToPx(73)
    readonly property real planComboBoxPopupRadius: root.convertDpToPx(3)
    readonly property real planComboBoxPopupItemHeight: root.convertDpToPx(root.getPixelValueForPlatform(18, 25))
    readonly property real planComboBoxPopupVPadding: root.convertDpToPx(6)
    readonly property real planComboBoxPopupScrollWidth: root.convertDpToPx(2)
    readonly property real planComboBoxPopupScrollRadius: root.convertDpToPx(4)
    readonly property real planComboBoxTextLeftMargin: root.convertDpToPx(8)

    // Shared dialogs
    readonly property real mainConfirmDialogRadius: root.convertDpToPx(12)
    readonly property real mainConfirmDialogVerticalPadding: root.convertDpToPx(12)
    readonly property real mainConfirmDialogHorizontalPadding: root.convertDpToPx(48)
    readonly property real mainConfirmDialogContentMargin: root.convertDpToPx(-30)
    readonly property real mainConfirmDialogTitleHeight: root.convertDpToPx(24)
    readonly property real mainConfirmDialogTitleFontSize: root.convertDpToPx(8)
    readonly property real mainConfirmDialogContentTopMargin: root.convertDpToPx(2)
    readonly property real mainConfirmDialogContentBottomMargin: root.convertDpToPx(12)
    readonly property real mainConfirmDialogButtonsSpacing: root.convertDpToPx(12)
    readonly property real mainConfirmMessageFontSize: root.convertDpToPx(8)
    readonly property real mainConfirmMessageErrorFontSize: root.convertDpToPx(6)
    readonly property real mainConfirmMessageErrorBottomPadding: root.convertDpToPx(6)
    readonly property real mainConfirmButtonHeight: root.convertDpToPx(root.getPixelValueForPlatform(15, 18))
    readonly property real mainConfirmButtonWidth: root.convertDpToPx(40)
    readonly property real mainConfirmButtonBorderWidth: root.convertDpToPx(1)
    readonly property real mainConfirmButtonTextFontSize: root.convertDpToPx(7)
    readonly property real mainConfirmLabelWidth: root.convertDpToPx(110)

    // Input-field dialog
    readonly property real dialogWithInputFieldHorizontalPadding: root.convertDpToPx(8)

    // Password and input-field dialogs, window
    readonly property real passwordInputDialogWidth: root.convertDpToPx(180)
    readonly property real inputFieldDialogTitleFontSize: root.convertDpToPx(11)
    readonly property real inputFieldDialogTitleHeight: root.convertDpToPx(33)
    readonly property real inputFieldDialogTitleTopPadding: root.convertDpToPx(8)
    readonly property real inputFieldDialogWidth: root.convertDpToPx(root.getPixelValueForPlatform(240, 300))
    readonly property real inputFieldDialogRadius: root.convertDpToPx(5)
    readonly property real inputFieldDialogButtonWidth: root.convertDpToPx(60)
    readonly property real inputFieldDialogButtonSpacing: root.convertDpToPx(12)
    readonly property real requiredMinimumWindowWidth: root.convertDpToPx(360)
    readonly property real requiredMinimumWindowHeight: root.convertDpToPx(240)

    // Library buttons
    readonly property real zephyrinButtonBackRadius: root.convertDpToPx(5)
    readonly property real zephyrinButtonImplicitHeight: root.convertDpToPx(18)
    readonly property real zephyrinButtonImplicitWidth: root.convertDpToPx(60)
    readonly property real zephyrinButtonBorderWidth: root.convertDpToPx(1)
    readonly property real zephyrinButtonFontSize: root.convertDpToPx(6)
    readonly property real zephyrinButtonTextPadding: root.convertDpToPx(5)

    // Views
    readonly property real currentWindowTopMargin: root.convertDpToPx(8)

    // Key list sorting
    readonly property real keyManagerSortLeftMargin: root.convertDpToPx(-6)
    readonly property real keyManagerKeyNameFontSize: root.convertDpToPx(8.5)
    readonly property real keyNameIconSize: root.convertDpToPx(8.5)

    // Key manager view
    readonly property real keyManagerWindowLabelBottomMargin: root.convertDpToPx(17)
    readonly property real uninstallNotesFontSize: root.convertDpToPx(6)
    readonly property real uninstallNotesBottomMargin: root.convertDpToPx(6)
    readonly property real uninstallNotesRightMargin: root.convertDpToPx(5)

    // Key manager view buttons
    readonly property real keyManagerWindowButtonHeight: root.convertDpToPx(root.getPixelValueForPlatform(13, 18))
    readonly property real keyManagerWindowButtonWidth: root.convertDpToPx(root.getPxBasedOnLanguage(70, 65))
    readonly property real keyManagerWindowDeleteSize: root.convertDpToPx(6)
    readonly property real keyManagerWindowKeyPairSpacing: root.convertDpToPx(3)

    // Key manager view, empty list
    readonly property real keyManagerNoKeysAvailableFontSize: root.convertDpToPx(10)

    // Key generation button
    readonly property real generateKeyPairButtonHeight: root.convertDpToPx(root.getPixelValueForPlatform(16, 18))
    readonly property real generateKeyPairButtonWidth: root.convertDpToPx(58)
    readonly property real generateKeyPairButtonBottomMargin: root.convertDpToPx(root.getPixelValueForPlatform(6, 30))
    readonly property real generateKeyPairFontSize: root.convertDpToPx(6)

    // Key generation dialog
    readonly property real keyGenerationDialogWidth: root.convertDpToPx(300)

    // Decryption view
    readonly property real decryptLabelFontSize: root.convertDpToPx(7)
    readonly property real decryptLabelErrorFontSize: root.convertDpToPx(6)
    readonly property real decryptTopMargin: root.convertDpToPx(5)
    readonly property real decryptBottomMargin: root.convertDpToPx(14)
    readonly property real decryptConsoleTopMargin: root.convertDpToPx(10)
    readonly property real decryptDefaultComboBoxWidth: root.convertDpToPx(125)
    readonly property real decryptLineHeight: root.convertDpToPx(1)
    readonly property real decryptLabelLeftPadding: root.convertDpToPx(8)
    readonly property real decryptResultDisplay: root.convertDpToPx(10)
    // A decrypted photo's row is as high as its thumbnail; the preview fits into this square.
    readonly property real decryptThumbnailRowHeight: root.convertDpToPx(28)
    readonly property real decryptPreviewSide: root.convertDpToPx(300)

    // Decryption view buttons
    readonly property real decryptSelectButtonHeight: root.convertDpToPx(root.getPixelValueForPlatform(15, 18))
    readonly property real decryptSelectButtonWidth: root.convertDpToPx(40)
    readonly property real decryptRunButtonWidth: root.convertDpToPx(60)
    readonly property real decryptRunButtonHeight: root.convertDpToPx(18)
    readonly property real decryptCancelButtonSpacing: root.convertDpToPx(8)
    readonly property real dropTargetBorderWidth: root.convertDpToPx(1)

    // Side menu
    readonly property real topSpaceHeight: root.convertDpToPx(7)
    readonly property real menuBarFontSize: root.convertDpToPx(7)

    // Settings view
    readonly property real selectLanguageLabelWidth: root.convertDpToPx(30)
    readonly property real appSettingsAppVersionFontSize: root.convertDpToPx(6)
    readonly property real appSettingsAppVersionBottomMargin: root.convertDpToPx(6)
    readonly property real appSettingsAppVersionRightMargin: root.convertDpToPx(6)

    // Keyboard focus
    readonly property real focusFrameWidth: root.convertDpToPx(1)

    function convertDpToPx(dp) {
        return WindowSizeUnitConverter.convertToPx(dp)
    }

    function getPixelValueForPlatform(dp_win, dp_android) {
        return Qt.platform.os === "windows" ? dp_win : dp_android
    }

    function getPxBasedOnLanguage(sizeInDp_letter, sizeInDp_kanji): real {
        if (root.letterLanguages.indexOf(root.currentLocale) >= 0)
            return sizeInDp_letter
        if (root.kanjiLanguages.indexOf(root.currentLocale) >= 0)
            return sizeInDp_kanji
        return sizeInDp_letter
    }
}
