list(APPEND VAULTRIX_DESKTOP_SOURCES
    frame/tool.h frame/tool.cpp
    frame/languagerule.h
    frame/toolbox.h frame/toolbox.cpp
    frame/coreplugin.h frame/coreplugin.cpp
    frame/options.h frame/options.cpp
    frame/qmlglobal.h frame/qmlglobal.cpp
    frame/screentoolscontroller.h frame/screentoolscontroller.cpp
    frame/windowsizeunitconverter.h frame/windowsizeunitconverter.cpp
    frame/filedialogs.h frame/filedialogs.cpp
    frame/desktopservices.h frame/desktopservices.cpp
    frame/desktopnotifier.h frame/desktopnotifier.cpp)
