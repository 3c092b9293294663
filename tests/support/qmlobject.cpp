/*
 * Compiles QML held in memory and instantiates it at once; source that fails to compile also ends
 * in the null check.
 */
#include "qmlobject.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>

std::unique_ptr<QObject> createQmlObject(QQmlEngine* engine, const QByteArray& source, const QUrl& url)
{
    QQmlComponent component(engine);
    component.setData(source, url);
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}
