<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name>Application</name>
    <message>
        <source>Vaultrix cannot start because its settings file cannot be written:
%1</source>
        <translation>無法寫入設定檔，Vaultrix 無法啟動：
%1</translation>
    </message>
    <message>
        <source>Vaultrix cannot start because its settings file cannot be read:
%1</source>
        <translation>無法讀取設定檔，Vaultrix 無法啟動：
%1</translation>
    </message>
</context>
<context>
    <name>FileDecryptor</name>
    <message>
        <source>This file format is not supported.</source>
        <translation>不支援此文件格式</translation>
    </message>
    <!-- The file dialogs of the decrypt view. -->
    <message>
        <source>Select Files</source>
        <translation>選擇檔案</translation>
    </message>
    <message>
        <source>Encrypted file (*.JP_ *.DN_ *.MO_)</source>
        <translation>加密檔案 (*.JP_ *.DN_ *.MO_)</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>選擇資料夾</translation>
    </message>
    <!-- The engine's reasons, worded for the reason tooltip (src/reasonwording.cpp). -->
    <message>
        <source>cannot be read</source>
        <translation>無法讀取</translation>
    </message>
    <message>
        <source>too short for an encrypted media file (%1 bytes)</source>
        <translation>檔案太短，不是加密媒體檔案（%1 位元組）</translation>
    </message>
    <message>
        <source>unsupported suffix '%1'</source>
        <translation>不支援副檔名「%1」</translation>
    </message>
    <message>
        <source>not encrypted for this key pair</source>
        <translation>並非為此密鑰對加密</translation>
    </message>
    <message>
        <source>not encrypted for key pair '%1'</source>
        <translation>並非為密鑰對「%1」加密</translation>
    </message>
    <message>
        <source>not encrypted for any stored key pair</source>
        <translation>並非為任何已儲存的密鑰對加密</translation>
    </message>
    <message>
        <source>its key slot for this key pair cannot be unwrapped or the head cannot be decrypted</source>
        <translation>無法開啟此密鑰對的金鑰槽，或無法解密檔案開頭部分</translation>
    </message>
    <message>
        <source>its key slot for '%1' cannot be unwrapped or the head cannot be decrypted</source>
        <translation>無法開啟密鑰對「%1」的金鑰槽，或無法解密檔案開頭部分</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>無法寫入 %1</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>無法寫入 %1：%2</translation>
    </message>
    <message>
        <source>cannot create folder %1</source>
        <translation>無法建立資料夾 %1</translation>
    </message>
    <message>
        <source>not flushed to the storage device: %1</source>
        <translation>無法完成寫入儲存裝置：%1</translation>
    </message>
    <message>
        <source>%1 exists already but is not flushed to the storage device: %2</source>
        <translation>%1 已存在，但無法完成寫入儲存裝置：%2</translation>
    </message>
    <message>
        <source>conflict: %1 is also the output of %2</source>
        <translation>衝突：%1 也是 %2 的輸出檔</translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation>%1 已存在</translation>
    </message>
    <message>
        <source>not written: %1 exists already</source>
        <translation>未寫入：%1 已存在</translation>
    </message>
    <message>
        <source>not written: %1 exists already %2</source>
        <translation>未寫入：%1 已存在（%2）</translation>
    </message>
    <message>
        <source>as a symbolic link</source>
        <translation>為符號連結</translation>
    </message>
    <message>
        <source>with another size</source>
        <translation>大小不同</translation>
    </message>
    <message>
        <source>with another modification time</source>
        <translation>修改時間不同</translation>
    </message>
    <message>
        <source>and bears no mark of this file</source>
        <translation>沒有此檔案的標記</translation>
    </message>
    <message>
        <source>and its mark cannot be read</source>
        <translation>無法讀取其標記</translation>
    </message>
    <message>
        <source>and was written from another file</source>
        <translation>是由另一個檔案寫出的</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>記憶體不足</translation>
    </message>
    <message>
        <source>unexpected failure</source>
        <translation>發生未預期的錯誤</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>未開始</translation>
    </message>
</context>
<context>
    <name>KeyManager</name>
    <message>
        <source>Save File</source>
        <translation>儲存檔案</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>開啟檔案</translation>
    </message>
    <message>
        <source>PEM Files</source>
        <translation>PEM 檔案</translation>
    </message>
    <message>
        <source>Key pair back-ups</source>
        <translation>密鑰對備份</translation>
    </message>
    <message>
        <source>Key pair back-ups and private keys</source>
        <translation>密鑰對備份與私鑰</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>所有檔案</translation>
    </message>
</context>
<context>
    <name>ZephyrinString</name>
    <message>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <source>Key Manager</source>
        <translation>密鑰管理器</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>解密</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>skip</source>
        <translation>skip</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開啟</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>儲存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Decryption finished</source>
        <translation>解碼結束</translation>
    </message>
    <message>
        <source>Failed to decrypt some files</source>
        <translation>部分檔案解密失敗</translation>
    </message>
    <message>
        <source>Decryption process completed.</source>
        <translation>解密過程完成。</translation>
    </message>
    <message>
        <source>Password Input</source>
        <translation>密碼不正確</translation>
    </message>
    <message>
        <source>Select Save Location</source>
        <translation>選擇儲存位置</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>Password is incorrect.</source>
        <translation>密碼不正確</translation>
    </message>
    <message>
        <source>Please enter your password.</source>
        <translation>請輸入您的密碼</translation>
    </message>
    <message>
        <source>Select File to Decrypt</source>
        <translation>選擇要解密的檔案</translation>
    </message>
    <message>
        <source>Select decryption key</source>
        <translation>選擇解密密鑰</translation>
    </message>
    <message>
        <source>Select file(s) to decrypt</source>
        <translation>選擇要解密的檔案</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選擇</translation>
    </message>
    <message>
        <source>The maximum number of files
you can select is %1.</source>
        <translation>最大可選擇的檔案數量為 %1</translation>
    </message>
    <message>
        <source>Create New Key Pair</source>
        <translation>創建新密鑰對</translation>
    </message>
    <message>
        <source>Please select a file</source>
        <translation>請選擇一個檔案</translation>
    </message>
    <message>
        <source>file(s) selected</source>
        <translation>檔案 已選擇</translation>
    </message>
    <message>
        <source>This file format is not supported.</source>
        <translation>不支援此文件格式</translation>
    </message>
    <message>
        <source>This key format is not supported.</source>
        <translation>這把鑰匙不支援</translation>
    </message>
    <message>
        <source>Failed to save.</source>
        <translation>無法儲存解碼後的文件</translation>
    </message>
    <message>
        <source>No keys available</source>
        <translation>無鑰匙對</translation>
    </message>
    <message>
        <source>Key pair name: </source>
        <translation>密鑰對名稱:</translation>
    </message>
    <message>
        <source>A key pair with the same name exists.</source>
        <translation>存在相同名稱的密鑰對。</translation>
    </message>
    <message>
        <source>Please enter 1-40 characters.</source>
        <translation>請輸入1-40個字元。</translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>密碼：</translation>
    </message>
    <message>
        <source>Please enter 8-32 alphanumeric characters.</source>
        <translation>請輸入8-32個字母或數字。</translation>
    </message>
    <message>
        <source>Confirm password: </source>
        <translation>密碼（確認用）：</translation>
    </message>
    <message>
        <source>Confirmation password does not match.</source>
        <translation>確認密碼不匹配。</translation>
    </message>
    <message>
        <source>If this application is uninstalled, all keys will be deleted.
It is recommended to decrypt encrypted files beforehand.</source>
        <translation>如果卸載此應用程式，所有密鑰將被刪除。建議先解密加密的檔案。</translation>
    </message>
    <message>
        <source>Key name</source>
        <translation>檔案名稱</translation>
    </message>
    <message>
        <source>Save encryption key</source>
        <translation>儲存公鑰</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>選擇資料夾</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Encryption key has been generated.</source>
        <translation>公鑰已生成。</translation>
    </message>
    <message>
        <source>Could not generate encryption key.</source>
        <translation>無法生成公鑰</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Delete Key</source>
        <translation>刪除密鑰</translation>
    </message>
    <message>
        <source>Key will be deleted.
Once deleted, the key cannot be restored, and files encrypted with this key will no longer be decryptable. Proceed?</source>
        <translation>密鑰將被刪除。
刪除後，無法恢復密鑰，
使用此密鑰加密的檔案將無法解密。繼續？</translation>
    </message>
    <message>
        <source>Generate key pair</source>
        <translation>生成新密鑰對</translation>
    </message>
    <message>
        <source>Generate key pair</source>
        <comment>Generate key pair</comment>
        <translation>生成密鑰對</translation>
    </message>
    <message>
        <source>Generate</source>
        <translation>生成</translation>
    </message>
    <message>
        <source>Key pair generated. To use the encryption key in AIRDESK, tap "Save encryption key" and then import the saved file into AIRDESK.</source>
        <translation>金鑰對已生成。若要在AIRDESK中使用公鑰，請點擊“保存公鑰”，然後將保存的文件導入AIRDESK。</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>語言</translation>
    </message>
    <message>
        <source>Change Language</source>
        <translation>更改語言</translation>
    </message>
    <message>
        <source>Follow system language</source>
        <translation>跟隨系統語言</translation>
    </message>
    <message>
        <source>Only letters and digits can be entered.</source>
        <translation>只能輸入英文字母和數字</translation>
    </message>
    <message>
        <source>Delete key pair %1</source>
        <translation>刪除密鑰對 %1</translation>
    </message>
    <message>
        <source>Save encryption key of %1</source>
        <translation>儲存 %1 的公鑰</translation>
    </message>
    <message>
        <source>Sort by key name</source>
        <translation>依密鑰名稱排序</translation>
    </message>
    <message>
        <source>Sorted in ascending order</source>
        <translation>已遞增排序</translation>
    </message>
    <message>
        <source>Sorted in descending order</source>
        <translation>已遞減排序</translation>
    </message>
    <message>
        <source>In the order of creation</source>
        <translation>依建立順序</translation>
    </message>
    <message>
        <source>Decryption progress</source>
        <translation>解密進度</translation>
    </message>
    <message>
        <source>%1: decrypted</source>
        <translation>%1：已解密</translation>
    </message>
    <message>
        <source>%1: not decrypted. %2</source>
        <translation>%1：未解密。%2</translation>
    </message>
    <message>
        <source>Back up or import</source>
        <translation>備份／匯入</translation>
    </message>
    <message>
        <source>Import key pair...</source>
        <translation>匯入密鑰對...</translation>
    </message>
    <message>
        <source>Back up key pair</source>
        <translation>備份密鑰對</translation>
    </message>
    <message>
        <source>Import key pair</source>
        <translation>匯入密鑰對</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>匯入</translation>
    </message>
    <message>
        <source>Key pair backed up. Keep the file in a safe place; it opens only with the key pair's password.</source>
        <translation>已備份密鑰對。請將檔案存放在安全的地方；沒有密鑰對的密碼就無法開啟。</translation>
    </message>
    <message>
        <source>Could not back up the key pair.</source>
        <translation>無法備份密鑰對。</translation>
    </message>
    <message>
        <source>Key pair imported. Its encryption key has been saved in the Documents folder.</source>
        <translation>已匯入密鑰對。其公鑰已儲存至文件資料夾。</translation>
    </message>
    <message>
        <source>Could not import the key pair.</source>
        <translation>無法匯入密鑰對。</translation>
    </message>
    <message>
        <source>This file is neither a key pair back-up nor a private key.</source>
        <translation>此檔案既不是密鑰對備份，也不是私鑰。</translation>
    </message>
    <message>
        <source>Only RSA-2048 keys can be imported.</source>
        <translation>只能匯入RSA-2048密鑰。</translation>
    </message>
    <message>
        <source>The encryption key in this back-up does not belong to its private key.</source>
        <translation>此備份中的公鑰與其私鑰不相符。</translation>
    </message>
    <message>
        <source>This key is already stored as "%1".</source>
        <translation>此密鑰已儲存為“%1”。</translation>
    </message>
    <message>
        <source>Key pair imported, but its encryption key could not be saved in the Documents folder. Save it with "Save encryption key".</source>
        <translation>已匯入密鑰對，但無法將其公鑰儲存至文件資料夾。請使用“儲存公鑰”儲存。</translation>
    </message>
    <message>
        <source>This key has no password. Choose one to store it with.</source>
        <translation>此密鑰沒有密碼。請設定儲存用的密碼。</translation>
    </message>
    <message>
        <source>The key store is damaged. Every key pair that could be read is listed. A copy of the damaged file was kept as:
%1</source>
        <translation>密鑰儲存檔已損壞。所有可讀取的密鑰對均已列出。損壞檔案的副本已保存為：
%1</translation>
    </message>
    <message>
        <source>The key store is damaged. Every key pair that could be read is listed, but no copy of the damaged file could be kept, so nothing will be written to it.</source>
        <translation>密鑰儲存檔已損壞。所有可讀取的密鑰對均已列出，但無法保存損壞檔案的副本，因此不會再寫入此檔案。</translation>
    </message>
    <message>
        <source>Change password…</source>
        <translation>變更密碼…</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>變更密碼</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>變更</translation>
    </message>
    <message>
        <source>Current password: </source>
        <translation>目前的密碼：</translation>
    </message>
    <message>
        <source>New password: </source>
        <translation>新密碼：</translation>
    </message>
    <message>
        <source>Password changed. The encryption key stays the same; back-ups made before still open only with the old password.</source>
        <translation>已變更密碼。公鑰保持不變；先前的備份仍只能以舊密碼開啟。</translation>
    </message>
    <message>
        <source>Could not change the password. The old password still holds.</source>
        <translation>無法變更密碼。舊密碼仍然有效。</translation>
    </message>
    <message>
        <source>Key pair backed up. This medium cannot restrict who reads the file (FAT or exFAT); the private key in it stays encrypted, so keep the password to yourself.</source>
        <translation>已備份密鑰對。此媒體（FAT或exFAT）無法限制誰能讀取此檔案；其中的私鑰仍為加密狀態，請勿將密碼告訴他人。</translation>
    </message>
    <message>
        <source>This key's password does not follow the password rule. Choose a new one to store it with.</source>
        <translation>此密鑰的密碼不符合密碼規則。請設定儲存用的新密碼。</translation>
    </message>
    <message>
        <source>This key is protected in a way that cannot be opened here or would take too long to open. It was not imported.</source>
        <translation>此密鑰的保護方式無法在此開啟，或開啟所需時間過長，因此未匯入。</translation>
    </message>
    <message>
        <source>Another Vaultrix is changing the key store, so nothing was changed. Try again in a moment.</source>
        <translation>另一個Vaultrix正在變更密鑰儲存檔，因此未做任何變更。請稍後再試。</translation>
    </message>
    <message>
        <source>The key store could not be written, so nothing was changed. Check that the disk has free space.</source>
        <translation>無法寫入密鑰儲存檔，因此未做任何變更。請確認磁碟有足夠的可用空間。</translation>
    </message>
    <message>
        <source>Key pair generated, but its encryption key could not be saved in the Documents folder. Save it with "Save encryption key".</source>
        <translation>已產生密鑰對，但無法將其公鑰儲存至文件資料夾。請使用“儲存公鑰”儲存。</translation>
    </message>
    <message>
        <source>Key pair "%1" is damaged in the key store, so its password cannot be changed. Restore it from a back-up.</source>
        <translation>密鑰對“%1”在密鑰儲存檔中已損壞，因此無法變更其密碼。請從備份還原。</translation>
    </message>
    <message>
        <source>Key pair "%1" is damaged in the key store: its private key cannot be read, so no password opens it. Restore it from a back-up.</source>
        <translation>密鑰對“%1”在密鑰儲存檔中已損壞：無法讀取其私鑰，因此任何密碼都無法開啟。請從備份還原。</translation>
    </message>
    <message>
        <source>Drop files or folders here to decrypt them</source>
        <translation>將要解密的檔案或資料夾拖放到此處</translation>
    </message>
    <message>
        <source>No encrypted files were found.</source>
        <translation>找不到加密檔案。</translation>
    </message>
    <message>
        <source>This key pair opens all chosen files.</source>
        <translation>此密鑰對可解密所有選擇的檔案。</translation>
    </message>
    <message>
        <source>This key pair cannot open %1 of the %2 files.</source>
        <translation>此密鑰對無法解密 %2 個檔案中的 %1 個。</translation>
    </message>
    <message>
        <source>Decryption was cancelled.</source>
        <translation>解密已取消。</translation>
    </message>
    <message>
        <source>%1 decrypted, %2 failed</source>
        <translation>已解密 %1 個，失敗 %2 個</translation>
    </message>
    <message>
        <source>%1 decrypted, %2 failed, %3 not started</source>
        <translation>已解密 %1 個，失敗 %2 個，未開始 %3 個</translation>
    </message>
    <message>
        <source>Open save folder</source>
        <translation>開啟儲存位置</translation>
    </message>
    <message>
        <source>Not started: the decryption was cancelled.</source>
        <translation>未開始：解密已取消。</translation>
    </message>
    <message>
        <source>Already saved: its decrypted file is in the save folder.</source>
        <translation>已儲存：其解密檔案已在儲存資料夾中。</translation>
    </message>
    <message>
        <source>%1: already saved</source>
        <translation>%1：已儲存</translation>
    </message>
    <message>
        <source>%1, %2 already saved</source>
        <translation>%1，已儲存 %2 個</translation>
    </message>
    <message>
        <source>Check saved files</source>
        <translation>檢查已儲存的檔案</translation>
    </message>
    <message>
        <source>All %1 saved files are as the run report says.</source>
        <translation>已儲存的 %1 個檔案皆與執行報告相符。</translation>
    </message>
    <message>
        <source>%1 of the %2 saved files are missing or changed:</source>
        <translation>已儲存的 %2 個檔案中有 %1 個遺失或已變更：</translation>
    </message>
    <message>
        <source>The run report cannot be read.</source>
        <translation>無法讀取執行報告。</translation>
    </message>
    <message>
        <source>The run report could not be written; the decrypted files are saved.</source>
        <translation>無法寫入執行報告；已解密的檔案已儲存。</translation>
    </message>
    <message>
        <source>Only letters, digits and underscores can be entered.</source>
        <translation>只能輸入英文字母、數字和底線（_）</translation>
    </message>
    <message>
        <source>Cancelling: the files under way are finished first</source>
        <translation>正在取消：先完成處理中的檔案</translation>
    </message>
    <message>
        <source>No file manager could open the save folder. It is here:</source>
        <translation>沒有檔案管理器能開啟儲存資料夾。其位置如下：</translation>
    </message>
    <message>
        <source>Path of the save folder</source>
        <translation>儲存資料夾的路徑</translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation>複製路徑</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>%1 的預覽</translation>
    </message>
    <message>
        <source>Enter shows a larger preview.</source>
        <translation>按 Enter 顯示較大的預覽</translation>
    </message>
    <message>
        <source>Card %1: %2 encrypted files — Decrypt</source>
        <translation>記憶卡 %1：%2 個加密檔案 — 解密</translation>
    </message>
</context>
</TS>
