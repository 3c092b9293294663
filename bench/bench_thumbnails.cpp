// Memory of the desktop program's thumbnails: the real interface decrypts a card of 12-megapixel
// JPEGs through its decrypt view, then every result row is scrolled into view until its picture
// is there, as a user looking through the whole run would. Run twice by
// scripts/bench-thumbnails.sh through the peakrss launcher: once with the thumbnails, once with
// a provider that answers every row with a one-pixel picture at once (the baseline: the same
// run, list and scrolling without decoding a photo).
//
//   bench_thumbnails prepare WORK COUNT   the key pair and COUNT inputs in WORK
//   bench_thumbnails run WORK on|off      one run; what it did on standard error
//
// It gives itself a throwaway home in WORK, so the key pair never reaches the user's store.
#include "app/application.h"
#include "app/qmlregistrations.h"
#include "filedecryptor.h"
#include "keys/keystore.h"
#include "thumbnailprovider.h"

#include "benchsupport.h"
#include "testencryptor.h"
#include "testphotos.h"

#include "crypto/pemkeys.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

const char kKeyName[] = "bench";
const char kPassword[] = "Bench2024password";

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Read before any settings store is opened.
void useHomeIn(const QString& work)
{
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString path = work + "/home/" + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
}

int prepare(const QString& work, int count)
{
    QDir().mkpath(QDir::homePath() + "/Documents");
    Keys::KeyStore keys;
    if (!keys.contains(kKeyName) && keys.generate(kKeyName, kPassword) != 1)
        return 1;
    const Crypto::PublicKey key = Crypto::readPublicKey(keys.publicKey(kKeyName).toUtf8());
    // One photo encoded once, each input encrypted from its own seed: a real JPEG of the
    // camera's size whose flat fields keep the card small.
    const QByteArray photo = TestPhotos::jpeg(QSize(4000, 3000), 0, TestEncryptor::kHeadSize + 1024);
    const QString card = work + "/card";
    if (!key || photo.isEmpty() || !QDir().mkpath(card))
        return 1;
    for (int i = 0; i < count; ++i) {
        const QString path = card + QStringLiteral("/DJI_%1.JP_").arg(i, 4, 10, QLatin1Char('0'));
        if (!TestEncryptor::encryptToFile(path, photo, TestEncryptor::forKeys({ key.get() }, quint32(i + 1))))
            return 1;
    }
    err() << count << " inputs of " << photo.size() / 1024 << " KiB (a 4000x3000 JPEG) in " << card << "\n";
    return 0;
}

// The baseline's pictures: one pixel, at once, on the interface's own thread.
class PlainProvider : public QQuickImageProvider
{
public:
    PlainProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::gray);
        *size = image.size();
        return image;
    }
};

QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Linux's count of this process's resident memory: now, and the peak since the last reset.
qint64 residentKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The decrypt view chooses the card's files and decrypts them into out, as after Decrypt.
bool decryptThroughTheView(QQuickWindow* window, const QString& work, const QString& out)
{
    window->setProperty("currentWindow", QStringLiteral("decryptWindow"));
    QQuickItem* view = findItem(window->contentItem(), QStringLiteral("decryptWindow"));
    auto* decryptor = view ? view->findChild<FileDecryptor*>(QStringLiteral("fileDecryptor")) : nullptr;
    QQuickItem* list = findItem(window->contentItem(), QStringLiteral("resultDisplayArea"));
    if (!decryptor || !list)
        return false;
    const QString privatePem = Keys::KeyStore().privateKey(kKeyName);
    if (decryptor->decryptPrivateKey(privatePem, QString::fromLatin1(kPassword)) != 1)
        return false;
    decryptor->setCurrentKeyName(QString::fromLatin1(kKeyName));
    QStringList files;
    for (const QString& name : QDir(work + "/card").entryList(QDir::Files, QDir::Name))
        files << work + "/card/" + name;
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    if (!QMetaObject::invokeMethod(view, "chooseFiles", Q_ARG(QVariant, QVariant(files)))
        || !QMetaObject::invokeMethod(view, "startRun", Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(out)))))
        return false;
    const bool ended = waitFor([&] { return list->property("decryptionFileList").toList().size() == files.size(); },
                               30 * 60 * 1000);
    const QStringList outputs = decryptor->decryptionOutputs();
    const int decrypted = int(std::count_if(outputs.cbegin(), outputs.cend(), [](const QString& output) { return !output.isEmpty(); }));
    err() << "decrypted " << decrypted << " of " << files.size() << "\n";
    return ended && decrypted == files.size();
}

// Every row brought into view in turn, until its picture is shown; how many were.
int scrollThroughEveryRow(QQuickWindow* window)
{
    QQuickItem* list = findItem(window->contentItem(), QStringLiteral("resultDisplayArea"));
    const int count = list->property("count").toInt();
    int pictured = 0;
    for (int i = 0; i < count; ++i) {
        // ListView.Contain.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 4));
        QQuickItem* picture = nullptr;
        const bool shown = waitFor([&] {
            QQuickItem* row = findItem(list, QStringLiteral("resultRow_%1").arg(i));
            picture = row ? findItem(row, QStringLiteral("fileThumbnail")) : nullptr;
            return picture && picture->property("status").toInt() == 1; // Image.Ready
        }, 10000);
        pictured += shown ? 1 : 0;
    }
    return pictured;
}

int run(int& argc, char** argv, const QString& work, bool thumbnails)
{
    auto* app = new Application(argc, argv);
    registerQmlTypes();
    int status = 1;
    if (app->loadUserInterface()) {
        QQmlApplicationEngine* engine = app->qmlEngine();
        if (!thumbnails) {
            engine->removeImageProvider(QLatin1String(ThumbnailProvider::kProviderId));
            engine->addImageProvider(QLatin1String(ThumbnailProvider::kProviderId), new PlainProvider);
        }
        QQuickWindow* window = app->mainRootWindow();
        if (decryptThroughTheView(window, work, work + (thumbnails ? "/out-on" : "/out-off"))) {
            // The run's own peak is the engine's; the scrolling is measured apart.
            const qint64 before = residentKiB("VmRSS:");
            resetPeakResident();
            const int pictured = scrollThroughEveryRow(window);
            err() << "scrolling: resident " << before << " KiB before, peak " << residentKiB("VmHWM:") << " KiB\n";
            const int rows = findItem(window->contentItem(), QStringLiteral("resultDisplayArea"))->property("count").toInt();
            auto* provider = dynamic_cast<ThumbnailProvider*>(engine->imageProvider(QLatin1String(ThumbnailProvider::kProviderId)));
            err() << "rows pictured: " << pictured << " of " << rows;
            if (provider)
                err() << "; thumbnail cache " << provider->cachedBytes() / 1024 << " KiB";
            err() << "\n";
            status = pictured == rows ? 0 : 1;
        }
    }
    app->shutdown();
    delete app;
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (qstrcmp(argv[1], "prepare") != 0 && qstrcmp(argv[1], "run") != 0)) {
        QTextStream(stderr) << "usage: bench_thumbnails prepare WORK COUNT | run WORK on|off\n";
        return 2;
    }
    const QString work = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    useHomeIn(work);
    if (qstrcmp(argv[1], "prepare") == 0) {
        QCoreApplication app(argc, argv);
        return prepare(work, QString::fromLocal8Bit(argv[3]).toInt());
    }
    return run(argc, argv, work, qstrcmp(argv[3], "on") == 0);
}
