#include "filedecryptor.h"

FileDecryptor::FileDecryptor(QObject* parent)
    : QObject(parent)
{
}
