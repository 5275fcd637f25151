/*
 * Answers where the program and its presets live. A process-wide folder, once set, replaces the
 * program's own folder, and the preset folder falls back to a per-user data folder only when user
 * presets are built in and no folder is set.
 */
#include "platform/programinfo.h"

#include "version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace bellboard::platform {

namespace {
// A function-local static, built on first call; an empty value means no folder is set.
QString &folderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

Version programVersion()
{
    return {BELLBOARD_VERSION_MAJOR, BELLBOARD_VERSION_MINOR, BELLBOARD_VERSION_PATCH,
            BELLBOARD_VERSION_TWEAK};
}

QString programFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

void setProgramFolderOverride(const QString &folder)
{
    folderOverride() = folder;
}

QString presetFolder()
{
#ifdef BELLBOARD_USER_PRESETS
    // A set folder also wins over the user's data folder for presets.
    if (folderOverride().isEmpty())
        return userPresetFolder();
#endif
    return programFolder();
}

QString userPresetFolder()
{
    // An unset or relative XDG_DATA_HOME gives way to ~/.local/share, so a home of /home/u yields
    // /home/u/.local/share/bellboard.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::toNativeSeparators(QDir::cleanPath(data + QStringLiteral("/bellboard")));
}

void makePresetFolder()
{
#ifdef BELLBOARD_USER_PRESETS
    const QString folder = presetFolder();
    QStringList missing;
    // Walks up collecting each missing folder, outermost first, and stops at the first existing
    // one or at the root, whose parent path is itself.
    for (QString f = QDir::cleanPath(folder); !QFileInfo::exists(f);) {
        missing.prepend(f);
        const QString up = QFileInfo(f).path();
        if (up == f)
            break;
        f = up;
    }
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Creation stops at the first failure, leaving the deeper folders unmade.
    for (const QString &f : std::as_const(missing))
        if (!QDir().mkdir(f, owner))
            return;
#endif
}

QString pathSeparator()
{
    return QString(QDir::separator());
}

} // namespace bellboard::platform
