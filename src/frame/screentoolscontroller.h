#pragma once

#include <QQuickItem>
#include <QString>

// Platform flags, cursor position and font family names for QML.
class ScreenToolsController : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool isAndroid READ isAndroid CONSTANT)
    Q_PROPERTY(bool isiOS READ isiOS CONSTANT)
    Q_PROPERTY(bool isMobile READ isMobile CONSTANT)
    Q_PROPERTY(bool isDebug READ isDebug CONSTANT)
    Q_PROPERTY(bool isMacOS READ isMacOS CONSTANT)
    Q_PROPERTY(bool isLinux READ isLinux CONSTANT)
    Q_PROPERTY(bool isWindows READ isWindows CONSTANT)
    Q_PROPERTY(bool isSerialAvailable READ isSerialAvailable CONSTANT)
    Q_PROPERTY(bool hasTouch READ hasTouch CONSTANT)
    Q_PROPERTY(QString iOSDevice READ iOSDevice CONSTANT)
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)
    Q_PROPERTY(QString normalFontFamily READ normalFontFamily CONSTANT)
    Q_PROPERTY(QString boldFontFamily READ boldFontFamily CONSTANT)

public:
    explicit ScreenToolsController(QQuickItem* parent = nullptr);

    Q_INVOKABLE int mouseX() const;
    Q_INVOKABLE int mouseY() const;

    bool isAndroid() const { return false; }
    bool isiOS() const { return false; }
    bool isMobile() const { return false; }
    bool isDebug() const { return false; }
    bool isMacOS() const;
    bool isLinux() const;
    bool isWindows() const;
    bool isSerialAvailable() const { return true; }
    bool hasTouch() const;
    QString iOSDevice() const { return QString(); }
    QString fixedFontFamily() const;
    QString normalFontFamily() const;
    QString boldFontFamily() const;
};
