#include "app/application.h"
#include "app/qmlregistrations.h"

#include "logcapture.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

// A settings store that cannot be written ends the start with status -1, and on a screen the
// user is told why before the window goes. Runs in a real window system (Xvfb), once in English
// and once in Japanese.
class TestStartupMessage : public QObject
{
    Q_OBJECT

private slots:
    void unwritableSettingsAreSaidBeforeTheEnd();
};

void TestStartupMessage::unwritableSettingsAreSaidBeforeTheEnd()
{
    const bool japanese = theApp()->currentLocaleName() == QLatin1String("ja_JP");
    QCOMPARE(japanese, qEnvironmentVariable("LANGUAGE").startsWith(QLatin1String("ja")));
    const QString expectedStart = japanese
        ? QString::fromUtf8(u8"設定ファイルに書き込めないため、Vaultrix を起動できません：\n")
        : QStringLiteral("Vaultrix cannot start because its settings file cannot be written:\n");

    LogCapture log;
    QString title;
    QString text;
    bool loggedFirst = false;
    bool windowStillUp = false;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        title = box->windowTitle();
        text = box->text();
        loggedFirst = log.contains(QStringLiteral("Error synchronizing settings:  AccessError"), QtCriticalMsg);
        windowStillUp = theApp()->mainRootWindow() && theApp()->mainRootWindow()->isVisible();
        // The user closes the message with Enter.
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start();

    QVERIFY(!theApp()->loadUserInterface());
    QCOMPARE(title, QStringLiteral("Vaultrix"));
    QVERIFY2(text.startsWith(expectedStart), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("/ORG_NAME/APP_NAME.ini")), qPrintable(text));
    QVERIFY(loggedFirst);
    QVERIFY(windowStillUp);
}

int main(int argc, char** argv)
{
    // The settings file's place is taken by a folder: running as root, permissions stop nothing.
    if (!QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ORG_NAME/APP_NAME.ini")))
        return 2;
    auto* app = new Application(argc, argv);
    registerQmlTypes();
    TestStartupMessage test;
    const int result = QTest::qExec(&test, argc, argv);
    app->shutdown();
    delete app;
    return result;
}

#include "tst_startupmessage.moc"
