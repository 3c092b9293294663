#include "e2emain.h"
#include "logcapture.h"
#include "testencryptor.h"
#include "testhome.h"
#include "uidriver.h"

#include "filedecryptor.h"
#include "frame/filedialogs.h"
#include "keymanager.h"
#include "runannouncer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/types.h>

namespace {

// A session bus of the test's own, started before the application exists so that every
// connection the program makes goes to it; stopped when the test ends.
class PrivateBus
{
public:
    PrivateBus()
    {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out)
            return;
        char line[1024];
        if (std::fgets(line, sizeof line, out))
            m_address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, out))
            m_pid = QByteArray(line).trimmed().toLongLong();
        ::pclose(out);
        if (!m_address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
    }
    ~PrivateBus()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return QString::fromLocal8Bit(m_address); }

private:
    QByteArray m_address;
    qint64 m_pid = 0;
};

PrivateBus* theBus = nullptr;

} // namespace

// A notification service as a desktop runs one, recording what it was asked to show.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString application;
        QString summary;
        QString body;
    };
    QList<Shown> shown;

public slots:
    uint Notify(const QString& application, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        shown.append({ application, summary, body });
        return uint(shown.size());
    }
    QStringList GetCapabilities() { return { QStringLiteral("body") }; }
};

// The end of a run told through the desktop: a run longer than RunAnnouncer::kLongRunMs that ends
// while the user is in another window is announced with the end message's counts, in a real
// window on a session bus of the test's own; a run the user watched, or a short one, is not.
class TestRunAnnounced : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longRunAnnouncedOnlyToAUserElsewhere_data();
    void longRunAnnouncedOnlyToAUserElsewhere();
    void cleanupTestCase();

private:
    QTemporaryDir m_media;
    QTemporaryDir m_save;
    QStringList m_files;
    FileDecryptor* m_decryptor = nullptr;
    FakeNotifications m_service;
    std::unique_ptr<QDBusConnection> m_serviceConnection;
    std::unique_ptr<QWindow> m_elsewhere;
    int m_runs = 0;
};

namespace {
const QString kPair = QStringLiteral("drone");
const QString kPassword = QStringLiteral("password1");
const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

void TestRunAnnounced::initTestCase()
{
    if (!theBus || theBus->address().isEmpty())
        QSKIP("no dbus-daemon to run a session bus of the test's own (Debian package dbus-daemon)");
    m_serviceConnection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(theBus->address(), QStringLiteral("fakeNotifications")));
    QVERIFY(m_serviceConnection->isConnected());
    QVERIFY(m_serviceConnection->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                                QDBusConnection::ExportAllSlots));
    QVERIFY(m_serviceConnection->registerService(kServiceName));

    QVERIFY(m_media.isValid() && m_save.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(kPair, kPassword), 1UL);
    }
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_files; });
    QVERIFY(UiDriver::start());
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    m_decryptor = qobject_cast<FileDecryptor*>(UiDriver::object(QStringLiteral("fileDecryptor")));
    QVERIFY(m_decryptor);
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    const Crypto::PrivateKey key = UiDriver::openStoredKey(*keys, kPair, kPassword);
    QVERIFY(key);
    for (const char* name : { "IMG_0001.JP_", "IMG_0002.JP_", "IMG_0003.JP_" }) {
        m_files << m_media.filePath(QString::fromLatin1(name));
        QVERIFY(TestEncryptor::encryptToFile(m_files.constLast(), TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 1, 7),
                                             TestEncryptor::forKeys({ key.get() })));
    }
    // The window the user turns to while the run goes on.
    m_elsewhere = std::make_unique<QWindow>();
    m_elsewhere->resize(200, 100);
}

void TestRunAnnounced::cleanupTestCase()
{
    FileDialogs::setOpenFilesHandler({});
    if (m_decryptor)
        m_decryptor->setFileProcedure({});
}

void TestRunAnnounced::longRunAnnouncedOnlyToAUserElsewhere_data()
{
    QTest::addColumn<int>("fileMs");
    QTest::addColumn<bool>("userElsewhere");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("serviceUp");
    const int longFile = RunAnnouncer::kLongRunMs + 1000;
    QTest::newRow("long run, user elsewhere") << longFile << true << true << true;
    QTest::newRow("long run, user watching") << longFile << false << false << true;
    QTest::newRow("short run, user elsewhere") << 0 << true << false << true;
    // The message then goes to the system tray, which Xvfb has none of: what shows is that the
    // notifier did not wait for an answer that never comes and turned to the tray.
    QTest::newRow("long run, user elsewhere, no notification service") << longFile << true << true << false;
}

void TestRunAnnounced::longRunAnnouncedOnlyToAUserElsewhere()
{
    QFETCH(int, fileMs);
    QFETCH(bool, userElsewhere);
    QFETCH(bool, announced);
    QFETCH(bool, serviceUp);
    m_service.shown.clear();
    LogCapture log(true);
    if (!serviceUp)
        QVERIFY(m_serviceConnection->unregisterService(kServiceName));
    const auto serviceBack = qScopeGuard([this, serviceUp] {
        if (!serviceUp)
            m_serviceConnection->registerService(kServiceName);
    });
    // Every file takes its time (several run at once), the second one fails.
    const QString failing = m_files.at(1);
    m_decryptor->setFileProcedure([fileMs, failing](const QString& input, const QString&, EVP_PKEY*, const QByteArray&) {
        QThread::msleep(fileMs);
        return input == failing ? Media::ResultCode::fileFormatError : Media::ResultCode::success;
    });
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton"))));
    const QString out = QDir(m_save.path()).filePath(QString::number(m_runs++));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(UiDriver::startDecryption(kPassword, out));
    if (userElsewhere) {
        m_elsewhere->show();
        m_elsewhere->requestActivate();
        QTRY_VERIFY(!UiDriver::window()->isActive());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!UiDriver::openMessages().isEmpty(), 60000);
    if (announced && !serviceUp) {
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("No notification service answered:"), QtWarningMsg), 10000);
        QCOMPARE(m_service.shown.size(), 0);
    } else if (announced) {
        QTRY_COMPARE_WITH_TIMEOUT(m_service.shown.size(), 1, 10000);
        QCOMPARE(m_service.shown.constFirst().summary, QStringLiteral("Failed to decrypt some files"));
        QCOMPARE(m_service.shown.constFirst().body, QStringLiteral("2 decrypted, 1 failed"));
        QCOMPARE(m_service.shown.constFirst().application, QGuiApplication::applicationDisplayName());
    } else {
        // Time for a call on its way to arrive.
        QTest::qWait(1000);
        QCOMPARE(m_service.shown.size(), 0);
        QVERIFY(!log.contains(QStringLiteral("No notification service answered:")));
    }
    m_elsewhere->hide();
    UiDriver::window()->requestActivate();
    QTRY_VERIFY(UiDriver::window()->isActive());
    QVERIFY(UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constLast()));
}

int main(int argc, char** argv)
{
    PrivateBus bus;
    theBus = &bus;
    return runUnderApplication(argc, argv, [&] {
        TestRunAnnounced test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_e2e_runannounced.moc"
