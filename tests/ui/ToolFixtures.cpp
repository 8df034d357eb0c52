/*
 * Builds input files for the UI tests: a minimal zip package holding one high-quality JPEG, and a
 * workbook of text rows written atomically.
 */
#include "ToolFixtures.h"

#include "Bytes.h"
#include "Pictures.h"
#include "common/Files.h"
#include "image/JpegEncoder.h"
#include "xlsx/TextWorkbookWriter.h"
#include "zip/ZipWriter.h"

namespace compactra::testing {

QString writePackage(const QString& path, const std::string& mediaPrefix, int pictureWidth)
{
    // A fixed timestamp keeps the archive's bytes the same on every run.
    const auto now = zip::DosDateTime::fromUnixTime(1000000000);
    std::vector<zip::ZipEntry> entries;
    entries.push_back(zip::ZipEntry::made("[Content_Types].xml", bytesOf("<?xml version=\"1.0\"?><Types/>"), now));
    entries.push_back(zip::ZipEntry::made("_rels/.rels", bytesOf("<?xml version=\"1.0\"?><Relationships/>"), now));
    // Quality 98 keeps the picture big and finely encoded; its height is half its width.
    entries.push_back(zip::ZipEntry::made(mediaPrefix + "image1.jpg",
                                          image::encodeJpeg(gradientPicture(pictureWidth, pictureWidth / 2), {.quality = 98}), now));
    zip::writeArchiveFile(entries, path.toStdString());
    return path;
}

QString writeWorkbook(const QString& path, const std::vector<std::vector<std::string>>& rows)
{
    xlsx::TextWorkbookWriter writer;
    for (const auto& row : rows) {
        // The views point into `row`, which outlives the appendRow call.
        std::vector<std::string_view> texts(row.begin(), row.end());
        writer.appendRow(texts);
    }
    writeFileAtomically(path.toStdString(), writer.encode({}));
    return path;
}

} // namespace compactra::testing
