#pragma once

#include <QString>

// A one-line progress bar on standard error, drawn only while standard error is a terminal so
// that logs and pipes never receive control characters.
class ProgressBar
{
public:
    // wanted false keeps it hidden, for instance while log lines share standard error.
    ProgressBar(int total, bool wanted);

    // Draws the bar for the file about to be processed (done files before it).
    void show(int done, const QString& name);
    // Removes the bar so that a line can be written over it.
    void clear();

    // The bar's text, at most width characters: "[#####.....]  3/10 IMG_0003.JP_".
    static QString render(int done, int total, const QString& name, int width);

private:
    int m_total = 0;
    bool m_shown = false;
    int m_drawnLength = 0;
};
