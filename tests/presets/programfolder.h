#pragma once

#include "platform/programinfo.h"

#include <QTemporaryDir>

namespace bellboard::test {

// A fresh program folder, where presets are saved and looked for, while it lives.
class ProgramFolder final
{
public:
    ProgramFolder()
    {
        if (m_dir.isValid())
            platform::setProgramFolderOverride(m_dir.path());
    }
    ~ProgramFolder() { platform::setProgramFolderOverride(QString()); }
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace bellboard::test
