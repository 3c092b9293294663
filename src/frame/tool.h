#pragma once

#include <QObject>

class Application;
class Toolbox;

// A long-lived service created and owned by the tool box.
class Tool : public QObject
{
    Q_OBJECT

public:
    Tool(Application* app, QObject* parent);

    // Late initialisation, once every tool exists.
    virtual void attachToolbox(Toolbox* toolbox);

protected:
    Application* m_app = nullptr;
    Toolbox* m_toolbox = nullptr;
};
