#pragma once

// Selects the Quick Controls style and registers the native types QML uses.
// Runs once, after the application object exists and before the QML engine is created.
void registerQmlTypes();

class QQmlEngine;
// The image providers the views read from (the result list's thumbnails); the engine owns them.
void addImageProviders(QQmlEngine* engine);
