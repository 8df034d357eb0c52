#pragma once

#include "controllers/SheetToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The CSV tool. The table is read when a file is picked, its first rows at once and
// the rest behind them, and compacted on the worker into a file in the temporary
// folder, which saving copies.
class CsvCompressController : public compactra::SheetToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")

public:
    explicit CsvCompressController(const Services& services, QObject* parent = nullptr);

    Q_INVOKABLE void pickCsvFile() { pick(); }
    Q_INVOKABLE void processCsvFile(const QString& file) { readTable(file); }
    Q_INVOKABLE void compressCsvFile() { compressTable(); }
    Q_INVOKABLE void saveCompressedCsv();

protected:
    void picked() override;
};

} // namespace compactra
