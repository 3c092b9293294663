#pragma once

#include <QString>

// Words in the interface's language why a file of a run was not decrypted. The media library
// gives its reasons in a few English words, which the command line prints as they are; each
// form it writes is a text of the context "FileDecryptor" here, with its paths, names and
// numbers put back in, so that without a translator the wording is the library's own.
class ReasonWording
{
public:
    // outputPath is where the file's output went or would have gone, as the reason names it.
    // A reason of no known form, such as a system's error text after a colon, stays as it is.
    static QString worded(const QString& reason, const QString& outputPath);
};
