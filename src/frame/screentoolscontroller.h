#pragma once

#include <QQuickItem>

// Platform flags, cursor position and font family names for QML.
class ScreenToolsController : public QQuickItem
{
    Q_OBJECT

public:
    explicit ScreenToolsController(QQuickItem* parent = nullptr);
};
