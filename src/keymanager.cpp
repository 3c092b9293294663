#include "keymanager.h"

KeyManager::KeyManager(QObject* parent)
    : QObject(parent)
{
}
