/*
 * Holds the expected interface texts in English, Japanese and Chinese and compares them with what
 * the program carries. One path turns the compiled translation files back into XML with Qt's
 * lconvert and matches them message by message against the tables. The other loads the RString
 * singleton in a QML engine, with and without a translator, and reads its properties through a
 * generated QML object. All tests share that engine, so one that installs a translator removes it
 * and retranslates before it ends. A new text needs a row in the table that matches its place in
 * the catalogue.
 */
#include "app/qmlregistrations.h"

#include "qmlobject.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMetaProperty>
#include <QProcess>
#include <QQmlEngine>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <iterator>
#include <memory>

namespace {

// The catalogue in the order of its properties: English source (as a QML literal would write it),
// the disambiguation the catalogue passes, the one the translation files carry, and the two
// translations.
struct CatalogueEntry
{
    // Name of the property on RString. The order of the rows counts too: catalogueProperties
    // compares the names as a sequence.
    const char* property;
    // The English text, which is also the lookup key in the translation files, so it must match
    // the QML source character for character. The u8 literals fit a const char pointer up to
    // C++17; from C++20 on they have type char8_t, and these tables would no longer compile unless
    // that type is switched off.
    const char* source;
    const char* disambiguation;
    // Compared with the comment element of the message. It is empty for a message that carries
    // none, since readTs leaves the comment empty in that case.
    const char* carriedDisambiguation;
    // Expected for ja_JP; the field after it is expected for zh_TW. In any other locale the source
    // text itself is expected.
    const char* japanese;
    const char* chinese;
};

// These 55 rows and the one FileDecryptor message that expectedMessages adds by hand make up the
// 56 in the count check. generateKeyPair and keyPairGeneration have the same English text, and in
// the translation files only the disambiguation tells them apart: empty for the first, "Generate
// key pair" for the second. Dropping it from the second row would make both rows ask for the same
// key with different translations.
const CatalogueEntry kCatalogue[] = {
    { "doubleHyphen", u8"--", "", "", u8"--", u8"--" },
    { "keyControls", u8"Key Manager", "", "", u8"鍵管理", u8"密鑰管理器" },
    { "decryption", u8"Decrypt", "", "", u8"復号", u8"解密" },
    { "settings", u8"Settings", "", "", u8"設定", u8"設定" },
    { "textSkip", u8"skip", "", "", u8"skip", u8"skip" },
    { "textOK", u8"OK", "", "", u8"OK", u8"OK" },
    { "textOpen", u8"Open", "", "", u8"開く", u8"開啟" },
    { "textSave", u8"Save", "", "", u8"保存", u8"儲存" },
    { "textCancel", u8"Cancel", "", "", u8"キャンセル", u8"取消" },
    { "textClose", u8"Close", "", "", u8"閉じる", u8"關閉" },
    { "textBack", u8"Back", "", "", u8"戻る", u8"返回" },
    { "decryptionFinished", u8"Decryption finished", "", "", u8"復号終了", u8"解碼結束" },
    { "decryptionFailed", u8"Failed to decrypt some files", "", "", u8"復号に失敗したファイルがあります", u8"部分檔案解密失敗" },
    { "decryptionProcessCompleted", u8"Decryption process completed.", "", "", u8"復号処理が完了しました", u8"解密過程完成。" },
    { "passwordInput", u8"Password Input", "", "", u8"パスワード入力", u8"密碼不正確" },
    { "selectSaveLocation", u8"Select Save Location", "", "", u8"保存先選択", u8"選擇儲存位置" },
    { "error", u8"Error", "", "", u8"エラー", u8"錯誤" },
    { "passwordIncorrect", u8"Password is incorrect.", "", "", u8"パスワードが違います", u8"密碼不正確" },
    { "enterPassword", u8"Please enter your password.", "", "", u8"パスワードを入力してください", u8"請輸入您的密碼" },
    { "selectFileToDecrypt", u8"Select File to Decrypt", "", "", u8"復号するファイルを選択してください", u8"選擇要解密的檔案" },
    { "selectTheKeyToUse", u8"Select decryption key", "", "", u8"使用する鍵を選択", u8"選擇解密密鑰" },
    { "selectedFileToDecrypt", u8"Select file(s) to decrypt", "", "", u8"復号するファイルを選択", u8"選擇要解密的檔案" },
    { "select", u8"Select", "", "", u8"選択", u8"選擇" },
    { "errorTooManyFiles", u8"The maximum number of files\nyou can select is %1.", "", "", u8"ファイル数は%1個までです", u8"最大可選擇的檔案數量為 %1" },
    { "createNewKeyPair", u8"Create New Key Pair", "", "", u8"新規鍵ペア生成してください", u8"創建新密鑰對" },
    { "selectFiles", u8"Please select a file", "", "", u8"ファイルを選択してください", u8"請選擇一個檔案" },
    { "fileSelected", u8"file(s) selected", "", "", u8"ファイル 選択中", u8"檔案 已選擇" },
    { "fileFormatError", u8"This file format is not supported.", "", "", u8"このファイル形式はサポートされていません", u8"不支援此文件格式" },
    { "keyFormatError", u8"This key format is not supported.", "", "", u8"この鍵はサポートされていません", u8"這把鑰匙不支援" },
    { "fileSaveError", u8"Failed to save.", "", "", u8"復号されたファイルを保存できません", u8"無法儲存解碼後的文件" },
    { "noKeysAvailable", u8"No keys available", "", "", u8"鍵ペアがありません", u8"無鑰匙對" },
    { "keyPairName", u8"Key pair name: ", "", "", u8"鍵ペアの名前：", u8"密鑰對名稱:" },
    { "keyPairSameName", u8"A key pair with the same name exists.", "", "", u8"同じ名前のキーペアが存在します", u8"存在相同名稱的密鑰對。" },
    { "enter1to40Characters", u8"Please enter 1-40 characters.", "", "", u8"1〜40文字で入力してください", u8"請輸入1-40個字元。" },
    { "password8to32Characters", u8"Password: ", "", "", u8"パスワード：", u8"密碼：" },
    { "alphanumeric8to32Characters", u8"Please enter 8-32 alphanumeric characters.", "", "", u8"8～32文字の英数字を入力してください", u8"請輸入8-32個字母或數字。" },
    { "passwordForConfirmation", u8"Confirm password: ", "", "", u8"パスワード（確認用）：", u8"密碼（確認用）：" },
    { "confirmationPasswordNotMatch", u8"Confirmation password does not match.", "", "", u8"確認用パスワードが一致しません", u8"確認密碼不匹配。" },
    { "uninstallNotes", u8"If this application is uninstalled, all keys will be deleted.\nIt is recommended to decrypt encrypted files beforehand.", "", "", u8"※本アプリをアンインストールした場合、すべてのキーが削除されます。\nあらかじめ暗号化されたファイルを復号しておくことを推奨します。", u8"如果卸載此應用程式，所有密鑰將被刪除。建議先解密加密的檔案。" },
    { "fileName", u8"Key name", "", "", u8"暗号化キー名", u8"檔案名稱" },
    { "savePublicKey", u8"Save encryption key", "", "", u8"暗号化キーの保存", u8"儲存公鑰" },
    { "folderSelection", u8"Select folder", "", "", u8"フォルダの選択", u8"選擇資料夾" },
    { "success", u8"Success", "", "", u8"成功", u8"成功" },
    { "publickKeyHasBeenGenerated", u8"Encryption key has been generated.", "", "", u8"暗号化キーが生成されました。", u8"公鑰已生成。" },
    { "couldNotGeneratePublicKey", u8"Could not generate encryption key.", "", "", u8"暗号化キーが生成できませんでした。", u8"無法生成公鑰" },
    { "textDelete", u8"Delete", "", "", u8"削除", u8"刪除" },
    { "deleteKey", u8"Delete Key", "", "", u8"鍵の削除", u8"刪除密鑰" },
    { "confirmationOfKeyDeletion", u8"Key will be deleted.\nOnce deleted, the key cannot be restored, and files encrypted with this key will no longer be decryptable. Proceed?", "", "", u8"鍵を削除します。削除すると鍵の復元はできません。また対応する鍵で暗号化したファイルを復号できなくなります。\n削除してもよろしいですか。", u8"密鑰將被刪除。\n刪除後，無法恢復密鑰，\n使用此密鑰加密的檔案將無法解密。繼續？" },
    { "generateKeyPair", u8"Generate key pair", "Generate new key pair", "", u8"新規鍵ペア生成", u8"生成新密鑰對" },
    { "keyPairGeneration", u8"Generate key pair", "Generate key pair", "Generate key pair", u8"鍵ペア生成", u8"生成密鑰對" },
    { "generation", u8"Generate", "", "", u8"生成", u8"生成" },
    { "successKeyPairGeneration", u8"Key pair generated. To use the encryption key in AIRDESK, tap \"Save encryption key\" and then import the saved file into AIRDESK.", "", "", u8"鍵ペアが生成されました。暗号化キーをAIRDESKで使用するには、「暗号化キーの保存」をタップし、保存されたファイルをAIRDESKにインポートしてください。", u8"金鑰對已生成。若要在AIRDESK中使用公鑰，請點擊“保存公鑰”，然後將保存的文件導入AIRDESK。" },
    { "appSettingsLanguage", u8"Language", "", "", u8"言語", u8"語言" },
    { "appSettingsLanguageDlgTitle", u8"Change Language", "", "", u8"言語の変更", u8"更改語言" },
    { "appSettingLanguageSystem", u8"Follow system language", "", "", u8"システムの言語に従う", u8"跟隨系統語言" },
};

// Entries added since: keyboard and screen-reader texts, then folders, drops, cancelling and the
// counts of a run; in the order of their properties, which come after the entries above and
// before the version line.
const CatalogueEntry kAdded[] = {
    { "onlyLettersAndDigits", u8"Only letters and digits can be entered.", "", "", u8"英字と数字のみ入力できます", u8"只能輸入英文字母和數字" },
    { "deleteKeyPairOf", u8"Delete key pair %1", "", "", u8"鍵ペア %1 を削除", u8"刪除密鑰對 %1" },
    { "saveEncryptionKeyOf", u8"Save encryption key of %1", "", "", u8"%1 の暗号化キーを保存", u8"儲存 %1 的公鑰" },
    { "sortByKeyName", u8"Sort by key name", "", "", u8"暗号化キー名で並べ替え", u8"依密鑰名稱排序" },
    { "sortedAscending", u8"Sorted in ascending order", "", "", u8"昇順に並べ替え済み", u8"已遞增排序" },
    { "sortedDescending", u8"Sorted in descending order", "", "", u8"降順に並べ替え済み", u8"已遞減排序" },
    { "storedOrder", u8"In the order of creation", "", "", u8"作成順", u8"依建立順序" },
    { "decryptionProgress", u8"Decryption progress", "", "", u8"復号の進行状況", u8"解密進度" },
    { "resultDecrypted", u8"%1: decrypted", "", "", u8"%1：復号済み", u8"%1：已解密" },
    { "resultNotDecrypted", u8"%1: not decrypted. %2", "", "", u8"%1：復号できませんでした。%2", u8"%1：未解密。%2" },
    { "previewOf", u8"Preview of %1", "", "", u8"%1 のプレビュー", u8"%1 的預覽" },
    { "enterShowsPreview", u8"Enter shows a larger preview.", "", "", u8"Enter キーで大きなプレビューを表示します", u8"按 Enter 顯示較大的預覽" },
    { "dropHint", u8"Drop files or folders here to decrypt them", "", "", u8"復号するファイルまたはフォルダをここにドロップ", u8"將要解密的檔案或資料夾拖放到此處" },
    { "noMediaFound", u8"No encrypted files were found.", "", "", u8"暗号化されたファイルが見つかりません", u8"找不到加密檔案。" },
    { "keyOpensAllFiles", u8"This key pair opens all chosen files.", "", "", u8"すべてのファイルをこの鍵ペアで復号できます", u8"此密鑰對可解密所有選擇的檔案。" },
    { "keyCannotOpenFiles", u8"This key pair cannot open %1 of the %2 files.", "", "", u8"%2個中%1個はこの鍵ペアで復号できません", u8"此密鑰對無法解密 %2 個檔案中的 %1 個。" },
    { "decryptionCancelled", u8"Decryption was cancelled.", "", "", u8"復号を中止しました", u8"解密已取消。" },
    { "decryptedFailed", u8"%1 decrypted, %2 failed", "", "", u8"復号 %1 件、失敗 %2 件", u8"已解密 %1 個，失敗 %2 個" },
    { "decryptedFailedNotStarted", u8"%1 decrypted, %2 failed, %3 not started", "", "", u8"復号 %1 件、失敗 %2 件、未処理 %3 件", u8"已解密 %1 個，失敗 %2 個，未開始 %3 個" },
    { "openSaveFolder", u8"Open save folder", "", "", u8"保存先を開く", u8"開啟儲存位置" },
    { "notStarted", u8"Not started: the decryption was cancelled.", "", "", u8"未処理：復号が中止されました", u8"未開始：解密已取消。" },
    { "alreadySaved", u8"Already saved: its decrypted file is in the save folder.", "", "",
      u8"保存済み：復号したファイルは保存先にあります", u8"已儲存：其解密檔案已在儲存資料夾中。" },
    { "resultAlreadySaved", u8"%1: already saved", "", "", u8"%1：保存済み", u8"%1：已儲存" },
    { "countsAndAlreadySaved", u8"%1, %2 already saved", "", "", u8"%1、保存済み %2 件", u8"%1，已儲存 %2 個" },
    { "checkSavedFiles", u8"Check saved files", "", "", u8"保存したファイルを確認", u8"檢查已儲存的檔案" },
    { "savedFilesGood", u8"All %1 saved files are as the run report says.", "", "", u8"保存した %1 件のファイルはすべて実行レポートのとおりです", u8"已儲存的 %1 個檔案皆與執行報告相符。" },
    { "savedFilesBad", u8"%1 of the %2 saved files are missing or changed:", "", "", u8"保存した %2 件のうち %1 件のファイルが見つからないか変更されています：", u8"已儲存的 %2 個檔案中有 %1 個遺失或已變更：" },
    { "runReportUnreadable", u8"The run report cannot be read.", "", "", u8"実行レポートを読み込めません", u8"無法讀取執行報告。" },
    { "runReportNotWritten", u8"The run report could not be written; the decrypted files are saved.", "", "", u8"実行レポートを書き込めませんでした。復号したファイルは保存されています", u8"無法寫入執行報告；已解密的檔案已儲存。" },
};

// The application object's own texts, shown before any QML exists.
struct NativeMessage
{
    // Must equal the text in the C++ source exactly, with its placeholders, because it is the key
    // of the message. The context is not part of the row; expectedMessages adds it for a whole
    // table at once.
    const char* source;
    const char* japanese;
    const char* chinese;
};

// Looked up in the context Application. The %1 has to survive in each translation, as it is where
// the file path goes.
const NativeMessage kApplicationMessages[] = {
    { u8"Vaultrix cannot start because its settings file cannot be written:\n%1",
      u8"設定ファイルに書き込めないため、Vaultrix を起動できません：\n%1", u8"無法寫入設定檔，Vaultrix 無法啟動：\n%1" },
    { u8"Vaultrix cannot start because its settings file cannot be read:\n%1",
      u8"設定ファイルを読み込めないため、Vaultrix を起動できません：\n%1", u8"無法讀取設定檔，Vaultrix 無法啟動：\n%1" },
};

// The key manager's file dialog titles and filters, worded in C++ when a dialog opens.
const NativeMessage kKeyManagerMessages[] = {
    { u8"Save File", u8"ファイルを保存", u8"儲存檔案" },
    { u8"Open File", u8"ファイルを開く", u8"開啟檔案" },
    { u8"PEM Files", u8"PEMファイル", u8"PEM 檔案" },
    { u8"Key pair back-ups", u8"鍵ペアのバックアップ", u8"密鑰對備份" },
    { u8"Key pair back-ups and private keys", u8"鍵ペアのバックアップと秘密鍵", u8"密鑰對備份與私鑰" },
    { u8"All files", u8"すべてのファイル", u8"所有檔案" },
};

// The decryptor's own texts besides "This file format is not supported.": the titles and filter
// of its file dialogs, then the engine's reasons as the reason tooltip words them.
const NativeMessage kFileDecryptorMessages[] = {
    { u8"Select Files", u8"ファイルの選択", u8"選擇檔案" },
    { u8"Encrypted file (*.JP_ *.DN_ *.MO_)", u8"暗号化ファイル (*.JP_ *.DN_ *.MO_)", u8"加密檔案 (*.JP_ *.DN_ *.MO_)" },
    { u8"Select Folder", u8"フォルダの選択", u8"選擇資料夾" },
    { u8"cannot be read", u8"読み込めません", u8"無法讀取" },
    { u8"too short for an encrypted media file (%1 bytes)", u8"暗号化メディアファイルとしては短すぎます（%1 バイト）", u8"檔案太短，不是加密媒體檔案（%1 位元組）" },
    { u8"unsupported suffix '%1'", u8"拡張子「%1」はサポートされていません", u8"不支援副檔名「%1」" },
    { u8"not encrypted for this key pair", u8"この鍵ペア用に暗号化されていません", u8"並非為此密鑰對加密" },
    { u8"not encrypted for key pair '%1'", u8"鍵ペア「%1」用に暗号化されていません", u8"並非為密鑰對「%1」加密" },
    { u8"not encrypted for any stored key pair", u8"保存されているどの鍵ペア用にも暗号化されていません", u8"並非為任何已儲存的密鑰對加密" },
    { u8"its key slot for this key pair cannot be unwrapped or the head cannot be decrypted", u8"この鍵ペア用の鍵スロットを開けないか、ファイルの先頭部分を復号できません", u8"無法開啟此密鑰對的金鑰槽，或無法解密檔案開頭部分" },
    { u8"its key slot for '%1' cannot be unwrapped or the head cannot be decrypted", u8"鍵ペア「%1」用の鍵スロットを開けないか、ファイルの先頭部分を復号できません", u8"無法開啟密鑰對「%1」的金鑰槽，或無法解密檔案開頭部分" },
    { u8"cannot write %1", u8"%1 に書き込めません", u8"無法寫入 %1" },
    { u8"cannot write %1: %2", u8"%1 に書き込めません：%2", u8"無法寫入 %1：%2" },
    { u8"cannot create folder %1", u8"フォルダ %1 を作成できません", u8"無法建立資料夾 %1" },
    { u8"not flushed to the storage device: %1", u8"記憶装置への書き込みを完了できません：%1", u8"無法完成寫入儲存裝置：%1" },
    { u8"%1 exists already but is not flushed to the storage device: %2", u8"%1 は既に存在しますが、記憶装置への書き込みを完了できません：%2", u8"%1 已存在，但無法完成寫入儲存裝置：%2" },
    { u8"conflict: %1 is also the output of %2", u8"競合：%1 は %2 の出力先でもあります", u8"衝突：%1 也是 %2 的輸出檔" },
    { u8"%1 exists already", u8"%1 は既に存在します", u8"%1 已存在" },
    { u8"not written: %1 exists already", u8"書き込みませんでした：%1 は既に存在します", u8"未寫入：%1 已存在" },
    { u8"not written: %1 exists already %2", u8"書き込みませんでした：%1 は既に存在します（%2）", u8"未寫入：%1 已存在（%2）" },
    { u8"as a symbolic link", u8"シンボリックリンクです", u8"為符號連結" },
    { u8"with another size", u8"サイズが異なります", u8"大小不同" },
    { u8"with another modification time", u8"更新日時が異なります", u8"修改時間不同" },
    { u8"and bears no mark of this file", u8"このファイルから書き出された印がありません", u8"沒有此檔案的標記" },
    { u8"and its mark cannot be read", u8"その印を読み取れません", u8"無法讀取其標記" },
    { u8"and was written from another file", u8"別のファイルから書き出されたものです", u8"是由另一個檔案寫出的" },
    { u8"out of memory", u8"メモリが不足しています", u8"記憶體不足" },
    { u8"unexpected failure", u8"予期しないエラーが発生しました", u8"發生未預期的錯誤" },
    { u8"not started", u8"開始されませんでした", u8"未開始" },
};


// Kept out of the tables because it has no translation: it must read the same in each language and
// must not be counted among the messages. Its place in the catalogue is between kAdded and
// kKeySafetyCatalogue.
const char kVersionTextProperty[] = "appSettingsAppVersionText";

// Added after the version text: the key manager's back-up and import actions, the notice of a
// damaged key store and of a change the store did not take.
const CatalogueEntry kKeySafetyCatalogue[] = {
    { "keyBackupMenu", u8"Back up or import", "", "", u8"バックアップ／インポート", u8"備份／匯入" },
    { "importKeyPair", u8"Import key pair...", "", "", u8"鍵ペアのインポート...", u8"匯入密鑰對..." },
    { "backUpKeyPair", u8"Back up key pair", "", "", u8"鍵ペアのバックアップ", u8"備份密鑰對" },
    { "importKeyPairTitle", u8"Import key pair", "", "", u8"鍵ペアのインポート", u8"匯入密鑰對" },
    { "textImport", u8"Import", "", "", u8"インポート", u8"匯入" },
    { "keyPairBackedUp", u8"Key pair backed up. Keep the file in a safe place; it opens only with the key pair's password.", "", "", u8"鍵ペアをバックアップしました。ファイルは安全な場所に保管してください。鍵ペアのパスワードがなければ開けません。", u8"已備份密鑰對。請將檔案存放在安全的地方；沒有密鑰對的密碼就無法開啟。" },
    { "couldNotBackUpKeyPair", u8"Could not back up the key pair.", "", "", u8"鍵ペアをバックアップできませんでした。", u8"無法備份密鑰對。" },
    { "keyPairImported", u8"Key pair imported. Its encryption key has been saved in the Documents folder.", "", "", u8"鍵ペアをインポートしました。暗号化キーはドキュメントフォルダに保存されました。", u8"已匯入密鑰對。其公鑰已儲存至文件資料夾。" },
    { "couldNotImportKeyPair", u8"Could not import the key pair.", "", "", u8"鍵ペアをインポートできませんでした。", u8"無法匯入密鑰對。" },
    { "importNotAKeyFile", u8"This file is neither a key pair back-up nor a private key.", "", "", u8"このファイルは鍵ペアのバックアップでも秘密鍵でもありません。", u8"此檔案既不是密鑰對備份，也不是私鑰。" },
    { "importNotRsa2048", u8"Only RSA-2048 keys can be imported.", "", "", u8"インポートできるのはRSA-2048の鍵だけです。", u8"只能匯入RSA-2048密鑰。" },
    { "importPublicKeyMismatch", u8"The encryption key in this back-up does not belong to its private key.", "", "", u8"このバックアップの暗号化キーは秘密鍵と一致しません。", u8"此備份中的公鑰與其私鑰不相符。" },
    { "importKeyAlreadyStored", u8"This key is already stored as \"%1\".", "", "", u8"この鍵は「%1」として保存されています。", u8"此密鑰已儲存為“%1”。" },
    { "importPublicKeyFileNotWritten", u8"Key pair imported, but its encryption key could not be saved in the Documents folder. Save it with \"Save encryption key\".", "", "", u8"鍵ペアをインポートしましたが、暗号化キーをドキュメントフォルダに保存できませんでした。「暗号化キーの保存」で保存してください。", u8"已匯入密鑰對，但無法將其公鑰儲存至文件資料夾。請使用“儲存公鑰”儲存。" },
    { "importUnencryptedKeyNote", u8"This key has no password. Choose one to store it with.", "", "", u8"この鍵にはパスワードがありません。保存用のパスワードを設定してください。", u8"此密鑰沒有密碼。請設定儲存用的密碼。" },
    { "keyStoreDamaged", u8"The key store is damaged. Every key pair that could be read is listed. A copy of the damaged file was kept as:\n%1", "", "", u8"鍵の保存ファイルが破損しています。読み取れた鍵ペアはすべて表示されています。破損したファイルのコピーを次の名前で保存しました：\n%1", u8"密鑰儲存檔已損壞。所有可讀取的密鑰對均已列出。損壞檔案的副本已保存為：\n%1" },
    { "keyStoreDamagedNoCopy", u8"The key store is damaged. Every key pair that could be read is listed, but no copy of the damaged file could be kept, so nothing will be written to it.", "", "", u8"鍵の保存ファイルが破損しています。読み取れた鍵ペアはすべて表示されていますが、破損したファイルのコピーを保存できなかったため、このファイルには何も書き込みません。", u8"密鑰儲存檔已損壞。所有可讀取的密鑰對均已列出，但無法保存損壞檔案的副本，因此不會再寫入此檔案。" },
    { "changePassword", u8"Change password…", "", "", u8"パスワードの変更…", u8"變更密碼…" },
    { "changePasswordTitle", u8"Change password", "", "", u8"パスワードの変更", u8"變更密碼" },
    { "textChange", u8"Change", "", "", u8"変更", u8"變更" },
    { "currentPassword", u8"Current password: ", "", "", u8"現在のパスワード：", u8"目前的密碼：" },
    { "newPassword", u8"New password: ", "", "", u8"新しいパスワード：", u8"新密碼：" },
    { "passwordChanged", u8"Password changed. The encryption key stays the same; back-ups made before still open only with the old password.", "", "", u8"パスワードを変更しました。暗号化キーは変わりません。以前のバックアップは古いパスワードでのみ開けます。", u8"已變更密碼。公鑰保持不變；先前的備份仍只能以舊密碼開啟。" },
    { "couldNotChangePassword", u8"Could not change the password. The old password still holds.", "", "", u8"パスワードを変更できませんでした。古いパスワードのままです。", u8"無法變更密碼。舊密碼仍然有效。" },
    { "keyPairBackedUpReadableByOthers", u8"Key pair backed up. This medium cannot restrict who reads the file (FAT or exFAT); the private key in it stays encrypted, so keep the password to yourself.", "", "", u8"鍵ペアをバックアップしました。この媒体（FATまたはexFAT）ではファイルを読める人を制限できません。中の秘密鍵は暗号化されたままなので、パスワードは他人に知らせないでください。", u8"已備份密鑰對。此媒體（FAT或exFAT）無法限制誰能讀取此檔案；其中的私鑰仍為加密狀態，請勿將密碼告訴他人。" },
    { "importNewPasswordNote", u8"This key's password does not follow the password rule. Choose a new one to store it with.", "", "", u8"この鍵のパスワードはパスワードの規則に合っていません。保存用の新しいパスワードを設定してください。", u8"此密鑰的密碼不符合密碼規則。請設定儲存用的新密碼。" },
    { "importProtectionRefused", u8"This key is protected in a way that cannot be opened here or would take too long to open. It was not imported.", "", "", u8"この鍵は、ここでは開けない方式、または開くのに時間がかかりすぎる方式で保護されているため、インポートしませんでした。", u8"此密鑰的保護方式無法在此開啟，或開啟所需時間過長，因此未匯入。" },
    { "keyStoreBusy", u8"Another Vaultrix is changing the key store, so nothing was changed. Try again in a moment.", "", "", u8"別のVaultrixが鍵の保存ファイルを変更中のため、何も変更されませんでした。しばらくしてからもう一度お試しください。", u8"另一個Vaultrix正在變更密鑰儲存檔，因此未做任何變更。請稍後再試。" },
    { "keyStoreNotWritten", u8"The key store could not be written, so nothing was changed. Check that the disk has free space.", "", "", u8"鍵の保存ファイルに書き込めなかったため、何も変更されませんでした。ディスクの空き容量を確認してください。", u8"無法寫入密鑰儲存檔，因此未做任何變更。請確認磁碟有足夠的可用空間。" },
    { "generatedPublicKeyFileNotWritten", u8"Key pair generated, but its encryption key could not be saved in the Documents folder. Save it with \"Save encryption key\".", "", "", u8"鍵ペアを生成しましたが、暗号化キーをドキュメントフォルダに保存できませんでした。「暗号化キーの保存」で保存してください。", u8"已產生密鑰對，但無法將其公鑰儲存至文件資料夾。請使用“儲存公鑰”儲存。" },
    { "passwordKeyDamagedInStore", u8"Key pair \"%1\" is damaged in the key store, so its password cannot be changed. Restore it from a back-up.", "", "", u8"鍵ペア「%1」は鍵の保存ファイル内で破損しているため、パスワードを変更できません。バックアップから復元してください。", u8"密鑰對“%1”在密鑰儲存檔中已損壞，因此無法變更其密碼。請從備份還原。" },
    { "keyPairDamagedInStore", u8"Key pair \"%1\" is damaged in the key store: its private key cannot be read, so no password opens it. Restore it from a back-up.", "", "", u8"鍵ペア「%1」は鍵の保存ファイル内で破損しています。秘密鍵を読み取れないため、どのパスワードでも開けません。バックアップから復元してください。", u8"密鑰對“%1”在密鑰儲存檔中已損壞：無法讀取其私鑰，因此任何密碼都無法開啟。請從備份還原。" },
    { "keyPairNameCharacters", u8"Only letters, digits and underscores can be entered.", "", "", u8"英字、数字、アンダースコア（_）のみ入力できます", u8"只能輸入英文字母、數字和底線（_）" },
};

// Added after those: the decrypt view while a cancelled run finishes, and a save folder that no
// file manager opened.
const CatalogueEntry kDecryptFeedbackCatalogue[] = {
    { "cancellingRun", u8"Cancelling: the files under way are finished first", "", "", u8"キャンセル中：処理中のファイルを先に完了させます", u8"正在取消：先完成處理中的檔案" },
    { "saveFolderNotOpened", u8"No file manager could open the save folder. It is here:", "", "", u8"ファイルマネージャーで保存先を開けませんでした。保存先はこちらです：", u8"沒有檔案管理器能開啟儲存資料夾。其位置如下：" },
    { "saveFolderPath", u8"Path of the save folder", "", "", u8"保存先のパス", u8"儲存資料夾的路徑" },
    { "copyPath", u8"Copy path", "", "", u8"パスをコピー", u8"複製路徑" },
};

// Added after those: the offer of a card mounted while the decrypt view is open.
const CatalogueEntry kCardCatalogue[] = {
    { "cardOffer", u8"Card %1: %2 encrypted files — Decrypt", "", "", u8"カード %1：暗号化ファイル %2 件 — 復号", u8"記憶卡 %1：%2 個加密檔案 — 解密" },
};


// Every catalogue entry: the original ones, those added before the version text, and those
// added after it.
QList<CatalogueEntry> allEntries()
{
    // The rows are copied, but their pointers refer to string literals, so the returned list stays
    // valid on its own. A further table has to be appended here, and also added to the count in
    // compiledFilesHoldTheCatalogue and to the name list in catalogueProperties.
    QList<CatalogueEntry> entries(std::begin(kCatalogue), std::end(kCatalogue));
    entries.append(QList<CatalogueEntry>(std::begin(kAdded), std::end(kAdded)));
    entries.append(QList<CatalogueEntry>(std::begin(kKeySafetyCatalogue), std::end(kKeySafetyCatalogue)));
    entries.append(QList<CatalogueEntry>(std::begin(kDecryptFeedbackCatalogue), std::end(kDecryptFeedbackCatalogue)));
    entries.append(QList<CatalogueEntry>(std::begin(kCardCatalogue), std::end(kCardCatalogue)));
    return entries;
}

// The entries before the version text, in the order the catalogue declares them.
QList<CatalogueEntry> entriesBeforeVersionText()
{
    // Ends where the version text begins; catalogueProperties adds that name and the later tables
    // itself to keep the declared order.
    QList<CatalogueEntry> entries(std::begin(kCatalogue), std::end(kCatalogue));
    entries.append(QList<CatalogueEntry>(std::begin(kAdded), std::end(kAdded)));
    return entries;
}

// One message of a translation file. Both the expected list and the one read back from the file
// use this form, so the two can be compared directly.
struct Message
{
    // The class or component a text belongs to. The same English text may occur in two contexts,
    // as "This file format is not supported." does here, and then counts as two messages.
    QString context;
    QString source;
    // The disambiguation, which together with context and source makes up the lookup key.
    QString comment;
    QString translation;

    // Compares the translation along with the key, so contains() fails for a wrong translation
    // just as it does for a missing message.
    bool operator==(const Message& other) const
    {
        return context == other.context && source == other.source && comment == other.comment
            && translation == other.translation;
    }
};

// Decodes explicitly as UTF-8, the encoding that u8 literals have whatever the compiler's own
// character set is.
QString text(const char* literal)
{
    return QString::fromUtf8(literal);
}

// Builds the full list of messages one translation file should hold. Any locale other than ja_JP
// gets the Chinese texts, so it may be called only with the two locales that have a file. The
// order of the list does not matter to the caller, which searches for each message.
QList<Message> expectedMessages(const QString& locale)
{
    QList<Message> messages;
    // The one message of this context that is not in kFileDecryptorMessages; it belongs to the 56
    // counted separately, so moving it into that table would upset the count.
    messages.append({ QStringLiteral("FileDecryptor"), QStringLiteral("This file format is not supported."), QString(),
        locale == QLatin1String("ja_JP") ? text(u8"このファイル形式はサポートされていません") : text(u8"不支援此文件格式") });
    // Each native table is tied to a context by the string in its loop. A row put in the wrong
    // table would be looked for under the wrong class and reported as missing.
    for (const NativeMessage& message : kApplicationMessages) {
        messages.append({ QStringLiteral("Application"), text(message.source), QString(),
            text(locale == QLatin1String("ja_JP") ? message.japanese : message.chinese) });
    }
    for (const NativeMessage& message : kKeyManagerMessages) {
        messages.append({ QStringLiteral("KeyManager"), text(message.source), QString(),
            text(locale == QLatin1String("ja_JP") ? message.japanese : message.chinese) });
    }
    for (const NativeMessage& message : kFileDecryptorMessages) {
        messages.append({ QStringLiteral("FileDecryptor"), text(message.source), QString(),
            text(locale == QLatin1String("ja_JP") ? message.japanese : message.chinese) });
    }
    // Takes the disambiguation that the files carry. Of the two "Generate key pair" rows, the
    // first is thus expected without a comment and the second with one.
    for (const CatalogueEntry& entry : allEntries()) {
        messages.append({ QStringLiteral("ZephyrinString"), text(entry.source), text(entry.carriedDisambiguation),
            text(locale == QLatin1String("ja_JP") ? entry.japanese : entry.chinese) });
    }
    return messages;
}

// Reads a translation source as lconvert writes it.
QList<Message> readTs(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    // An unreadable file gives an empty list, which the caller's size check then reports as a
    // failure.
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    // Goes through the elements in document order and keeps the current context and message
    // between them. After a syntax error atEnd() becomes true as well, so broken XML ends the loop
    // with the messages read so far and does not hang it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("context")) {
            context.clear();
        } else if (name == QLatin1String("name")) {
            // The name comes before the messages of its context, so it is known by the time the
            // first of them starts. readElementText also moves the reader on to the end tag.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts from empty fields, so a message without a comment element does not keep the
            // comment of the one before it.
            message = Message { context, {}, {}, {} };
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            message.translation = xml.readElementText();
            // The message is stored as soon as its translation is read, which relies on source and
            // comment coming earlier in the element. A comment that followed the translation would
            // be lost.
            messages.append(message);
        }
    }
    return messages;
}

// The literal as the QML engine reads it: \n is a line break, \" a double quote.
QString unescaped(const char* literal)
{
    // Replaces the two characters backslash and n by a line break, and backslash and quote by a
    // plain quote. A real line break, such as the C++ literals in the tables already produce,
    // passes through unchanged, so both ways of writing an entry give the same text.
    return text(literal).replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("\\\""), QLatin1String("\""));
}

} // namespace

// The string catalogue, the translation files carried in the resources and their lookup rule.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void compiledFilesHoldTheCatalogue_data();
    void compiledFilesHoldTheCatalogue();
    void catalogueProperties();
    void everyEntryInEveryLanguage_data();
    void everyEntryInEveryLanguage();
    void switchingBackToEnglishWithoutRestart();

private:
    // The reader belongs to the caller and is tied to m_engine, which must outlive it; a local in
    // a test meets this.
    std::unique_ptr<QObject> createCatalogueReader();
    QString catalogueText(QObject* reader, const char* property);

    // Shared by all tests and therefore also the language its bindings were last evaluated in. A
    // test that changes the language has to restore it.
    QQmlEngine m_engine;
};

void TestTranslations::initTestCase()
{
    // Registration and import path must both be in place before the first createCatalogueReader,
    // whose QML imports are resolved at once.
    registerQmlTypes();
    m_engine.addImportPath(QStringLiteral("qrc:/qml"));
}

void TestTranslations::compiledFilesHoldTheCatalogue_data()
{
    // One row per translation file. A further language needs a row here, a column in the tables
    // and a branch in expectedMessages.
    QTest::addColumn<QString>("locale");
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP");
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW");
}

void TestTranslations::compiledFilesHoldTheCatalogue()
{
    QFETCH(QString, locale);

    const QString resource = QStringLiteral(":/i18n/airdesk-decrypt_source_%1.qm").arg(locale);
    // Checked on its own so that a file left out of the resources is reported by its path and not
    // as a failed copy.
    QVERIFY2(QFile::exists(resource), qPrintable(resource));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString qm = dir.filePath(QStringLiteral("catalogue.qm"));
    const QString ts = dir.filePath(QStringLiteral("catalogue.ts"));
    // lconvert is a separate process and cannot read resources compiled into this program, so it
    // is given a copy on disk.
    QVERIFY(QFile::copy(resource, qm));

    const QString lconvert = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lconvert");
    QProcess process;
    // lconvert picks its formats from the file suffixes, so the names catalogue.qm and
    // catalogue.ts are what makes it convert from compiled to XML form.
    process.start(lconvert, { QStringLiteral("-i"), qm, QStringLiteral("-o"), ts });
    // Waits up to 30 seconds and fails also when the tool could not be started, for example
    // because it is not installed with this Qt. The exit code is checked after that, as a
    // conversion that fails still finishes.
    QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 0);

    const QList<Message> actual = readTs(ts);
    // The size check that follows adds up the tables one by one, 55 + 1 = 56 being the first
    // group. It thus catches a table that expectedMessages leaves out, which a comparison of the
    // two lists alone might not make plain.
    const QList<Message> expected = expectedMessages(locale);
    // The 56 messages the program started with, and those added since.
    QCOMPARE(actual.size(), 56 + int(std::size(kAdded)) + int(std::size(kApplicationMessages))
                                + int(std::size(kKeySafetyCatalogue)) + int(std::size(kKeyManagerMessages))
                                + int(std::size(kFileDecryptorMessages))
                                + int(std::size(kDecryptFeedbackCatalogue)) + int(std::size(kCardCatalogue)));
    // Looks each message up by all four fields and names context, source and comment on failure.
    // As a wrong translation fails here too, the reported message may well exist in the file with
    // another text.
    for (const Message& message : expected)
        QVERIFY2(actual.contains(message), qPrintable(message.context + QLatin1Char('/') + message.source + QLatin1Char('/') + message.comment));
    // With each expected message found, an equal count leaves no room for an extra one in the
    // file, provided the tables name none twice.
    QCOMPARE(actual.size(), expected.size());
}

void TestTranslations::catalogueProperties()
{
    std::unique_ptr<QObject> reader = createCatalogueReader();
    QVERIFY(reader);
    // The reader's first property holds the singleton itself, which gives access to its
    // meta-object; the string properties beside it hold only copies of its texts.
    const QObject* catalogue = reader->property("catalogue").value<QObject*>();
    QVERIFY(catalogue);

    // Own properties only, in declaration order, all read-only strings.
    const QMetaObject* meta = catalogue->metaObject();
    QStringList names;
    // Starting at the offset leaves out what the base type declares, such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // An entry of another type or a writable one fails at once; the property name is given in
        // the second case, to find the entry among so many.
        QCOMPARE(property.metaType(), QMetaType::fromType<QString>());
        QVERIFY2(!property.isWritable(), property.name());
        names.append(QString::fromLatin1(property.name()));
    }
    // The expected sequence is put together in the order of declaration: the two earlier tables,
    // the version text, then the three later tables. An entry added in the middle of the catalogue
    // must go to the same place in its table.
    QStringList expected;
    for (const CatalogueEntry& entry : entriesBeforeVersionText())
        expected.append(QString::fromLatin1(entry.property));
    expected.append(QString::fromLatin1(kVersionTextProperty));
    for (const CatalogueEntry& entry : kKeySafetyCatalogue)
        expected.append(QString::fromLatin1(entry.property));
    for (const CatalogueEntry& entry : kDecryptFeedbackCatalogue)
        expected.append(QString::fromLatin1(entry.property));
    for (const CatalogueEntry& entry : kCardCatalogue)
        expected.append(QString::fromLatin1(entry.property));
    // Comparing whole lists covers missing, extra and misplaced names in one step, and the failure
    // message gives the first index that differs.
    QCOMPARE(names, expected);
}

void TestTranslations::everyEntryInEveryLanguage_data()
{
    QTest::addColumn<QString>("locale");
    // An empty locale stands for no translator at all, so the texts come straight from the QML
    // source.
    QTest::newRow("English, no translator") << QString();
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP");
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW");
    // Covers a user whose language has no file: loading has to fail, and the English texts have to
    // appear as if no translator had been tried.
    QTest::newRow("a locale without a file") << QStringLiteral("fr_FR");
}

void TestTranslations::everyEntryInEveryLanguage()
{
    QFETCH(QString, locale);

    QTranslator translator;
    const bool translated = locale == QLatin1String("ja_JP") || locale == QLatin1String("zh_TW");
    if (!locale.isEmpty()) {
        // The file name already ends in the underscore, so the prefix stays empty and the locale
        // name follows directly, with ja_JP leading to a name ending in source_ja_JP.qm. This is a
        // search by locale, unlike the fixed path used in switchingBackToEnglishWithoutRestart.
        const bool loaded = translator.load(QLocale(locale), QStringLiteral("airdesk-decrypt_source_"), QString(), QStringLiteral(":/i18n"), QStringLiteral(".qm"));
        // Checks both directions: the two translated locales must load, and fr_FR must not pick up
        // some other file as a substitute.
        QCOMPARE(loaded, translated);
        if (loaded)
            QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    // The engine, and with it the singleton, may have been in use in an earlier row or test, so
    // its bindings have to be evaluated again under the translator just installed.
    m_engine.retranslate();

    std::unique_ptr<QObject> reader = createCatalogueReader();
    QVERIFY(reader);
    // Goes through all tables and not just the translated texts that differ from English, so
    // entries like "OK" are checked for having stayed the same.
    for (const CatalogueEntry& entry : allEntries()) {
        QString expected = unescaped(entry.source);
        if (locale == QLatin1String("ja_JP"))
            expected = unescaped(entry.japanese);
        else if (locale == QLatin1String("zh_TW"))
            expected = unescaped(entry.chinese);
        // Stops at the first entry that differs. Both sides are plain text by now, with real line
        // breaks and quotes.
        QCOMPARE(catalogueText(reader.get(), entry.property), expected);
    }
    // Untranslated everywhere, with both placeholders for the settings view.
    QCOMPARE(catalogueText(reader.get(), kVersionTextProperty), QStringLiteral("Version %1 (%2)"));
    // The caller fills in the limit with arg(), so a translation that lost its placeholder would
    // show no number.
    QVERIFY(catalogueText(reader.get(), "errorTooManyFiles").contains(QLatin1String("%1")));

    // Must happen before the local translator goes out of scope. For the rows that installed none,
    // the call simply finds nothing to remove.
    QCoreApplication::removeTranslator(&translator);
    // Puts the shared engine back to English for the next row or test.
    m_engine.retranslate();
}

void TestTranslations::switchingBackToEnglishWithoutRestart()
{
    // Created once, before any translator, and used to the end: the point is that existing
    // bindings change, which a new reader per language would not show.
    std::unique_ptr<QObject> reader = createCatalogueReader();
    QVERIFY(reader);
    auto translator = std::make_unique<QTranslator>();
    QVERIFY(translator->load(QStringLiteral(":/i18n/airdesk-decrypt_source_ja_JP.qm")));
    QCoreApplication::installTranslator(translator.get());
    // Evaluates the translated bindings again; the change passes from the singleton through the
    // reader's own bindings to the values read below.
    m_engine.retranslate();
    QCOMPARE(catalogueText(reader.get(), "keyControls"), text(u8"鍵管理"));
    // The next two entries have the same English source, so different Japanese texts prove that
    // the disambiguation takes part in the lookup.
    QCOMPARE(catalogueText(reader.get(), "generateKeyPair"), text(u8"新規鍵ペア生成"));
    QCOMPARE(catalogueText(reader.get(), "keyPairGeneration"), text(u8"鍵ペア生成"));

    // The translator is taken out before the second retranslate; in the reverse order the bindings
    // would be evaluated with Japanese still installed.
    QCoreApplication::removeTranslator(translator.get());
    m_engine.retranslate();
    QCOMPARE(catalogueText(reader.get(), "keyControls"), QStringLiteral("Key Manager"));
    // Back in English the two entries read alike again, since a disambiguation is never part of
    // the displayed text.
    QCOMPARE(catalogueText(reader.get(), "generateKeyPair"), QStringLiteral("Generate key pair"));
    QCOMPARE(catalogueText(reader.get(), "keyPairGeneration"), QStringLiteral("Generate key pair"));
}

// A binding per entry, so a retranslation reaches the reader the way it reaches a view.
std::unique_ptr<QObject> TestTranslations::createCatalogueReader()
{
    // The QML is generated from the tables, so a new row is covered without further work. The row
    // settings, for example, gives the line "property string settings: RString.settings". The
    // reader's property names equal those of the catalogue, which lets catalogueText use one name
    // for both.
    QByteArray source = "import QtQuick\nimport QmlResources\nQtObject {\n    property QtObject catalogue: RString\n";
    for (const CatalogueEntry& entry : allEntries())
        source += QByteArray("    property string ") + entry.property + ": RString." + entry.property + "\n";
    // Added separately, as this property is in none of the tables.
    source += QByteArray("    property string ") + kVersionTextProperty + ": RString." + kVersionTextProperty + "\n";
    source += "}\n";
    // The address is only a name for the generated text, used in error messages and as the base
    // for relative paths; no such file is needed.
    return createQmlObject(&m_engine, source, QUrl(QStringLiteral("qrc:/catalogueReader.qml")));
}

// A name the reader does not have gives an invalid QVariant and so an empty string, which then
// fails the comparison with the expected text.
QString TestTranslations::catalogueText(QObject* reader, const char* property)
{
    return reader->property(property).toString();
}

// The macro creates the application object before the test object, which matters here because
// m_engine is a member and is constructed together with the test.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
