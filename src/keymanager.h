#pragma once

#include <QObject>

class KeyManager : public QObject
{
    Q_OBJECT

public:
    explicit KeyManager(QObject* parent = nullptr);
};
