#pragma once

// Selects the Quick Controls style and registers the native types QML uses.
// Runs once, after the application object exists and before the QML engine is created.
void registerQmlTypes();
