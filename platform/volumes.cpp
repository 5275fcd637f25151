/*
 * Normalises folder paths, finds parents, and answers which mounted volume holds a path, whether
 * it is ready, and which folder was last current on it. Two process-wide tables back it: a volume
 * list that, when not empty, replaces the system's list in every query, and a map from volume root
 * to the last folder set on it. Roots read from the system get a trailing separator, so that
 * prefix tests can tell /media/a/ from /media/ab/.
 */
#include "platform/volumes.h"

#include "platform/folderlist.h"

#include <QDir>
#include <QHash>
#include <QStorageInfo>

#include <algorithm>

namespace bellboard::platform {

namespace {

QList<Volume> &volumesOverride()
{
    static QList<Volume> volumes;
    return volumes;
}

QHash<QString, QString> &currentFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

QString withTrailingSeparator(QString root)
{
    if (!root.endsWith(QDir::separator()))
        root += QDir::separator();
    return root;
}

// Whether `root` (ending in a separator) contains `path` (normalised), or is it.
bool contains(const QString &root, const QString &path)
{
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
    // Appending a separator to the path lets a root match the folder itself: /media/a becomes
    // /media/a/ and matches root /media/a/, while /media/ab/ does not.
    return withTrailingSeparator(path).startsWith(root, cs);
}

} // namespace

QString normalFolder(const QString &path)
{
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    clean = QDir::toNativeSeparators(clean);
    // "C:" alone would mean the drive's current folder; the root is meant.
    if (clean.size() == 2 && clean.at(1) == QLatin1Char(':'))
        clean += QDir::separator();
    return clean;
}

QString parentFolder(const QString &folder)
{
    // For /home/u the cut leaves /home; for /home it leaves an empty string, which becomes /; for
    // / the result equals the folder, which callers take as the top.
    const qsizetype cut = folder.lastIndexOf(QDir::separator());
    if (cut < 0)
        return folder;
    QString parent = folder.left(cut);
    if (parent.isEmpty() || (parent.size() == 2 && parent.at(1) == QLatin1Char(':')))
        parent += QDir::separator(); // "/" or "C:\"
    return parent == folder ? folder : parent;
}

QList<Volume> mountedVolumes()
{
    if (!volumesOverride().isEmpty())
        return volumesOverride();
    QList<Volume> out;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes()) {
        const QString root = withTrailingSeparator(QDir::toNativeSeparators(info.rootPath()));
        // Containers bind single files (/etc/hosts) as mounts; they hold no folders.
        if (!isFolder(root))
            continue;
        // Two mounts on the same root keep only the first one listed.
        const bool dup = std::any_of(out.cbegin(), out.cend(),
                                     [&](const Volume &v) { return v.root == root; });
        if (!dup)
            out.append({root, info.name(), info.isReady()});
    }
    std::sort(out.begin(), out.end(), [](const Volume &a, const Volume &b) {
        return a.root.compare(b.root, Qt::CaseInsensitive) < 0;
    });
    return out;
}

void setVolumesOverride(const QList<Volume> &volumes)
{
    volumesOverride() = volumes;
}

QString volumeRootOf(const QString &path)
{
    const QString folder = normalFolder(path);
    QString best;
    for (const Volume &v : mountedVolumes()) {
        // The longest containing root wins, so /home/u with / and /home/ mounted gives /home/.
        if (v.root.size() > best.size() && contains(v.root, folder))
            best = v.root;
    }
    // With an override set, an unmatched path gives an empty root instead of asking the system.
    if (best.isEmpty() && volumesOverride().isEmpty())
        best = withTrailingSeparator(QDir::toNativeSeparators(QStorageInfo(folder).rootPath()));
    return best;
}

bool volumeReady(const QString &root)
{
    // With an override, only listed roots can be ready, and each must still exist as a folder.
    if (!volumesOverride().isEmpty()) {
        for (const Volume &v : volumesOverride()) {
            if (v.root == root)
                return v.ready && isFolder(root);
        }
        return false;
    }
    const QStorageInfo info(root);
    return info.isValid() && info.isReady() && isFolder(root);
}

QString currentFolderOn(const QString &root)
{
    const QString remembered = currentFolders().value(root);
    // A remembered folder that has vanished falls back to its nearest existing ancestor, used only
    // while that still lies on the same root; otherwise the root itself is returned.
    if (!remembered.isEmpty()) {
        const QString existing = nearestExistingFolder(remembered);
        if (!existing.isEmpty() && contains(root, existing))
            return existing;
    }
    return root;
}

void setCurrentFolderOn(const QString &root, const QString &folder)
{
    currentFolders().insert(root, folder);
}

void forgetCurrentFolders()
{
    currentFolders().clear();
}

QString nearestExistingFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString folder = normalFolder(path);
    // Climbs one level at a time until a folder exists; reaching the top without one gives an
    // empty string.
    for (;;) {
        if (isFolder(folder))
            return folder;
        const QString parent = parentFolder(folder);
        if (parent == folder)
            return {};
        folder = parent;
    }
}

} // namespace bellboard::platform
