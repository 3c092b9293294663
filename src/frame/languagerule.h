#pragma once

#include <QString>

// The application's locale rule as the tools use it. The application object implements it and
// hands itself to the tool box, which sits below it and so never includes it.
class LanguageRule
{
public:
    virtual ~LanguageRule() = default;

    // Chooses the locale and reinstalls the translators.
    virtual void applyLanguage() = 0;
    // The locale rule without logging; "en_US" or "ja_JP".
    virtual QString currentLocaleName() = 0;
};
