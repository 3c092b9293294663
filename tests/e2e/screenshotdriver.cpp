// Takes the pictures of the views for the documentation: starts the program's interface in a
// real window, walks it through the views as a user would and saves each view as a PNG.
// Usage: vaultrix_screenshots <output folder> <file name suffix>
// The language is whatever the settings store holds when it starts.

#include "e2emain.h"
#include "testencryptor.h"
#include "uidriver.h"

#include "keymanager.h"
#include "media/mediafile.h"
#include "frame/filedialogs.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <cstdio>

namespace {

QString g_outputFolder;
QString g_suffix;

bool fail(const char* what)
{
    std::fprintf(stderr, "screenshots: %s\n", what);
    return false;
}

bool shoot(const QString& name)
{
    QTest::qWait(700); // past the password fields' 500 ms glimpse of the last character
    const QImage image = UiDriver::window()->grabWindow();
    const QString path = QDir(g_outputFolder).filePath(name + g_suffix + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path))
        return fail("could not grab or save the window");
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool generatePair(const QString& name, const QString& password, bool pictureFirst)
{
    // A confirmation that does not match yet, so the picture shows the live feedback.
    const auto picture = [&] {
        QQuickItem* frame = UiDriver::popupItem(UiDriver::object(QStringLiteral("mainWindowSettingsDialog")));
        return UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordCheckTextField"), frame), password.left(4))
            && shoot(QStringLiteral("keygen-dialog"));
    };
    if (!UiDriver::generatePair(name, password, pictureFirst ? std::function<bool()>(picture) : std::function<bool()>()))
        return fail("could not generate a pair through the dialog");
    return true;
}

MediaFile::PrivateKey openPrivateKey(const QString& pem, const QString& password)
{
    return MediaFile::readEncryptedPrivateKey(pem.toUtf8(), password.toUtf8());
}

bool run()
{
    if (!UiDriver::start())
        return fail("the interface did not start");
    QObject* inputDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    if (!inputDialog)
        return fail("no input dialog");

    if (!shoot(QStringLiteral("keys-empty")))
        return false;

    const QString password = QStringLiteral("camera2024");
    if (!generatePair(QStringLiteral("survey_north"), password, true)
        || !generatePair(QStringLiteral("inspection_bridge_2024_spring_team"), password, false))
        return false;
    if (!shoot(QStringLiteral("keys-list")))
        return false;

    // Camera files for the first pair, one of them for a key that is not stored.
    auto* keyManager = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    if (!keyManager)
        return fail("no key manager");
    auto key = openPrivateKey(keyManager->getPrivateKey(QStringLiteral("survey_north")), password);
    if (!key)
        return fail("the stored key does not open");
    QTemporaryDir media;
    QTemporaryDir out;
    QStringList files;
    const QStringList names = { QStringLiteral("IMG_0001.JP_"), QStringLiteral("IMG_0002.DN_"),
                                QStringLiteral("IMG_0003.MO_"), QStringLiteral("IMG_0004.JP_") };
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 4096, quint32(i + 1));
        const QString path = media.filePath(names.at(i));
        TestEncryptor::Recipe recipe = TestEncryptor::forKeys({ key.get() });
        if (i == 2)
            recipe = TestEncryptor::forKeys({ nullptr });
        if (!TestEncryptor::encryptToFile(path, plain, recipe))
            return fail("could not write a camera file");
        files.append(path);
    }
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString&, const QString&) { return files; });

    if (!UiDriver::click(UiDriver::item(QStringLiteral("decryptWindowMenuButton")))
        || !UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton")))
        || !UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))) || !UiDriver::waitOpen(inputDialog))
        return fail("password dialog did not open");
    QQuickItem* frame = UiDriver::popupItem(inputDialog);
    UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordField"), frame), password);
    if (!UiDriver::click(UiDriver::button(inputDialog->property("acceptButtonText").toString(), frame)))
        return fail("no OK button");
    if (!UiDriver::answerFolderDialog(QStringLiteral("saveFolderDialog"), out.path()))
        return fail("folder dialog did not open");
    if (!QTest::qWaitFor([&] { return !UiDriver::openMessages().isEmpty(); }, 60000))
        return fail("the run did not end");
    QObject* message = UiDriver::openMessages().constLast();
    UiDriver::acknowledgeMessage(message->property("text").toString());
    if (!shoot(QStringLiteral("decrypt-results")))
        return false;
    FileDialogs::setOpenFilesHandler({});

    if (!UiDriver::click(UiDriver::item(QStringLiteral("settingsWindowMenuButton"))))
        return fail("no settings entry");
    return shoot(QStringLiteral("settings"));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <file name suffix>\n", argv[0]);
        return 2;
    }
    g_outputFolder = QString::fromLocal8Bit(argv[1]);
    g_suffix = QString::fromLocal8Bit(argv[2]);
    return runUnderApplication(argc, argv, [] { return run() ? 0 : 1; });
}
