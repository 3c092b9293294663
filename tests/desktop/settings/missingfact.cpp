// Asks the application settings for a fact their metadata file does not have.
#include "app/application.h"
#include "frame/toolbox.h"
#include "settings/appsettings.h"
#include "settings/settingsmanager.h"

#include <cstdio>

int main(int argc, char** argv)
{
    Application app(argc, argv);
    auto* settings = qobject_cast<AppSettings*>(theApp()->toolbox()->settingsManager()->appSettings());
    settings->createSettingsFact(QStringLiteral("noSuchFact"));
    std::fprintf(stderr, "still running\n");
    return 0;
}
