#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <memory>

class QQmlEngine;

// The object the QML source describes, made by engine; null, with the errors given as a
// warning, when it cannot be made. url is where the source counts as coming from.
std::unique_ptr<QObject> createQmlObject(QQmlEngine* engine, const QByteArray& source, const QUrl& url);
