#pragma once

// A file that cannot be written while the object lives: SQLite then opens it for reading only.
// Root ignores a mode of 0444, so the file is made immutable when that is allowed, and its mode
// becomes 0444 otherwise. The file is given back as it was when the object ends: an immutable
// file left behind could be removed by no later run, nor with the test's folder.

#include <QString>

namespace dmtest {

class UnwritableFile {
public:
    explicit UnwritableFile(const QString &path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;

    // Empty when the file cannot be written now; otherwise why it could not be made so.
    const QString &failure() const { return m_failure; }

private:
    void restore();

    QString m_path;
    bool m_immutable = false;
    bool m_chmodded = false;
    unsigned m_mode = 0;
    QString m_failure;
};

} // namespace dmtest
