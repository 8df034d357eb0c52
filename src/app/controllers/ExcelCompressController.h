#pragma once

#include "controllers/SheetToolController.h"

#include <QQmlEngine>
#include <QString>

namespace compactra {

// The Excel tool. The first sheet is read into the table when a workbook is picked;
// compressing builds the text-only workbook on the worker and keeps its bytes until
// they are saved.
class ExcelCompressController : public compactra::SheetToolController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through its route")

public:
    explicit ExcelCompressController(const Services& services, QObject* parent = nullptr);

    Q_INVOKABLE void pickFile() { pick(); }
    Q_INVOKABLE void processExcelFile(const QString& file) { readTable(file); }
    Q_INVOKABLE void compressExcelFile() { compressTable(); }
    // Nothing happens before a workbook was compressed.
    Q_INVOKABLE void downloadCompressedFile();

protected:
    void picked() override;
};

} // namespace compactra
