#pragma once

#include "controllers/FileToolController.h"
#include "controllers/SheetTableModel.h"

#include <QElapsedTimer>
#include <QQmlEngine>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace compactra {

class SheetTable;

// What the spreadsheet tools share: the picked file read into a table on picking,
// shown in the table preview, and compressed from that table; the sizes in KB and
// the saving figures of both tools.
class SheetToolController : public compactra::FileToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The spreadsheet tools' controllers extend it")
    Q_PROPERTY(compactra::SheetTableModel* tableRows READ tableRows CONSTANT)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY columnCountChanged)
    Q_PROPERTY(QString pickedFile READ pickedPath NOTIFY pickedChanged)
    Q_PROPERTY(QString pickedFileName READ pickedName NOTIFY pickedChanged)
    Q_PROPERTY(QString originalSizeText READ originalSizeText NOTIFY pickedChanged)
    Q_PROPERTY(QString compressedSizeText READ compressedSizeText NOTIFY resultChanged)
    Q_PROPERTY(qint64 originalSize READ originalBytes NOTIFY pickedChanged)
    Q_PROPERTY(qint64 compressedSize READ resultBytes NOTIFY resultChanged)
    Q_PROPERTY(QString compressionAmountText READ compressionAmountText NOTIFY resultChanged)
    // The first rows show while the rest of the file is read; nothing is compressed yet.
    Q_PROPERTY(bool isReading READ isReading NOTIFY stageChanged)
    // How far that reading is, for the button it holds back: "Reading the file… 37%".
    Q_PROPERTY(QString readingText READ readingText NOTIFY progressChanged)

public:
    SheetTableModel* tableRows() { return &m_table; }
    int columnCount() const { return m_columnCount; }
    QString originalSizeText() const;
    // Empty while there is no result.
    QString compressedSizeText() const;
    // "37.50% (1.50 KB saved)"
    QString compressionAmountText() const;
    bool isReading() const { return stage() == Stage::Reading; }
    QString readingText() const;

    Q_INVOKABLE static QString getColumnLabel(int index);
    Q_INVOKABLE double getCompressionRatio() const;
    Q_INVOKABLE QString getCompressionSaved() const;

Q_SIGNALS:
    void columnCountChanged();

protected:
    // The tools' banners of a failed pick show at the bottom of the window.
    Banner errorBanner(Step step, const QString& message) const override;

    struct Sheet {
        std::string_view readFailed; // banner prefix of a failed reading
        // Reads the file, or its first part when `readRest` is given.
        std::function<std::shared_ptr<SheetTable>(const std::filesystem::path&, ProgressSink&)> read;
        // Reads the rest into the table, which is shown and grows meanwhile.
        std::function<void(SheetTable&, ProgressSink&)> readRest;
        std::function<tools::ToolOutcome(const SheetTable&, std::int64_t originalSize, const tools::JobContext&)> compress;
    };

    SheetToolController(const Services& services, Config config, Sheet sheet, QObject* parent);

    // Reads `file` into the preview: busy until its first rows show, and with a
    // `readRest`, reading until the rest of them is there.
    void readTable(const QString& file);
    // The compress step from the table read; nothing before a table is there.
    void compressTable();

    void picked() override { readTable(pickedPath()); }

private:
    void showTable(std::shared_ptr<const SheetTable> table);
    void updateColumnCount();
    void setColumnCount(int columns);
    // The table emptied and the reading's banner.
    void failReading(const QString& description);

    const Sheet m_sheet;
    SheetTableModel m_table;
    int m_columnCount = 0;
    int m_columnsBefore = 0; // before the file being read
    QElapsedTimer m_sinceGrown; // the preview grows a few times a second while reading
};

} // namespace compactra
