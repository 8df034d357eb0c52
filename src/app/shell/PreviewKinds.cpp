/*
 * Maps a path's file name to a preview kind by its lower-cased extension, testing groups in a
 * fixed order and falling back to "unsupported".
 */
#include "shell/PreviewKinds.h"

#include <QFileInfo>

namespace compactra {

QString PreviewKinds::kindOf(const QString& path)
{
    // Lower-casing first makes the test case-insensitive: "Photo.JPG" becomes "photo.jpg" and is a
    // picture.
    const QString name = QFileInfo(path).fileName().toLower();
    const auto endsWithAny = [&](std::initializer_list<const char*> extensions) {
        for (const char* extension : extensions) {
            // A plain suffix test with the dot included, so a name without a dot, such as
            // "README", matches nothing and is unsupported.
            if (name.endsWith(QLatin1String(extension)))
                return true;
        }
        return false;
    };
    if (endsWithAny({".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tiff"}))
        return QStringLiteral("picture");
    if (endsWithAny({".pdf"}))
        return QStringLiteral("pdf");
    if (endsWithAny({".doc", ".docx"}))
        return QStringLiteral("document");
    if (endsWithAny({".xls", ".xlsx", ".csv"}))
        return QStringLiteral("table");
    if (endsWithAny({".txt"}))
        return QStringLiteral("text");
    if (endsWithAny({".md"}))
        return QStringLiteral("markdown");
    if (endsWithAny({".mp4", ".avi", ".mov", ".mkv"}))
        return QStringLiteral("video");
    return QStringLiteral("unsupported");
}

QString PreviewKinds::fileName(const QString& path)
{
    // The last path component with its extension, in its original case.
    return QFileInfo(path).fileName();
}

} // namespace compactra
