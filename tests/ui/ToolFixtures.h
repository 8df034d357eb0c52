#pragma once

#include <QString>

#include <string>
#include <vector>

namespace compactra::testing {

// A Word or PowerPoint package whose only picture, under `mediaPrefix`, is a large,
// finely encoded photo-like gradient `pictureWidth` pixels wide.
QString writePackage(const QString& path, const std::string& mediaPrefix, int pictureWidth);

// A workbook of the given rows, written by our own writer.
QString writeWorkbook(const QString& path, const std::vector<std::vector<std::string>>& rows);

} // namespace compactra::testing
