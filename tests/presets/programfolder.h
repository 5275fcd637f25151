#pragma once

#include "platform/programinfo.h"

#include <QTemporaryDir>

namespace bellboard::test {

// A fresh program folder, where presets are saved and looked for, while it lives.
class ProgramFolder final : public QTemporaryDir
{
public:
    ProgramFolder() { platform::setProgramFolderOverride(path()); }
    ~ProgramFolder() { platform::setProgramFolderOverride(QString()); }
};

} // namespace bellboard::test
