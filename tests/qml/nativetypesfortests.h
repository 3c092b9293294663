#pragma once

#include <QObject>
#include <QVariant>

class QQmlEngine;

// Stands in for the font size setting where the real settings chain is not under test.
class FontSizeFactForTests : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant min READ min CONSTANT)
    Q_PROPERTY(QVariant max READ max CONSTANT)

public:
    using QObject::QObject;

    QVariant value() const { return m_value; }
    void setValue(const QVariant& value);
    QVariant min() const { return 6.0; }
    QVariant max() const { return 48.0; }
    int writes() const { return m_writes; }

signals:
    void valueChanged(QVariant value);

private:
    QVariant m_value = 0.0;
    int m_writes = 0;
};

// The native QML modules the interface files import, registered as the program does.
namespace NativeTypesForTests {
void registerTypes();
// The font size fact that the next "FileDecryptor" singleton hands out.
FontSizeFactForTests* fontSizeFact();
}
