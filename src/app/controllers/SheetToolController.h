#pragma once

#include "controllers/FileToolController.h"
#include "controllers/SheetTableModel.h"

#include <QQmlEngine>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace compactra {

class SheetTable;

// What the spreadsheet tools share: the picked file read into a table on picking,
// shown in the table preview, and compressed from that table.
class SheetToolController : public compactra::FileToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The spreadsheet tools' controllers extend it")
    Q_PROPERTY(compactra::SheetTableModel* tableRows READ tableRows CONSTANT)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY columnCountChanged)

public:
    SheetTableModel* tableRows() { return &m_table; }
    int columnCount() const { return m_columnCount; }

Q_SIGNALS:
    void columnCountChanged();

protected:
    struct Sheet {
        std::string_view readFailed; // banner prefix of a failed reading
        std::function<std::shared_ptr<const SheetTable>(const std::filesystem::path&)> read;
        std::function<tools::ToolOutcome(const SheetTable&, std::int64_t originalSize)> compress;
    };

    SheetToolController(const Services& services, Config config, Sheet sheet, QObject* parent);

    // Reads `file` into the preview, busy meanwhile.
    void readTable(const QString& file);
    // The compress step from the table read; nothing before a table is there.
    void compressTable();

    void picked() override { readTable(pickedPath()); }

private:
    const Sheet m_sheet;
    SheetTableModel m_table;
    int m_columnCount = 0;
};

} // namespace compactra
