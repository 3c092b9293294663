#include "app/application.h"
#include "app/qmlregistrations.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>

namespace {

// The value of one key of the [Desktop Entry] group of the installed desktop entry.
QString desktopEntryValue(const QString& key)
{
    QFile file(QStringLiteral(VAULTRIX_DESKTOP_ENTRY));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

} // namespace

// How the running program announces itself, in a real window on an X display: screen readers
// find the product name at the accessibility root, and desktops find the desktop entry and the
// icon it installs. The application name itself stays the one the settings store is found by.
class TestAnnouncement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accessibilityRootIsTheProductName();
    void desktopFileNameIsTheInstalledEntry();
    void windowIconIsTheInstalledIcon();

private:
    QQuickWindow* m_window = nullptr;
};

void TestAnnouncement::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(theApp()->loadUserInterface());
    m_window = theApp()->mainRootWindow();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window, 60000));
}

void TestAnnouncement::accessibilityRootIsTheProductName()
{
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(root);
    QCOMPARE(root->role(), QAccessible::Application);
    QCOMPARE(root->text(QAccessible::Name), QStringLiteral("Vaultrix"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("APP_NAME"));

    // The window hangs below that root under the same name.
    QAccessibleInterface* window = m_window->accessibleRoot();
    QVERIFY(window);
    QCOMPARE(window->parent(), root);
    QVERIFY(root->indexOfChild(window) >= 0);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Vaultrix"));
}

void TestAnnouncement::desktopFileNameIsTheInstalledEntry()
{
    QCOMPARE(QGuiApplication::desktopFileName(), QFileInfo(QStringLiteral(VAULTRIX_DESKTOP_ENTRY)).completeBaseName());
    QCOMPARE(QGuiApplication::applicationDisplayName(), desktopEntryValue(QStringLiteral("Name")));
}

// The window carries its icon from the resources; it must be the drawing the desktop entry's
// icon is rendered from, not a stray or empty one.
void TestAnnouncement::windowIconIsTheInstalledIcon()
{
    const QString iconName = desktopEntryValue(QStringLiteral("Icon"));
    QVERIFY(!iconName.isEmpty());
    const QImage installed(QStringLiteral(VAULTRIX_ICON_DIR "/128x128/") + iconName + QStringLiteral(".png"));
    QVERIFY2(!installed.isNull(), qPrintable(iconName));

    const QIcon icon = m_window->icon().isNull() ? QGuiApplication::windowIcon() : m_window->icon();
    QVERIFY(!icon.isNull());
    const QImage shown = icon.pixmap(QSize(128, 128), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(128, 128));
    const QImage expected = installed.convertToFormat(QImage::Format_ARGB32);

    // Two renderers draw the same SVG: edges differ by a little, the picture not at all.
    qint64 difference = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                + std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
        }
    }
    const double meanPerChannel = double(difference) / (128.0 * 128.0 * 4.0);
    QVERIFY2(meanPerChannel < 4.0, qPrintable(QString::number(meanPerChannel)));
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    registerQmlTypes();
    TestAnnouncement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_announcement.moc"
