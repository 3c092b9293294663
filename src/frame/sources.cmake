list(APPEND VAULTRIX_CORE_SOURCES
    frame/tool.h frame/tool.cpp
    frame/toolbox.h frame/toolbox.cpp
    frame/coreplugin.h frame/coreplugin.cpp
    frame/options.h frame/options.cpp
    frame/qmlglobal.h frame/qmlglobal.cpp
    frame/screentoolscontroller.h frame/screentoolscontroller.cpp
    frame/windowsizeunitconverter.h frame/windowsizeunitconverter.cpp)
