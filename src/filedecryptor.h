#pragma once

#include <QObject>

class FileDecryptor : public QObject
{
    Q_OBJECT

public:
    explicit FileDecryptor(QObject* parent = nullptr);
};
