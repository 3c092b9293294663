<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>Application</name>
    <message>
        <source>Vaultrix cannot start because its settings file cannot be written:
%1</source>
        <translation>設定ファイルに書き込めないため、Vaultrix を起動できません：
%1</translation>
    </message>
    <message>
        <source>Vaultrix cannot start because its settings file cannot be read:
%1</source>
        <translation>設定ファイルを読み込めないため、Vaultrix を起動できません：
%1</translation>
    </message>
</context>
<context>
    <name>FileDecryptor</name>
    <message>
        <source>This file format is not supported.</source>
        <translation>このファイル形式はサポートされていません</translation>
    </message>
    <!-- The file dialogs of the decrypt view. -->
    <message>
        <source>Select Files</source>
        <translation>ファイルの選択</translation>
    </message>
    <message>
        <source>Encrypted file (*.JP_ *.DN_ *.MO_)</source>
        <translation>暗号化ファイル (*.JP_ *.DN_ *.MO_)</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>フォルダの選択</translation>
    </message>
    <!-- The engine's reasons, worded for the reason tooltip (src/reasonwording.cpp). -->
    <message>
        <source>cannot be read</source>
        <translation>読み込めません</translation>
    </message>
    <message>
        <source>too short for an encrypted media file (%1 bytes)</source>
        <translation>暗号化メディアファイルとしては短すぎます（%1 バイト）</translation>
    </message>
    <message>
        <source>unsupported suffix '%1'</source>
        <translation>拡張子「%1」はサポートされていません</translation>
    </message>
    <message>
        <source>not encrypted for this key pair</source>
        <translation>この鍵ペア用に暗号化されていません</translation>
    </message>
    <message>
        <source>not encrypted for key pair '%1'</source>
        <translation>鍵ペア「%1」用に暗号化されていません</translation>
    </message>
    <message>
        <source>not encrypted for any stored key pair</source>
        <translation>保存されているどの鍵ペア用にも暗号化されていません</translation>
    </message>
    <message>
        <source>its key slot for this key pair cannot be unwrapped or the head cannot be decrypted</source>
        <translation>この鍵ペア用の鍵スロットを開けないか、ファイルの先頭部分を復号できません</translation>
    </message>
    <message>
        <source>its key slot for '%1' cannot be unwrapped or the head cannot be decrypted</source>
        <translation>鍵ペア「%1」用の鍵スロットを開けないか、ファイルの先頭部分を復号できません</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>%1 に書き込めません</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 に書き込めません：%2</translation>
    </message>
    <message>
        <source>cannot create folder %1</source>
        <translation>フォルダ %1 を作成できません</translation>
    </message>
    <message>
        <source>not flushed to the storage device: %1</source>
        <translation>記憶装置への書き込みを完了できません：%1</translation>
    </message>
    <message>
        <source>%1 exists already but is not flushed to the storage device: %2</source>
        <translation>%1 は既に存在しますが、記憶装置への書き込みを完了できません：%2</translation>
    </message>
    <message>
        <source>conflict: %1 is also the output of %2</source>
        <translation>競合：%1 は %2 の出力先でもあります</translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation>%1 は既に存在します</translation>
    </message>
    <message>
        <source>not written: %1 exists already</source>
        <translation>書き込みませんでした：%1 は既に存在します</translation>
    </message>
    <message>
        <source>not written: %1 exists already %2</source>
        <translation>書き込みませんでした：%1 は既に存在します（%2）</translation>
    </message>
    <message>
        <source>as a symbolic link</source>
        <translation>シンボリックリンクです</translation>
    </message>
    <message>
        <source>with another size</source>
        <translation>サイズが異なります</translation>
    </message>
    <message>
        <source>with another modification time</source>
        <translation>更新日時が異なります</translation>
    </message>
    <message>
        <source>and bears no mark of this file</source>
        <translation>このファイルから書き出された印がありません</translation>
    </message>
    <message>
        <source>and its mark cannot be read</source>
        <translation>その印を読み取れません</translation>
    </message>
    <message>
        <source>and was written from another file</source>
        <translation>別のファイルから書き出されたものです</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>メモリが不足しています</translation>
    </message>
    <message>
        <source>unexpected failure</source>
        <translation>予期しないエラーが発生しました</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>開始されませんでした</translation>
    </message>
</context>
<context>
    <name>KeyManager</name>
    <message>
        <source>Save File</source>
        <translation>ファイルを保存</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>ファイルを開く</translation>
    </message>
    <message>
        <source>PEM Files</source>
        <translation>PEMファイル</translation>
    </message>
    <message>
        <source>Key pair back-ups</source>
        <translation>鍵ペアのバックアップ</translation>
    </message>
    <message>
        <source>Key pair back-ups and private keys</source>
        <translation>鍵ペアのバックアップと秘密鍵</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>すべてのファイル</translation>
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
        <translation>鍵管理</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>復号</translation>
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
        <translation>開く</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Decryption finished</source>
        <translation>復号終了</translation>
    </message>
    <message>
        <source>Failed to decrypt some files</source>
        <translation>復号に失敗したファイルがあります</translation>
    </message>
    <message>
        <source>Decryption process completed.</source>
        <translation>復号処理が完了しました</translation>
    </message>
    <message>
        <source>Password Input</source>
        <translation>パスワード入力</translation>
    </message>
    <message>
        <source>Select Save Location</source>
        <translation>保存先選択</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Password is incorrect.</source>
        <translation>パスワードが違います</translation>
    </message>
    <message>
        <source>Please enter your password.</source>
        <translation>パスワードを入力してください</translation>
    </message>
    <message>
        <source>Select File to Decrypt</source>
        <translation>復号するファイルを選択してください</translation>
    </message>
    <message>
        <source>Select decryption key</source>
        <translation>使用する鍵を選択</translation>
    </message>
    <message>
        <source>Select file(s) to decrypt</source>
        <translation>復号するファイルを選択</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>The maximum number of files
you can select is %1.</source>
        <translation>ファイル数は%1個までです</translation>
    </message>
    <message>
        <source>Create New Key Pair</source>
        <translation>新規鍵ペア生成してください</translation>
    </message>
    <message>
        <source>Please select a file</source>
        <translation>ファイルを選択してください</translation>
    </message>
    <message>
        <source>file(s) selected</source>
        <translation>ファイル 選択中</translation>
    </message>
    <message>
        <source>This file format is not supported.</source>
        <translation>このファイル形式はサポートされていません</translation>
    </message>
    <message>
        <source>This key format is not supported.</source>
        <translation>この鍵はサポートされていません</translation>
    </message>
    <message>
        <source>Failed to save.</source>
        <translation>復号されたファイルを保存できません</translation>
    </message>
    <message>
        <source>No keys available</source>
        <translation>鍵ペアがありません</translation>
    </message>
    <message>
        <source>Key pair name: </source>
        <translation>鍵ペアの名前：</translation>
    </message>
    <message>
        <source>A key pair with the same name exists.</source>
        <translation>同じ名前のキーペアが存在します</translation>
    </message>
    <message>
        <source>Please enter 1-40 characters.</source>
        <translation>1〜40文字で入力してください</translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>パスワード：</translation>
    </message>
    <message>
        <source>Please enter 8-32 alphanumeric characters.</source>
        <translation>8～32文字の英数字を入力してください</translation>
    </message>
    <message>
        <source>Confirm password: </source>
        <translation>パスワード（確認用）：</translation>
    </message>
    <message>
        <source>Confirmation password does not match.</source>
        <translation>確認用パスワードが一致しません</translation>
    </message>
    <message>
        <source>If this application is uninstalled, all keys will be deleted.
It is recommended to decrypt encrypted files beforehand.</source>
        <translation>※本アプリをアンインストールした場合、すべてのキーが削除されます。
あらかじめ暗号化されたファイルを復号しておくことを推奨します。</translation>
    </message>
    <message>
        <source>Key name</source>
        <translation>暗号化キー名</translation>
    </message>
    <message>
        <source>Save encryption key</source>
        <translation>暗号化キーの保存</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>フォルダの選択</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Encryption key has been generated.</source>
        <translation>暗号化キーが生成されました。</translation>
    </message>
    <message>
        <source>Could not generate encryption key.</source>
        <translation>暗号化キーが生成できませんでした。</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Delete Key</source>
        <translation>鍵の削除</translation>
    </message>
    <message>
        <source>Key will be deleted.
Once deleted, the key cannot be restored, and files encrypted with this key will no longer be decryptable. Proceed?</source>
        <translation>鍵を削除します。削除すると鍵の復元はできません。また対応する鍵で暗号化したファイルを復号できなくなります。
削除してもよろしいですか。</translation>
    </message>
    <message>
        <source>Generate key pair</source>
        <translation>新規鍵ペア生成</translation>
    </message>
    <message>
        <source>Generate key pair</source>
        <comment>Generate key pair</comment>
        <translation>鍵ペア生成</translation>
    </message>
    <message>
        <source>Generate</source>
        <translation>生成</translation>
    </message>
    <message>
        <source>Key pair generated. To use the encryption key in AIRDESK, tap "Save encryption key" and then import the saved file into AIRDESK.</source>
        <translation>鍵ペアが生成されました。暗号化キーをAIRDESKで使用するには、「暗号化キーの保存」をタップし、保存されたファイルをAIRDESKにインポートしてください。</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>Change Language</source>
        <translation>言語の変更</translation>
    </message>
    <message>
        <source>Follow system language</source>
        <translation>システムの言語に従う</translation>
    </message>
    <message>
        <source>Only letters and digits can be entered.</source>
        <translation>英字と数字のみ入力できます</translation>
    </message>
    <message>
        <source>Delete key pair %1</source>
        <translation>鍵ペア %1 を削除</translation>
    </message>
    <message>
        <source>Save encryption key of %1</source>
        <translation>%1 の暗号化キーを保存</translation>
    </message>
    <message>
        <source>Sort by key name</source>
        <translation>暗号化キー名で並べ替え</translation>
    </message>
    <message>
        <source>Sorted in ascending order</source>
        <translation>昇順に並べ替え済み</translation>
    </message>
    <message>
        <source>Sorted in descending order</source>
        <translation>降順に並べ替え済み</translation>
    </message>
    <message>
        <source>In the order of creation</source>
        <translation>作成順</translation>
    </message>
    <message>
        <source>Decryption progress</source>
        <translation>復号の進行状況</translation>
    </message>
    <message>
        <source>%1: decrypted</source>
        <translation>%1：復号済み</translation>
    </message>
    <message>
        <source>%1: not decrypted. %2</source>
        <translation>%1：復号できませんでした。%2</translation>
    </message>
    <message>
        <source>Back up or import</source>
        <translation>バックアップ／インポート</translation>
    </message>
    <message>
        <source>Import key pair...</source>
        <translation>鍵ペアのインポート...</translation>
    </message>
    <message>
        <source>Back up key pair</source>
        <translation>鍵ペアのバックアップ</translation>
    </message>
    <message>
        <source>Import key pair</source>
        <translation>鍵ペアのインポート</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>インポート</translation>
    </message>
    <message>
        <source>Key pair backed up. Keep the file in a safe place; it opens only with the key pair's password.</source>
        <translation>鍵ペアをバックアップしました。ファイルは安全な場所に保管してください。鍵ペアのパスワードがなければ開けません。</translation>
    </message>
    <message>
        <source>Could not back up the key pair.</source>
        <translation>鍵ペアをバックアップできませんでした。</translation>
    </message>
    <message>
        <source>Key pair imported. Its encryption key has been saved in the Documents folder.</source>
        <translation>鍵ペアをインポートしました。暗号化キーはドキュメントフォルダに保存されました。</translation>
    </message>
    <message>
        <source>Could not import the key pair.</source>
        <translation>鍵ペアをインポートできませんでした。</translation>
    </message>
    <message>
        <source>This file is neither a key pair back-up nor a private key.</source>
        <translation>このファイルは鍵ペアのバックアップでも秘密鍵でもありません。</translation>
    </message>
    <message>
        <source>Only RSA-2048 keys can be imported.</source>
        <translation>インポートできるのはRSA-2048の鍵だけです。</translation>
    </message>
    <message>
        <source>The encryption key in this back-up does not belong to its private key.</source>
        <translation>このバックアップの暗号化キーは秘密鍵と一致しません。</translation>
    </message>
    <message>
        <source>This key is already stored as "%1".</source>
        <translation>この鍵は「%1」として保存されています。</translation>
    </message>
    <message>
        <source>Key pair imported, but its encryption key could not be saved in the Documents folder. Save it with "Save encryption key".</source>
        <translation>鍵ペアをインポートしましたが、暗号化キーをドキュメントフォルダに保存できませんでした。「暗号化キーの保存」で保存してください。</translation>
    </message>
    <message>
        <source>This key has no password. Choose one to store it with.</source>
        <translation>この鍵にはパスワードがありません。保存用のパスワードを設定してください。</translation>
    </message>
    <message>
        <source>The key store is damaged. Every key pair that could be read is listed. A copy of the damaged file was kept as:
%1</source>
        <translation>鍵の保存ファイルが破損しています。読み取れた鍵ペアはすべて表示されています。破損したファイルのコピーを次の名前で保存しました：
%1</translation>
    </message>
    <message>
        <source>The key store is damaged. Every key pair that could be read is listed, but no copy of the damaged file could be kept, so nothing will be written to it.</source>
        <translation>鍵の保存ファイルが破損しています。読み取れた鍵ペアはすべて表示されていますが、破損したファイルのコピーを保存できなかったため、このファイルには何も書き込みません。</translation>
    </message>
    <message>
        <source>Change password…</source>
        <translation>パスワードの変更…</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>パスワードの変更</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Current password: </source>
        <translation>現在のパスワード：</translation>
    </message>
    <message>
        <source>New password: </source>
        <translation>新しいパスワード：</translation>
    </message>
    <message>
        <source>Password changed. The encryption key stays the same; back-ups made before still open only with the old password.</source>
        <translation>パスワードを変更しました。暗号化キーは変わりません。以前のバックアップは古いパスワードでのみ開けます。</translation>
    </message>
    <message>
        <source>Could not change the password. The old password still holds.</source>
        <translation>パスワードを変更できませんでした。古いパスワードのままです。</translation>
    </message>
    <message>
        <source>Key pair backed up. This medium cannot restrict who reads the file (FAT or exFAT); the private key in it stays encrypted, so keep the password to yourself.</source>
        <translation>鍵ペアをバックアップしました。この媒体（FATまたはexFAT）ではファイルを読める人を制限できません。中の秘密鍵は暗号化されたままなので、パスワードは他人に知らせないでください。</translation>
    </message>
    <message>
        <source>This key's password does not follow the password rule. Choose a new one to store it with.</source>
        <translation>この鍵のパスワードはパスワードの規則に合っていません。保存用の新しいパスワードを設定してください。</translation>
    </message>
    <message>
        <source>This key is protected in a way that cannot be opened here or would take too long to open. It was not imported.</source>
        <translation>この鍵は、ここでは開けない方式、または開くのに時間がかかりすぎる方式で保護されているため、インポートしませんでした。</translation>
    </message>
    <message>
        <source>Another Vaultrix is changing the key store, so nothing was changed. Try again in a moment.</source>
        <translation>別のVaultrixが鍵の保存ファイルを変更中のため、何も変更されませんでした。しばらくしてからもう一度お試しください。</translation>
    </message>
    <message>
        <source>The key store could not be written, so nothing was changed. Check that the disk has free space.</source>
        <translation>鍵の保存ファイルに書き込めなかったため、何も変更されませんでした。ディスクの空き容量を確認してください。</translation>
    </message>
    <message>
        <source>Key pair generated, but its encryption key could not be saved in the Documents folder. Save it with "Save encryption key".</source>
        <translation>鍵ペアを生成しましたが、暗号化キーをドキュメントフォルダに保存できませんでした。「暗号化キーの保存」で保存してください。</translation>
    </message>
    <message>
        <source>Key pair "%1" is damaged in the key store, so its password cannot be changed. Restore it from a back-up.</source>
        <translation>鍵ペア「%1」は鍵の保存ファイル内で破損しているため、パスワードを変更できません。バックアップから復元してください。</translation>
    </message>
    <message>
        <source>Key pair "%1" is damaged in the key store: its private key cannot be read, so no password opens it. Restore it from a back-up.</source>
        <translation>鍵ペア「%1」は鍵の保存ファイル内で破損しています。秘密鍵を読み取れないため、どのパスワードでも開けません。バックアップから復元してください。</translation>
    </message>
    <message>
        <source>Drop files or folders here to decrypt them</source>
        <translation>復号するファイルまたはフォルダをここにドロップ</translation>
    </message>
    <message>
        <source>No encrypted files were found.</source>
        <translation>暗号化されたファイルが見つかりません</translation>
    </message>
    <message>
        <source>This key pair opens all chosen files.</source>
        <translation>すべてのファイルをこの鍵ペアで復号できます</translation>
    </message>
    <message>
        <source>This key pair cannot open %1 of the %2 files.</source>
        <translation>%2個中%1個はこの鍵ペアで復号できません</translation>
    </message>
    <message>
        <source>Decryption was cancelled.</source>
        <translation>復号を中止しました</translation>
    </message>
    <message>
        <source>%1 decrypted, %2 failed</source>
        <translation>復号 %1 件、失敗 %2 件</translation>
    </message>
    <message>
        <source>%1 decrypted, %2 failed, %3 not started</source>
        <translation>復号 %1 件、失敗 %2 件、未処理 %3 件</translation>
    </message>
    <message>
        <source>Open save folder</source>
        <translation>保存先を開く</translation>
    </message>
    <message>
        <source>Not started: the decryption was cancelled.</source>
        <translation>未処理：復号が中止されました</translation>
    </message>
    <message>
        <source>Already saved: its decrypted file is in the save folder.</source>
        <translation>保存済み：復号したファイルは保存先にあります</translation>
    </message>
    <message>
        <source>%1: already saved</source>
        <translation>%1：保存済み</translation>
    </message>
    <message>
        <source>%1, %2 already saved</source>
        <translation>%1、保存済み %2 件</translation>
    </message>
    <message>
        <source>Check saved files</source>
        <translation>保存したファイルを確認</translation>
    </message>
    <message>
        <source>All %1 saved files are as the run report says.</source>
        <translation>保存した %1 件のファイルはすべて実行レポートのとおりです</translation>
    </message>
    <message>
        <source>%1 of the %2 saved files are missing or changed:</source>
        <translation>保存した %2 件のうち %1 件のファイルが見つからないか変更されています：</translation>
    </message>
    <message>
        <source>The run report cannot be read.</source>
        <translation>実行レポートを読み込めません</translation>
    </message>
    <message>
        <source>The run report could not be written; the decrypted files are saved.</source>
        <translation>実行レポートを書き込めませんでした。復号したファイルは保存されています</translation>
    </message>
    <message>
        <source>Only letters, digits and underscores can be entered.</source>
        <translation>英字、数字、アンダースコア（_）のみ入力できます</translation>
    </message>
    <message>
        <source>Cancelling: the files under way are finished first</source>
        <translation>キャンセル中：処理中のファイルを先に完了させます</translation>
    </message>
    <message>
        <source>No file manager could open the save folder. It is here:</source>
        <translation>ファイルマネージャーで保存先を開けませんでした。保存先はこちらです：</translation>
    </message>
    <message>
        <source>Path of the save folder</source>
        <translation>保存先のパス</translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation>パスをコピー</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>%1 のプレビュー</translation>
    </message>
    <message>
        <source>Enter shows a larger preview.</source>
        <translation>Enter キーで大きなプレビューを表示します</translation>
    </message>
    <message>
        <source>Card %1: %2 encrypted files — Decrypt</source>
        <translation>カード %1：暗号化ファイル %2 件 — 復号</translation>
    </message>
</context>
</TS>
